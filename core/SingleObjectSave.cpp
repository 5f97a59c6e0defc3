/*
 * Reads and writes the setting's one value in the standard user defaults, under the key the class
 * was built with.
 */
#include "core/SingleObjectSave.h"

#include "foundation/UserDefaults.h"

void SingleObjectSave::saveToSystem()
{
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(m_value, m_key);
    // Flushes at once, whereas removeEntry leaves its change to the store's next pass.
    defaults->synchronize();
}

void SingleObjectSave::loadFromSystem()
{
    setStoredValue(ns::UserDefaults::standardUserDefaults()->objectForKey(m_key));
}

void SingleObjectSave::removeEntry(std::string_view key)
{
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey(key);
}
