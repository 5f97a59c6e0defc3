/*
 * Reads the stored current-cycle record back from the user defaults, builds the day-type map of
 * one calendar month from a list of cycles, and appends forecast cycles to a list. dataForYear()
 * picks the cycles that reach the month and hands each to addValueForResult(), which walks that
 * cycle's days and writes a type for each day of the month. forcastMenstruation() is called on a
 * list before it reaches dataForYear(), so a month beyond the last known cycle still gets days.
 * hasPlausibleLengths() guards both walks, so a broken record is skipped rather than walked.
 */
#include "core/MenstruationService.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Calendar.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/TimeZone.h"

namespace {

// forcastMenstruation() appends this many cycles, each chained from the one before it.
constexpr int kForecastCycles = 2;
// The cycle that reaches the month and at most two after it.
constexpr size_t kMostCyclesInMonth = 3;
// A month has at most 31 day keys, so this reservation covers nearly every map without regrowth.
constexpr size_t kMonthMapCapacity = 30;

// A day count for the calendar; lengths beyond its range only come from a broken reply.
int dayCount(int64_t days)
{
    // Days of a plausible record are at most 365, so the clamp only changes values that
    // hasPlausibleLengths() would already reject.
    return static_cast<int>(std::clamp<int64_t>(days, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// Hour, minute and second are set explicitly, so the result is the local midnight that opens the
// month.
std::optional<ns::Date> firstInstantOfMonth(const ns::Calendar& calendar, int year, int month)
{
    ns::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = 1;
    components.hour = 0;
    components.minute = 0;
    components.second = 0;
    return calendar.dateFromComponents(components);
}

// A cycle without a startDate has no end and covers no day: it counts as ending before any date.
bool endsBefore(const std::optional<ns::Date>& end, ns::Date date)
{
    return !end || zol::isEarlierThan(*end, date);
}

// Absent ends never count as after, so dataForYear() keeps walking past cycles that have no
// startDate; addValueForResult() then adds nothing for them.
bool endsAfter(const std::optional<ns::Date>& end, ns::Date date)
{
    return end && zol::isLaterThan(*end, date);
}

// Lengths a real cycle can have. A broken stored or received record may carry 0, a negative
// length or a huge one; walking its days would then run for billions of steps on the main thread.
constexpr int64_t kShortestCycle = 1;
constexpr int64_t kLongestCycle = 365;

// A period may be 0 or negative while the cycle is valid; addValueForResult() then walks the cycle
// length, because it takes the larger of the two.
bool hasPlausibleLengths(const MenstruationObject& menstruation)
{
    int64_t cycle = menstruation.cycle().value_or(0);
    int64_t period = menstruation.bloodDuration().value_or(0);
    if (cycle >= kShortestCycle && cycle <= kLongestCycle && period <= kLongestCycle)
        return true;
    ns::log("cycle length %lld, period length %lld: outside %lld-%lld days, the cycle is left out",
            static_cast<long long>(cycle), static_cast<long long>(period),
            static_cast<long long>(kShortestCycle), static_cast<long long>(kLongestCycle));
    return false;
}

} // namespace

const std::shared_ptr<MenstruationService>& MenstruationService::sharedMenstruationService()
{
    // Never destroyed: the reminder thread may still read the record during exit.
    static ns::NoDestructor<std::shared_ptr<MenstruationService>> instance(
        std::make_shared<MenstruationService>());
    return *instance;
}

std::shared_ptr<MenstruationObject> MenstruationService::getSystemMenEx() const
{
    // Anything other than archived data under the key, including nothing stored, yields no record.
    ns::Value stored = Utility::getUD(MenstruationObject::kUserDefaultsKey);
    const ns::Data* archive = stored.ifData();
    if (!archive)
        return nullptr;
    // The class must be known to the unarchiver before it decodes; registering again on each read
    // costs nothing, since registration may be repeated.
    MenstruationObject::registerForCoding();
    std::optional<ns::Error> error;
    auto record =
        ns::KeyedUnarchiver::unarchivedObjectOfClass<MenstruationObject>(*archive, &error);
    if (!record) {
        NS_TRACE("the record under \"%s\" cannot be read: %@", MenstruationObject::kUserDefaultsKey,
                 error ? error->localizedDescription() : std::string());
        return nullptr;
    }
    // A record without a startDate has no derived dates, so callers treat it the same as no
    // record.
    return record->startDate() ? record : nullptr;
}

void MenstruationService::removeData() const
{
    SystemMenstruationDict::removeFromSystem();
}

ns::Dictionary MenstruationService::dataForYear(int year, int month,
                                                const MenArray& inMenArray) const
{
    ns::Calendar calendar(ns::TimeZone::defaultTimeZone());
    std::optional<ns::Date> monthStart = firstInstantOfMonth(calendar, year, month);
    // December is handled separately, so the next month's start is January of the following year
    // rather than month 13.
    std::optional<ns::Date> nextMonthStart = month == 12
                                                 ? firstInstantOfMonth(calendar, year + 1, 1)
                                                 : firstInstantOfMonth(calendar, year, month + 1);

    ns::Dictionary result;
    result.reserve(kMonthMapCapacity);
    ns::log("menstruation array length %d", inMenArray.size());
    if (inMenArray.empty() || !monthStart || !nextMonthStart)
        return result;

    // The first cycle whose end is not before the month begins.
    size_t index = 0;
    std::optional<ns::Date> end = inMenArray[index]->calculatedEndDate();
    // Skips the cycles that end before the month starts. For example, for February, a cycle from 3
    // January with a 28-day cycle ends on 31 January, which is earlier than 1 February, so it is
    // skipped; the next cycle, from 31 January, ends on 28 February and is the first one added.
    while (endsBefore(end, *monthStart)) {
        if (++index == inMenArray.size())
            return result;
        end = inMenArray[index]->calculatedEndDate();
    }
    addValueForResult(result, *inMenArray[index], month);

    // Then the cycles that begin before the next month does.
    for (size_t added = 1; added < kMostCyclesInMonth; ++added) {
        // Continuing the example: the cycle from 31 January ends on 28 February, which is not
        // after 1 March, so the cycle from 28 February is added too. Its end, 28 March, is after 1
        // March, so the loop stops there. The cycles added are counted against kMostCyclesInMonth.
        if (endsAfter(end, *nextMonthStart) || index + 1 == inMenArray.size())
            break;
        ++index;
        addValueForResult(result, *inMenArray[index], month);
        end = inMenArray[index]->calculatedEndDate();
    }
    return result;
}

void MenstruationService::addValueForResult(ns::Dictionary& result,
                                            const MenstruationObject& menstruation,
                                            int inMonth) const
{
    const std::optional<ns::Date>& start = menstruation.startDate();
    if (!start || !hasPlausibleLengths(menstruation))
        return;
    // Covers whichever length is longer, so a period that runs past a short cycle still gets its
    // days typed.
    int days = dayCount(
        std::max(menstruation.cycle().value_or(0), menstruation.bloodDuration().value_or(0)));
    for (int day = 0; day < days; ++day) {
        ns::Date date = zol::dateByAddingDay(*start, day);
        // Only the month number is compared, so a cycle crossing into another year's month of the
        // same number would also write its days.
        if (zol::monthValue(date) != inMonth)
            continue;
        // Keys are the day of the month as text, for example "27". A later cycle writing the same
        // day replaces the value set earlier.
        result.set(std::to_string(zol::dayValue(date)),
                   ns::Value(static_cast<uint64_t>(menstruation.typeByDate(date))));
    }
}

void MenstruationService::forcastMenstruation(MenArray& menArray) const
{
    for (int forecast = 0; forecast < kForecastCycles; ++forecast) {
        if (menArray.empty())
            return;
        // back() is the cycle appended on the previous pass, so the second forecast starts from
        // the first forecast. For example, a cycle starting 1 January with a 28-day cycle gives
        // forecasts starting 29 January and 26 February.
        const MenstruationObject& last = *menArray.back();
        if (!hasPlausibleLengths(last))
            return;
        auto next = std::make_shared<MenstruationObject>();
        // When the last cycle has no startDate, the forecast has none either and inherits only the
        // lengths.
        if (last.startDate())
            next->setStartDate(
                zol::dateByAddingDay(*last.startDate(), dayCount(last.cycle().value_or(0))));
        next->setCycle(last.cycle());
        next->setBloodDuration(last.bloodDuration());
        menArray.push_back(std::move(next));
    }
}
