/*
 * Turns the framework-free pump and the calendar into helpers that fail loudly: a timed-out pump
 * becomes a GoogleTest failure, and a date that cannot exist becomes an exception.
 */
#include "testmain/Testing.h"

#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "foundation/Calendar.h"

namespace ns::testing {

bool runMainLoopUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
                      const std::source_location& where)
{
    if (pumpMainLoopUntil(predicate, timeout))
        return true;
    // The failure is reported at the caller's file and line, taken from the default
    // source_location argument, so it points at the test rather than here.
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the main run loop was pumped for " << timeout.count()
        << " ms and the condition never held";
    return false;
}

Date localDate(const TimeZone& zone, int year, int month, int day, int hour, int minute, int second)
{
    DateComponents fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    fields.second = second;
    std::optional<Date> date = Calendar(zone).dateFromComponents(fields);
    // An empty answer from the calendar throws rather than handing the test a made-up instant.
    if (!date)
        throw std::invalid_argument("no such wall-clock date");
    return *date;
}

Date localDate(int year, int month, int day, int hour, int minute, int second)
{
    return localDate(TimeZone::defaultTimeZone(), year, month, day, hour, minute, second);
}

} // namespace ns::testing
