#pragma once

// Instants named by their UTC calendar fields, computed with the standard library's civil
// calendar so that calendar tests do not check ns::Calendar against itself; and a readable form
// of an instant in test failures.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "foundation/Date.h"

inline ns::Date utcDate(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                        int second = 0)
{
    using namespace std::chrono;
    auto days =
        sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    double seconds = double(days.time_since_epoch().count()) * 86400.0;
    return ns::Date::fromTimeIntervalSince1970(seconds + hour * 3600 + minute * 60 + second);
}

namespace ns {

// GoogleTest prints a Date as its UTC wall-clock time and its seconds since 1970.
inline void PrintTo(const Date& date, std::ostream* out)
{
    using namespace std::chrono;
    double seconds = date.timeIntervalSince1970();
    if (!std::isfinite(seconds)) {
        *out << seconds;
        return;
    }
    auto whole = sys_seconds{std::chrono::seconds{int64_t(std::floor(seconds))}};
    auto day = floor<days>(whole);
    year_month_day civil{day};
    hh_mm_ss time{whole - day};
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lldZ (%.3f)",
                  int(civil.year()), unsigned(civil.month()), unsigned(civil.day()),
                  static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()), seconds);
    *out << text;
}

} // namespace ns
