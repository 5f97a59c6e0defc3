#pragma once

// The password typed in the bind-account wizard. The app only ever sends a password as its MD5,
// so this keeps nothing recoverable: whatever text it is given, it holds and stores the
// lower-case hexadecimal MD5 of that text (zol::toMD5), and that digest is what value() and
// getFromSystem() answer.

#include "core/SingleSave.h"
#include "core/SingleStringSave.h"

class PasswordSave final : public SingleSave<PasswordSave, SingleStringSave> {
public:
    static constexpr const char* kClassName = "PasswordSave";

protected:
    ns::Value valueToKeep(ns::Value value) const override;
};
