#pragma once

// Values of every kind a property list holds, as the property-list tests build them; the
// property-list and keyed-archive fuzz targets write them as their seeds.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Value.h"

namespace fuzz {

inline std::vector<ns::Value> propertyListSeedValues()
{
    std::vector<uint8_t> bytes{0, 1, 2, 0xFF, 0, 0x80};
    ns::Dictionary everyKind{
        {"text", "plain"},
        {"chinese", "经期提醒"},
        {"emoji", "beyond the plane \U0001F338"},
        {"long", std::string(40, 'x')},
        {"byte", 255},
        {"short", 256},
        {"wide", int64_t{1} << 40},
        {"negative", -1},
        {"minimum", std::numeric_limits<int64_t>::min()},
        {"unsigned", std::numeric_limits<uint64_t>::max()},
        {"yes", true},
        {"real", 0.1},
        {"date", ns::Date::fromTimeIntervalSince1970(1433147400)},
        {"data", ns::Data(std::move(bytes))},
        {"list", ns::Array{1, "two", ns::Array{}, ns::Dictionary{}, ns::Array{ns::Array{3}}}},
        {"nested", ns::Dictionary{{"inner", ns::Dictionary{{"deeper", ns::Array{true, 2.5}}}}}},
    };
    ns::Value shared = ns::Array{"same", 1};
    return {everyKind, ns::Array{shared, shared, ns::Dictionary{{"again", shared}}}, "alone", 42,
            ns::Array{}};
}

} // namespace fuzz
