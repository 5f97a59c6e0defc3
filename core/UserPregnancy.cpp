/*
 * Reads and sets the pregnancy code: 0 pregnant, 1 or -1 not, any other value neither.
 */
#include "core/UserPregnancy.h"

bool UserPregnancy::isPregnant() const
{
    return value() == 0;
}

bool UserPregnancy::isNotPregnant() const
{
    return value() == 1 || value() == -1;
}

void UserPregnancy::setPregnant()
{
    setValue(0);
}

void UserPregnancy::setNotPregnant()
{
    setValue(1);
}
