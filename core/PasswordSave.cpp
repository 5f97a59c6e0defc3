#include "core/PasswordSave.h"

#include "core/NSString+Zol.h"

ns::Value PasswordSave::valueToKeep(ns::Value value) const
{
    if (const std::string* typed = value.ifString())
        return ns::Value(zol::toMD5(*typed));
    // Anything else is not a password a person typed: keep nothing rather than store it.
    return ns::Value();
}
