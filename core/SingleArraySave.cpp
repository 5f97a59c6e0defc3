/*
 * Narrows the object setting to lists: reading answers none unless the held value is an array, and
 * setting none clears the held value.
 */
#include "core/SingleArraySave.h"

#include "foundation/UserDefaults.h"

std::optional<ns::Array> SingleArraySave::value() const
{
    if (const ns::Array* array = SingleObjectSave::value().ifArray())
        return *array;
    return std::nullopt;
}

void SingleArraySave::setValue(std::optional<ns::Array> array)
{
    SingleObjectSave::setValue(array ? ns::Value(std::move(*array)) : ns::Value());
}

void SingleArraySave::loadFromSystem()
{
    auto array = ns::UserDefaults::standardUserDefaults()->arrayForKey(key());
    setStoredValue(array ? ns::Value(std::move(*array)) : ns::Value());
}
