// libFuzzer target for dates read from server replies and stored records: the date formatter with
// every pattern the app reads, then the app's date categories on what it gives. Any text must be
// read or refused without a crash, a leak, undue time or undefined behaviour. A date read by a
// pattern writes back to a text that reads to the same date.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "foundation/DateFormatter.h"
#include "foundation/TimeZone.h"
#include "foundation/fuzz/FuzzSupport.h"

namespace {

constexpr const char* kPatterns[] = {"yyyy-MM-dd",      "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss",
                                     "MM-dd HH:mm",     "MM-dd HH:mm:ss",   "yyyy年MM月dd日",
                                     "dd/MM/yyyy HH:mm"};

void useCategories(ns::Date date)
{
    (void)zol::yearValue(date);
    (void)zol::monthValue(date);
    (void)zol::dayValue(date);
    (void)zol::hourValue(date);
    (void)zol::nextHourValue(date);
    (void)zol::formatTo(date, "yyyy-MM-dd");
    (void)zol::dateByAddingDay(date, 280);
    (void)zol::dateByAddingDay(date, -280);
    (void)zol::startOfDay(date);
    (void)zol::endOfDay(date);
    (void)zol::firstDayOfPreviousMonth(date);
    (void)zol::firstDayOfNextMonth(date);
    (void)zol::lastDayOfCurrentMonth(date);
    (void)zol::dayNumOfMonthIn(date);
    (void)zol::daysBetweenDate_Zol(date, zol::dateWithYear(2015, 6, 1));
}

} // namespace

std::vector<std::string> fuzzSeeds()
{
    return {"2015-06-01",     "2015-06-01 08:30", "2015-06-01 08:30:59", "06-01 08:30",
            "2015年06月01日", "01/06/2015 08:30", "2016-02-29",          "9999-12-31 23:59:59"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool zoneSet = [] {
        ns::TimeZone::setDefault(*ns::TimeZone::named("Asia/Shanghai"));
        return true;
    }();
    (void)zoneSet;
    std::string text = fuzz::bytesOf(data, size);
    for (const char* pattern : kPatterns) {
        ns::DateFormatter formatter;
        formatter.setDateFormat(pattern);
        std::optional<ns::Date> date = formatter.dateFromString(text);
        if (!date)
            continue;
        std::string written = formatter.stringFromDate(*date);
        std::optional<ns::Date> again = formatter.dateFromString(written);
        fuzz::check(again.has_value() && *again == *date);
        useCategories(*date);
    }
    if (auto date = zol::toDateWithFormat(text, "yyyy-MM-dd"))
        useCategories(*date);
    return 0;
}
