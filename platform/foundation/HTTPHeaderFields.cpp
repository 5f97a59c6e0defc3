#include "foundation/HTTPHeaderFields.h"

#include <algorithm>

namespace ns {

namespace {

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields)
{
    for (const auto& [name, value] : fields)
        set(name, value);
}

HTTPHeaderFields HTTPHeaderFields::fromDictionary(const Dictionary& dictionary)
{
    HTTPHeaderFields fields;
    for (const auto& [name, value] : dictionary)
        fields.set(name, value.stringValue());
    return fields;
}

bool HTTPHeaderFields::namesEqual(std::string_view first, std::string_view second)
{
    return first.size() == second.size() &&
           std::equal(first.begin(), first.end(), second.begin(),
                      [](char a, char b) { return lower(a) == lower(b); });
}

std::vector<HTTPHeaderFields::Field>::iterator HTTPHeaderFields::find(std::string_view name)
{
    return std::find_if(m_fields.begin(), m_fields.end(),
                        [&](const Field& field) { return namesEqual(field.first, name); });
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const
{
    for (const auto& field : m_fields) {
        if (namesEqual(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

void HTTPHeaderFields::set(std::string_view name, std::optional<std::string> value)
{
    auto found = find(name);
    if (!value) {
        if (found != m_fields.end())
            m_fields.erase(found);
        return;
    }
    if (found != m_fields.end())
        found->second = std::move(*value);
    else
        m_fields.emplace_back(std::string(name), std::move(*value));
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value)
{
    auto found = find(name);
    if (found == m_fields.end()) {
        m_fields.emplace_back(std::string(name), std::string(value));
        return;
    }
    found->second += ", ";
    found->second += value;
}

bool HTTPHeaderFields::remove(std::string_view name)
{
    auto found = find(name);
    if (found == m_fields.end())
        return false;
    m_fields.erase(found);
    return true;
}

Dictionary HTTPHeaderFields::toDictionary() const
{
    Dictionary dictionary;
    for (const auto& [name, value] : m_fields)
        dictionary.set(name, value);
    return dictionary;
}

bool HTTPHeaderFields::operator==(const HTTPHeaderFields& other) const
{
    if (size() != other.size())
        return false;
    for (const auto& [name, value] : m_fields) {
        if (other.value(name) != value)
            return false;
    }
    return true;
}

} // namespace ns
