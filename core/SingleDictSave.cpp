/*
 * Narrows the object setting to dictionaries. A held value of another kind reads as none, and
 * loading from the user defaults keeps only a dictionary entry, else nothing.
 */
#include "core/SingleDictSave.h"

#include "foundation/UserDefaults.h"

std::optional<ns::Dictionary> SingleDictSave::value() const
{
    if (const ns::Dictionary* dictionary = SingleObjectSave::value().ifDictionary())
        return *dictionary;
    return std::nullopt;
}

void SingleDictSave::setValue(std::optional<ns::Dictionary> dictionary)
{
    SingleObjectSave::setValue(dictionary ? ns::Value(std::move(*dictionary)) : ns::Value());
}

void SingleDictSave::loadFromSystem()
{
    auto dictionary = ns::UserDefaults::standardUserDefaults()->dictionaryForKey(key());
    setStoredValue(dictionary ? ns::Value(std::move(*dictionary)) : ns::Value());
}
