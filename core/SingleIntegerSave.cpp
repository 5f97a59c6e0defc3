/*
 * The integer lives in memory; saving writes it under the class-name key and synchronizes the user
 * defaults at once.
 */
#include "core/SingleIntegerSave.h"

#include "foundation/Format.h"
#include "foundation/UserDefaults.h"

void SingleIntegerSave::saveToSystem()
{
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setInteger(m_value, m_key);
    defaults->synchronize();
}

void SingleIntegerSave::addOneAndSave()
{
    // Increments the in-memory copy, then saves, so a progress mark of 4 also becomes 5 in the
    // store.
    ++m_value;
    saveToSystem();
}

std::string SingleIntegerSave::description() const
{
    return ns::format("%d", m_value);
}

void SingleIntegerSave::loadFromSystem()
{
    m_value = ns::UserDefaults::standardUserDefaults()->integerForKey(m_key);
}

void SingleIntegerSave::removeEntry(std::string_view key)
{
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey(key);
}
