#pragma once

// Base of the one-value settings that hold a flag (a help cover was shown, the legacy settings
// were uploaded): an integer that counts as true when it is not 0.

#include "core/SingleIntegerSave.h"

class SingleBooleanSave : public SingleIntegerSave {
public:
    bool boolValue() const { return value() != 0; }
    /// Sets 1 and saves at once.
    void setYes();
    /// Sets 0 and saves at once.
    void setNO();

protected:
    explicit SingleBooleanSave(const char* key) : SingleIntegerSave(key) {}
};
