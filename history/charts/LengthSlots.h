#pragma once

// The columns of the cycle and period length chart: one slot per start date found in either
// list (oldest first), holding the period length and the cycle length of the rows that start
// on that day. A row the other list lacks leaves its length missing, so that every row of both
// lists gets a column of its own whatever the lists' lengths. Rows without a start date come
// first, paired by their order among the undated rows.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/MenstruationService.h"
#include "foundation/Date.h"

namespace lengthchart {

struct Slot {
    std::optional<ns::Date> startDate;
    /// The period length in days; none when no period row starts on the day.
    std::optional<int64_t> periodLength;
    /// The cycle length in days; none when no cycle row starts on the day.
    std::optional<int64_t> cycleLength;
};

/// The slots of the two lists: cycle rows give their `cycle`, period rows their
/// `bloodDuration` (a row without the number counts as 0).
std::vector<Slot> slotsOf(const MenArray& cycles, const MenArray& periods);

/// The days the chart's height stands for: the longest cycle of the list, at least 28.
int64_t maxDays(const MenArray& cycles);

} // namespace lengthchart
