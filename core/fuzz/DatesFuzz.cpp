// libFuzzer target for dates read from server replies and stored records: the date formatter with
// every pattern the app reads, then the app's date categories on what it gives. Any text must be
// read or refused without a crash, a leak, undue time or undefined behaviour. A date read by a
// pattern writes back to a text that reads to the same date.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "foundation/DateFormatter.h"
#include "foundation/Log.h"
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
    // The last two lie past the end of the calendar (5828963-12-20 00:00 UTC): a year the
    // reader once took though the writer could not write it, and the first second past the end
    // in Shanghai.
    return {"2015-06-01",     "2015-06-01 08:30",      "2015-06-01 08:30:59", "06-01 08:30",
            "2015年06月01日", "01/06/2015 08:30",      "2016-02-29",          "9999-12-31 23:59:59",
            "5857893-06-01",  "5828963-12-20 08:00:01"};
}

namespace {

// One formatter a pattern, built once: building ICU's formatter for every input would spend the
// run on setting up rather than on reading.
std::vector<ns::DateFormatter>& formatters()
{
    static std::vector<ns::DateFormatter> made = [] {
        ns::TimeZone::setDefault(*ns::TimeZone::named("Asia/Shanghai"));
        // The categories log every midnight they compute; the lines would drown the fuzzer's.
        ns::setLogSink([](std::string_view) {});
        std::vector<ns::DateFormatter> list;
        for (const char* pattern : kPatterns) {
            list.emplace_back();
            list.back().setDateFormat(pattern);
        }
        return list;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::bytesOf(data, size);
    for (const ns::DateFormatter& formatter : formatters()) {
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
