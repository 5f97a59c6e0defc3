#include "core/NSMenstruation.h"

#include <algorithm>
#include <limits>

#include "core/NSDate+Zol.h"

std::optional<ns::Date> NSMenstruation::endDate() const
{
    if (!m_startDate)
        return std::nullopt;
    // Calendar days, like every other date helper: a period across a clock change still ends on
    // its last day's midnight.
    const int days = static_cast<int>(std::clamp<int64_t>(m_period, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max()));
    return zol::dateByAddingDay(*m_startDate, days);
}
