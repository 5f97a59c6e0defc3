#pragma once

// The fields of a date read in one time zone, as the month calendar computes with them: a plain
// record copied by value. NSDate+MCCategory.h reads a date into one and builds a date back.

#include <cstdint>

struct MCDateInformation {
    int32_t day = 0;     ///< 1 to 31
    int32_t month = 0;   ///< 1 to 12
    int32_t year = 0;    ///< Gregorian year
    int32_t weekday = 0; ///< 1 Sunday, 2 Monday, ... 7 Saturday
    int32_t minute = 0;  ///< 0 to 59 (minute stands before hour)
    int32_t hour = 0;    ///< 0 to 23
    int32_t second = 0;  ///< 0 to 59

    bool operator==(const MCDateInformation&) const = default;
};
