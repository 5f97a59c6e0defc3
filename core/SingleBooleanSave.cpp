/*
 * Each setter writes 1 or 0 and saves at once.
 */
#include "core/SingleBooleanSave.h"

void SingleBooleanSave::setYes()
{
    setValue(1);
    saveToSystem();
}

void SingleBooleanSave::setNO()
{
    setValue(0);
    saveToSystem();
}
