#pragma once

// Pregnancy mode: 0 pregnant, 1 (or -1, as the server may send) not pregnant. An absent entry
// reads 0 and so counts as pregnant; the launch stores 1 with the default cycle record. The
// setters change the copy only: callers save right after.

#include "core/SingleIntegerSave.h"
#include "core/SingleSave.h"

class UserPregnancy final : public SingleSave<UserPregnancy, SingleIntegerSave> {
public:
    static constexpr const char* kClassName = "UserPregnancy";

    bool isPregnant() const;
    bool isNotPregnant() const;
    void setPregnant();
    void setNotPregnant();
};
