#pragma once

// The process-wide service over cycle records: it reads the stored current-cycle record back
// from the user defaults, turns a list of cycles into the day types of one calendar month (the
// month calendars colour their days with them, the reminders read them), and extends a list of
// cycles with two forecast cycles. It holds no state; every member is safe from any thread.

#include <memory>
#include <vector>

#include "core/ModelService.h"
#include "foundation/Value.h"

class MenstruationObject;

/// A list of cycles, oldest first, each following the one before it; no entry is null.
using MenArray = std::vector<std::shared_ptr<MenstruationObject>>;

class MenstruationService : public ModelService {
public:
    /// The one service, made on first use.
    static const std::shared_ptr<MenstruationService>& sharedMenstruationService();

    /// A new record read from the archive stored under "system_men"; none when nothing is
    /// stored, the archive cannot be read, or the record has no startDate. Changing the record
    /// changes the stored one only through its persistence().
    std::shared_ptr<MenstruationObject> getSystemMenEx() const;

    /// Removes the one-value setting SystemMenstruationDict; the stored record stays.
    void removeData() const;

    /// The month map of that month (1 to 12) of that year: the day of the month as decimal text
    /// ("1" to "31") to its day type (MenstruationObject::kPeriodDay, ...) as an unsigned
    /// number. The first cycle whose end is not before the month begins is added, then up to
    /// two following ones as long as each ends no later than the next month begins; a later
    /// cycle overwrites an earlier one's days. Days of no listed cycle have no key.
    ns::Dictionary dataForYear(int year, int month, const MenArray& inMenArray) const;

    /// Adds to `result` the day type of each day of the cycle (its longer length of cycle and
    /// period, from its startDate) whose month number is `inMonth`, whatever its year.
    void addValueForResult(ns::Dictionary& result, const MenstruationObject& menstruation,
                           int inMonth) const;

    /// Appends two forecast cycles, each starting where the one before it ends by its cycle
    /// length and repeating its cycle and period lengths; an empty list stays empty.
    void forcastMenstruation(MenArray& menArray) const;
};
