#include "core/NSMenstruation.h"

std::optional<ns::Date> NSMenstruation::endDate() const
{
    if (!m_startDate)
        return std::nullopt;
    return m_startDate->addingTimeInterval(static_cast<double>(m_period) * 86400);
}
