#pragma once

// The header fields of an HTTP request or response: names keep the case they were given and
// their order, and are looked up without regard to case, as HTTP wants.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Value.h"

namespace ns {

class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Field>::const_iterator;

    HTTPHeaderFields() = default;
    HTTPHeaderFields(std::initializer_list<Field> fields);
    /// The fields of a dictionary of texts (other values are written as their stringValue()).
    static HTTPHeaderFields fromDictionary(const Dictionary& dictionary);

    /// The value of the field named `name` in any case, or none.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    /// Sets the field, replacing a field of the same name in any case (which keeps its place);
    /// none removes it.
    void set(std::string_view name, std::optional<std::string> value);
    /// Adds a value to the field: a field already present gets ", " and the value appended.
    void add(std::string_view name, std::string_view value);
    /// Removes the field; answers whether it was present.
    bool remove(std::string_view name);
    void clear() { m_fields.clear(); }

    size_t size() const { return m_fields.size(); }
    bool empty() const { return m_fields.empty(); }
    const_iterator begin() const { return m_fields.begin(); }
    const_iterator end() const { return m_fields.end(); }
    /// A new dictionary of the fields, in their order.
    Dictionary toDictionary() const;

    /// Same fields with the same values, names compared without case, order ignored.
    bool operator==(const HTTPHeaderFields& other) const;

    /// Whether two field names are equal without regard to ASCII case.
    static bool namesEqual(std::string_view first, std::string_view second);

private:
    std::vector<Field>::iterator find(std::string_view name);
    std::vector<Field> m_fields;
};

/// The instant an HTTP date names, in any of the forms servers send ("Wed, 21 Oct 2015 07:28:00
/// GMT", "Wednesday, 21-Oct-15 07:28:00 GMT", "Wed Oct 21 07:28:00 2015"), read leniently as
/// cookie expiry dates are (RFC 6265, 5.1.1); none when a part is missing or out of range.
std::optional<Date> parseHTTPDate(std::string_view text);

} // namespace ns
