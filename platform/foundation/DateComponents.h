#pragma once

// The calendar fields of a date, each present or not: what ns::Calendar reads from a date, builds
// a date from, adds to a date, or measures between two dates. Months run 1 to 12 and weekdays
// 1 (Sunday) to 7 (Saturday).

#include <optional>

namespace ns {

struct DateComponents {
    std::optional<int> era = std::nullopt;
    std::optional<int> year = std::nullopt;
    std::optional<int> month = std::nullopt;
    std::optional<int> day = std::nullopt;
    std::optional<int> hour = std::nullopt;
    std::optional<int> minute = std::nullopt;
    std::optional<int> second = std::nullopt;
    std::optional<int> weekday = std::nullopt;
    std::optional<int> weekOfMonth = std::nullopt;

    bool operator==(const DateComponents&) const = default;
};

} // namespace ns
