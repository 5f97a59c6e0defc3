#pragma once

// Selectors: method names interned once per process, so that two selectors of the same name
// are the same pointer and compare in one step. A default-constructed selector is the null
// selector (no name).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace rt {

class Selector {
public:
    constexpr Selector() = default;
    /// The selector named `name` (interned on first use; safe on any thread).
    explicit Selector(std::string_view name);

    /// The name; "" for the null selector.
    const char* name() const { return m_name ? m_name : ""; }
    bool isNull() const { return m_name == nullptr; }
    explicit operator bool() const { return m_name != nullptr; }
    /// The number of arguments the name implies (its colons).
    size_t argumentCount() const;

    bool operator==(const Selector& other) const { return m_name == other.m_name; }
    bool operator<(const Selector& other) const
    {
        return std::less<const char*>()(m_name, other.m_name);
    }

private:
    const char* m_name = nullptr;
};

/// The selector named `name` (sel_registerName).
inline Selector sel(std::string_view name)
{
    return Selector(name);
}

} // namespace rt

template <> struct std::hash<rt::Selector> {
    size_t operator()(const rt::Selector& selector) const noexcept
    {
        return std::hash<const char*>()(selector.name());
    }
};
