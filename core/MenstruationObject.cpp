/*
 * The current-cycle record: its defaults, its archiving into user defaults and the day arithmetic
 * that sorts a date into period, safe or ovulation day. Every field is optional; encodeWithCoder
 * writes each under its key, an absent one as an empty value, and initWithCoder reads back only
 * values of the expected kind, so a value of another kind decodes to none. The date helpers all
 * count from startDate: with no start date each gives none, and a missing length or cycle counts
 * as 0. registerForCoding registers the class with the archiver under kClassName once per process.
 */
#include "core/MenstruationObject.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string_view>

#include "core/NSDate+Zol.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace {

constexpr std::string_view kBloodDurationKey = "bloodDuration";
constexpr std::string_view kCycleKey = "cycle";
constexpr std::string_view kExpectedBloodDurationKey = "expectedBloodDuration";
constexpr std::string_view kStartDateKey = "startDate";
constexpr std::string_view kStateKey = "state";
constexpr std::string_view kClockDataKey = "clockData";
constexpr std::string_view kCurrentIndexKey = "currentIndex";
constexpr std::string_view kPickerAvailableBeginKey = "pickerAvailableBegin";
constexpr std::string_view kPickerAvailableEndKey = "pickerAvailableEnd";
constexpr std::string_view kStatusKey = "status";
constexpr std::string_view kExpectedCycleEndDateKey = "expectedCycleEndDate";
constexpr std::string_view kCycleEndDateKey = "cycleEndDate";
constexpr std::string_view kExpectedPeriodEndDateKey = "expectedPeriodEndDate";

// The defaults that menstruationObjectWithDefaultValue gives a new record.
constexpr int64_t kDefaultBloodDuration = 5;
constexpr int64_t kDefaultCycle = 28;
constexpr int64_t kDefaultCurrentIndex = -1;
constexpr int64_t kDefaultStatus = 21000;

// The ovulation window runs from 19 to 9 days before the cycle's end.
constexpr int64_t kOvulationStartBeforeEnd = 19;
constexpr int64_t kOvulationEndBeforeEnd = 9;

// A day count for the calendar; lengths beyond its range only come from a broken reply and are
// held at the range's ends rather than wrapped into the opposite direction.
int dayCount(int64_t days)
{
    // Clamping before the cast keeps the sign: 3,000,000,000 becomes 2,147,483,647 rather than a
    // negative count.
    return static_cast<int>(std::clamp<int64_t>(days, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

std::optional<ns::Date> addingDays(const std::optional<ns::Date>& date, int64_t days)
{
    // No start date gives no date, whatever the length.
    if (!date)
        return std::nullopt;
    return zol::dateByAddingDay(*date, dayCount(days));
}

bool isEarlierThan(ns::Date date, const std::optional<ns::Date>& boundary)
{
    // A missing boundary counts as not earlier, so typeByDate moves on to its next check.
    return boundary && zol::isEarlierThan(date, *boundary);
}

ns::Value boxed(const MenstruationObject::Number& number)
{
    return number ? ns::Value(*number) : ns::Value();
}

ns::Value boxed(const std::optional<ns::Date>& date)
{
    return date ? ns::Value(*date) : ns::Value();
}

MenstruationObject::Number decodeNumber(ns::KeyedUnarchiver& coder, std::string_view key)
{
    ns::Value value = coder.decodeObjectForKey(key);
    // A value that is not a number, an absent key included, decodes to none.
    if (!value.isNumber())
        return std::nullopt;
    return value.integerValue();
}

std::optional<ns::Date> decodeDate(ns::KeyedUnarchiver& coder, std::string_view key)
{
    ns::Value value = coder.decodeObjectForKey(key);
    if (const ns::Date* date = value.ifDate())
        return *date;
    return std::nullopt;
}

std::optional<ns::Array> decodeArray(ns::KeyedUnarchiver& coder, std::string_view key)
{
    ns::Value value = coder.decodeObjectForKey(key);
    if (const ns::Array* array = value.ifArray())
        return *array;
    return std::nullopt;
}

} // namespace

std::shared_ptr<MenstruationObject> MenstruationObject::menstruationObjectWithDefaultValue()
{
    auto record = std::make_shared<MenstruationObject>();
    record->m_bloodDuration = kDefaultBloodDuration;
    record->m_cycle = kDefaultCycle;
    record->m_startDate = ns::Date::now();
    record->m_clockData = ns::Array{5, 4, 10, 9};
    record->m_currentIndex = kDefaultCurrentIndex;
    record->m_status = kDefaultStatus;
    return record;
}

void MenstruationObject::registerForCoding()
{
    // call_once keeps repeated calls from registering the class again.
    static std::once_flag once;
    std::call_once(once, [] { ns::registerCodingClass<MenstruationObject>(kClassName); });
}

void MenstruationObject::persistence()
{
    // The archive's root must be a shared object; a record made on the stack is archived
    // through a copy.
    std::shared_ptr<MenstruationObject> root = weak_from_this().lock();
    if (!root)
        root = std::make_shared<MenstruationObject>(*this);
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(root));
    // The archive replaces whatever was stored under kUserDefaultsKey.
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(std::move(archive)),
                                                        kUserDefaultsKey);
}

void MenstruationObject::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeObject(boxed(m_bloodDuration), kBloodDurationKey);
    coder.encodeObject(boxed(m_cycle), kCycleKey);
    coder.encodeObject(boxed(m_expectedBloodDuration), kExpectedBloodDurationKey);
    coder.encodeObject(boxed(m_startDate), kStartDateKey);
    coder.encodeObject(boxed(m_state), kStateKey);
    coder.encodeObject(m_clockData ? ns::Value(*m_clockData) : ns::Value(), kClockDataKey);
    coder.encodeObject(boxed(m_currentIndex), kCurrentIndexKey);
    coder.encodeObject(boxed(m_pickerAvailableBegin), kPickerAvailableBeginKey);
    coder.encodeObject(boxed(m_pickerAvailableEnd), kPickerAvailableEndKey);
    coder.encodeObject(boxed(m_status), kStatusKey);
    coder.encodeObject(boxed(m_expectedCycleEndDate), kExpectedCycleEndDateKey);
    coder.encodeObject(boxed(m_cycleEndDate), kCycleEndDateKey);
    coder.encodeObject(boxed(m_expectedPeriodEndDate), kExpectedPeriodEndDateKey);
}

void MenstruationObject::initWithCoder(ns::KeyedUnarchiver& coder)
{
    m_bloodDuration = decodeNumber(coder, kBloodDurationKey);
    m_cycle = decodeNumber(coder, kCycleKey);
    m_expectedBloodDuration = decodeNumber(coder, kExpectedBloodDurationKey);
    m_startDate = decodeDate(coder, kStartDateKey);
    m_state = decodeNumber(coder, kStateKey);
    m_clockData = decodeArray(coder, kClockDataKey);
    m_currentIndex = decodeNumber(coder, kCurrentIndexKey);
    m_pickerAvailableBegin = decodeDate(coder, kPickerAvailableBeginKey);
    m_pickerAvailableEnd = decodeDate(coder, kPickerAvailableEndKey);
    m_status = decodeNumber(coder, kStatusKey);
    m_expectedCycleEndDate = decodeDate(coder, kExpectedCycleEndDateKey);
    m_cycleEndDate = decodeDate(coder, kCycleEndDateKey);
    m_expectedPeriodEndDate = decodeDate(coder, kExpectedPeriodEndDateKey);
}

std::optional<ns::Date> MenstruationObject::calculatedEndDate() const
{
    int64_t cycle = m_cycle.value_or(0);
    // A cycle of 0 or none ends the record at the blood end: with bloodDuration 5, start plus 5
    // days.
    if (cycle == 0)
        return addingDays(m_startDate, m_bloodDuration.value_or(0));
    return addingDays(m_startDate, cycle);
}

std::optional<ns::Date> MenstruationObject::bloodEndDate() const
{
    return addingDays(m_startDate, m_bloodDuration.value_or(0));
}

std::optional<ns::Date> MenstruationObject::ovulationStartDate() const
{
    int64_t cycle = m_cycle.value_or(0);
    // Cycle 28 starts the window at start plus 9 days; a cycle below 19, say 15, starts it at the
    // blood end instead.
    if (cycle >= kOvulationStartBeforeEnd)
        return addingDays(m_startDate, cycle - kOvulationStartBeforeEnd);
    return bloodEndDate();
}

std::optional<ns::Date> MenstruationObject::ovulationEndDate() const
{
    // Cycle 28 gives start plus 19 days.
    return addingDays(m_startDate, m_cycle.value_or(0) - kOvulationEndBeforeEnd);
}

int MenstruationObject::typeByDate(ns::Date date) const
{
    // The checks run in order, each against the first boundary the date is earlier than: with
    // cycle 28 and bloodDuration 5, day 3 is a period day, day 7 a safe day, day 12 an ovulation
    // day and day 20 a safe day.
    if (isEarlierThan(date, bloodEndDate()))
        return kPeriodDay;
    if (isEarlierThan(date, ovulationStartDate()))
        return kSafeDay;
    if (isEarlierThan(date, ovulationEndDate()))
        return kOvulationDay;
    return kSafeDay;
}

std::optional<ns::Date> MenstruationObject::lastInputDate() const
{
    // Once an end-date state is recorded the last input is the blood end; otherwise it is the
    // start date.
    return haveUpdateEndDate() ? bloodEndDate() : m_startDate;
}

bool MenstruationObject::haveUpdateEndDate() const
{
    // A missing state counts as 0, which is not among these four.
    int64_t state = m_state.value_or(0);
    return state == 20 || state == 30 || state == 40 || state == 50;
}

bool MenstruationObject::qualifyForAutoEnd() const
{
    // A missing state counts as 0, so a record without a state qualifies.
    int64_t state = m_state.value_or(0);
    return state == 0 || state == 10;
}

void MenstruationObject::print() const
{
    ns::log("blood duration:%d, cycle: %d, expectedBloodDuration:%d", m_bloodDuration.value_or(0),
            m_cycle.value_or(0), m_expectedBloodDuration.value_or(0));
}
