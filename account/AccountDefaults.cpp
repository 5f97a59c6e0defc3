/*
 * User-defaults helpers shared by the account screens: storing the typed password as a digest,
 * forgetting a login, and reading a key as text whatever its stored type.
 */
#include "account/AccountDefaults.h"

#include "core/BrimolaToken.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "core/ZolServerCache.h"
#include "foundation/Value.h"

namespace account {

void storeNewPassword(std::optional<std::string_view> typed)
{
    // Without a value, the stored key is set to an empty value.
    Utility::setUD(kNewPasswordKey, typed ? ns::Value(zol::toMD5(*typed)) : ns::Value());
}

void forgetLogin()
{
    BrimolaToken::getFromSystem().setValueAndSave(std::nullopt);
    // Replies kept for the old token must not be shown to whoever comes next.
    ZolServerCache::sharedCache()->clear();
    // Set to 0 rather than removed, so readers see "not registered".
    Utility::setUD(kRegisterOkKey, 0);
}

std::optional<std::string> storedText(std::string_view key)
{
    const ns::Value stored = Utility::getUD(key);
    if (const std::string* text = stored.ifString())
        return *text;
    // A stored number such as 42 comes back as "42".
    if (stored.isNumber())
        return stored.stringValue();
    return std::nullopt;
}

} // namespace account
