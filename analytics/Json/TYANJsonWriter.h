#pragma once

// The analytics client's JSON writer: dictionaries become objects, arrays arrays, texts strings,
// Booleans true and false, other numbers their standard text, the null object null, and an
// object that answers the runtime message "proxyForJson" is written as the value it answers. A
// map table is written as an object too (its keys must be texts: the one kind of dictionary
// here whose keys may be anything else). Failures answer none and leave the error chain in the
// trace (TYANJsonBase). The client reaches it through TYANUtils::JSONFragment; it conforms to
// the runtime protocol "TYANJsonWriter".

#include <optional>
#include <string>

#include "analytics/Json/TYANJsonBase.h"

class TYANJsonWriter : public TYANJsonBase {
public:
    TYANJsonWriter();

    /// Writes an object or an array (or an object whose proxy is one).
    std::optional<std::string> stringWithObject(const ns::Value& value);
    /// Writes any single value.
    std::optional<std::string> stringWithFragment(const ns::Value& value);

    /// Members in the order of their keys (UTF-16 order) rather than the dictionary's own.
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }
    /// A line break and two spaces per level before each element, member and the closing
    /// bracket of a non-empty container; " : " between key and value.
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }

    std::string className() const override { return "TYANJsonWriter"; }

private:
    bool appendValue(const ns::Value& fragment, std::string& into);
    bool appendArray(const ns::Array& fragment, std::string& into);
    bool appendDictionary(const ns::Value& fragment, std::string& into);
    bool appendString(const std::string& fragment, std::string& into);
    /// A line feed and two spaces per level of depth.
    std::string indent() const;

    bool m_sortKeys = false;
    bool m_humanReadable = false;
    // How many proxies deep the value being written is.
    int m_proxyChain = 0;
};
