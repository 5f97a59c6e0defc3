/*
 * Both members read Clock::now() as seconds since 1970.
 */
#include "foundation/Date.h"

#include "foundation/Clock.h"

namespace ns {

Date Date::now()
{
    return Date(Clock::now());
}

double Date::timeIntervalSinceNow() const
{
    // For example, a date at 100 s with the clock at 90 s gives 10.
    return m_seconds - Clock::now();
}

} // namespace ns
