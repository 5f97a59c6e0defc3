/*
 * Each setter writes the state text and stores it at once; the getters compare the held text with
 * the two markers.
 */
#include "core/PushProcess.h"

void PushProcess::setEmpty()
{
    setValueAndSave(std::string());
}

void PushProcess::setIdSent()
{
    setValueAndSave(std::string(kIdSent));
}

void PushProcess::setFailIdSent()
{
    setValueAndSave(std::string(kFailIdSent));
}

bool PushProcess::idSent() const
{
    return value() == kIdSent;
}

bool PushProcess::failIdSent() const
{
    return value() == kFailIdSent;
}
