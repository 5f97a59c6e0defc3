/*
 * Narrows the object setting to optional text. Reads give the held value only when it is a string,
 * and writes either wrap the text in a value or clear it.
 */
#include "core/SingleStringSave.h"

#include "foundation/Format.h"
#include "foundation/UserDefaults.h"

std::optional<std::string> SingleStringSave::value() const
{
    // A held value of any other kind reads as none.
    if (const std::string* text = SingleObjectSave::value().ifString())
        return *text;
    return std::nullopt;
}

void SingleStringSave::setValue(std::optional<std::string> text)
{
    SingleObjectSave::setValue(text ? ns::Value(std::move(*text)) : ns::Value());
}

void SingleStringSave::setValueAndSave(std::optional<std::string> text)
{
    setValue(std::move(text));
    saveToSystem();
}

std::string SingleStringSave::description() const
{
    auto text = value();
    return ns::format("%@", text ? ns::Value(*text) : ns::Value());
}

void SingleStringSave::loadFromSystem()
{
    auto text = ns::UserDefaults::standardUserDefaults()->stringForKey(key());
    // stringForKey has already turned a stored number into its text, so value() then sees a
    // string.
    setStoredValue(text ? ns::Value(std::move(*text)) : ns::Value());
}
