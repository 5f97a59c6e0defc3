#pragma once

// The record of the user's current cycle as the server last computed it, kept as a keyed archive
// in the user defaults under "system_men" (read back through MenstruationService). The same
// class is the plain value of past and forecast cycles in the cycle service's lists, which carry
// only startDate, cycle and bloodDuration. The clocks, calendars and reminders derive their dates
// and day types from it.
//
// Numbers may be absent (the server's reply or an old archive may lack them); an absent number
// counts as 0 in every derived date, and an absent startDate gives absent derived dates.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Coding.h"
#include "foundation/Date.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

class MenstruationObject : public ns::Object,
                           public ns::Coding,
                           public std::enable_shared_from_this<MenstruationObject> {
public:
    /// The user-defaults key of the stored record.
    static constexpr const char* kUserDefaultsKey = "system_men";
    /// The class name the archive records.
    static constexpr const char* kClassName = "MenstruationObject";

    /// Day types: typeByDate() and the values of the cycle service's month maps.
    static constexpr int kPeriodDay = 1;
    static constexpr int kOvulationDay = 2;
    static constexpr int kSafeDay = 3;

    /// A number that may be absent.
    using Number = std::optional<int64_t>;

    /// A record with every field empty.
    MenstruationObject() = default;

    /// The record shown before the server has computed one: a 5-day period in a 28-day cycle
    /// starting at the present moment (not a midnight), clock [5, 4, 10, 9], index -1, status
    /// 21000, every other field empty.
    static std::shared_ptr<MenstruationObject> menstruationObjectWithDefaultValue();

    /// Makes the class known to the keyed unarchiver; safe to call any number of times, from any
    /// thread.
    static void registerForCoding();

    /// Archives the record and stores it under "system_men", replacing what was there. The
    /// store reaches the disk on its next pass, as every change of the user defaults does.
    void persistence();

    std::string className() const override { return kClassName; }
    /// Writes the thirteen stored fields, each under its own name; empty fields as nil.
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    /// Reads the thirteen fields back; a missing key, or a value of another kind than the field
    /// holds, leaves the field empty.
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

    /// Period length in days.
    const Number& bloodDuration() const { return m_bloodDuration; }
    void setBloodDuration(Number bloodDuration) { m_bloodDuration = bloodDuration; }
    /// Cycle length in days.
    const Number& cycle() const { return m_cycle; }
    void setCycle(Number cycle) { m_cycle = cycle; }
    /// Set only by the archive; nothing but print() reads it.
    const Number& expectedBloodDuration() const { return m_expectedBloodDuration; }
    void setExpectedBloodDuration(Number expectedBloodDuration)
    {
        m_expectedBloodDuration = expectedBloodDuration;
    }
    /// First day of the cycle.
    const std::optional<ns::Date>& startDate() const { return m_startDate; }
    void setStartDate(std::optional<ns::Date> startDate) { m_startDate = startDate; }
    /// The server's cycle state code.
    const Number& state() const { return m_state; }
    void setState(Number state) { m_state = state; }

    /// End of the cycle by its lengths: startDate + cycle days, or + bloodDuration days when
    /// the cycle is 0.
    std::optional<ns::Date> calculatedEndDate() const;
    /// The first day after the period: startDate + bloodDuration days.
    std::optional<ns::Date> bloodEndDate() const;
    /// startDate + (cycle - 19) days; bloodEndDate() for cycles of 18 days or less.
    std::optional<ns::Date> ovulationStartDate() const;
    /// The first day after the ovulation window: startDate + (cycle - 9) days, which for cycles
    /// of 9 days or less lies on or before the start.
    std::optional<ns::Date> ovulationEndDate() const;

    /// The clock's four segment lengths in days (period, safe, ovulation window, safe). The
    /// array is shared: changing it changes the record.
    std::optional<ns::Array> clockData() const { return m_clockData; }
    void setClockData(std::optional<ns::Array> clockData) { m_clockData = std::move(clockData); }
    /// Today's day index within the cycle, -1 when unknown.
    const Number& currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(Number currentIndex) { m_currentIndex = currentIndex; }
    /// First and last date the user may pick.
    const std::optional<ns::Date>& pickerAvailableBegin() const { return m_pickerAvailableBegin; }
    void setPickerAvailableBegin(std::optional<ns::Date> date) { m_pickerAvailableBegin = date; }
    const std::optional<ns::Date>& pickerAvailableEnd() const { return m_pickerAvailableEnd; }
    void setPickerAvailableEnd(std::optional<ns::Date> date) { m_pickerAvailableEnd = date; }
    /// The reply's cycle status code, which decides the update the home screen offers.
    const Number& status() const { return m_status; }
    void setStatus(Number status) { m_status = status; }
    /// Expected end of the cycle: the expected start of the next period.
    const std::optional<ns::Date>& expectedCycleEndDate() const { return m_expectedCycleEndDate; }
    void setExpectedCycleEndDate(std::optional<ns::Date> date) { m_expectedCycleEndDate = date; }
    /// End of the cycle as the server gives it.
    const std::optional<ns::Date>& cycleEndDate() const { return m_cycleEndDate; }
    void setCycleEndDate(std::optional<ns::Date> date) { m_cycleEndDate = date; }
    /// Expected end of the current period.
    const std::optional<ns::Date>& expectedPeriodEndDate() const { return m_expectedPeriodEndDate; }
    void setExpectedPeriodEndDate(std::optional<ns::Date> date) { m_expectedPeriodEndDate = date; }

    /// kPeriodDay before bloodEndDate(), else kSafeDay before ovulationStartDate(), else
    /// kOvulationDay before ovulationEndDate(), else kSafeDay; each comparison strict. A date
    /// before the start is a period day. Without a startDate there are no boundaries and every
    /// date is kSafeDay.
    int typeByDate(ns::Date date) const;
    /// The last date the user has entered for this cycle: bloodEndDate() once the period's end
    /// is given, else startDate.
    std::optional<ns::Date> lastInputDate() const;
    /// The period's end date has been given: state 20, 30, 40 or 50.
    bool haveUpdateEndDate() const;
    /// State 0 (or empty) or 10.
    bool qualifyForAutoEnd() const;
    /// Logs "blood duration:%d, cycle: %d, expectedBloodDuration:%d".
    void print() const;

private:
    Number m_bloodDuration;
    Number m_cycle;
    Number m_expectedBloodDuration;
    std::optional<ns::Date> m_startDate;
    Number m_state;
    std::optional<ns::Array> m_clockData;
    Number m_currentIndex;
    std::optional<ns::Date> m_pickerAvailableBegin;
    std::optional<ns::Date> m_pickerAvailableEnd;
    Number m_status;
    std::optional<ns::Date> m_expectedCycleEndDate;
    std::optional<ns::Date> m_cycleEndDate;
    std::optional<ns::Date> m_expectedPeriodEndDate;
};
