/*
 * Persists the login token and empties the reply cache when the token changes or is removed.
 */
#include "core/BrimolaToken.h"

#include "core/ZolServerCache.h"
#include "foundation/UserDefaults.h"

void BrimolaToken::saveToSystem()
{
    // Read before saving, so the comparison sees the previous token.
    auto stored = ns::UserDefaults::standardUserDefaults()->objectForKey(kClassName);
    SingleStringSave::saveToSystem();
    if (stored != SingleObjectSave::value())
        ZolServerCache::sharedCache()->clear();
}

void BrimolaToken::removeFromSystem()
{
    SingleSave::removeFromSystem();
    ZolServerCache::sharedCache()->clear();
}
