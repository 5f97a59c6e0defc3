#pragma once

// ns::format: the platform's printf-style formatting. It takes what C's printf takes (flags,
// width, precision, the length modifiers hh h l ll q z j t L, and d i u x X o c s f F e E g G a
// A p %) and also "%@", a value's description. Numbers come out exactly as C's printf writes
// them ("%.17g", "%lld", "%5.2f"); the logs, the JSON writer and every message text use it.
//
// Arguments are type-erased, so a conversion never reads an argument of another type: a
// mismatch converts leniently instead (a text for "%d" gives its leading integer, a number for
// "%@" its decimal text, a missing argument reads as nil: 0 or "(null)"). As in C, an integer
// conversion without a length modifier works on 32 bits and "%hhx" on 8, so "%d" of a 64-bit
// number gives its low 32 bits. The width and precision of "%s" and "%@" count characters, so
// UTF-8 text is never cut inside a character. "%c" writes a character: values up to 255 (the
// byte C writes) are read as Latin-1 and, with "%lc", any Unicode code point, always as UTF-8.
// "%n" and unknown conversions are written out as they stand; widths and precisions above 65536
// are cut to it. Call it qualified (ns::format) so that std::format never competes through
// argument-dependent lookup.

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace ns {

class Value;
class Array;
class Dictionary;
class Data;
class Date;
class Decimal;
class Object;
struct Null;

/// The text "%@" shows for each value type (the same as ns::Value's description).
std::string describeForFormat(const Array& array);
std::string describeForFormat(const Dictionary& dictionary);
std::string describeForFormat(const Data& data);
std::string describeForFormat(const Date& date);
std::string describeForFormat(const Decimal& decimal);
std::string describeForFormat(const Null& null);

namespace detail {
// Arguments with a constructor of their own; the generic "described" constructors leave them.
template <typename T>
concept PlainFormatArgument = std::is_arithmetic_v<T> || std::is_enum_v<T> ||
    std::is_pointer_v<T> || std::is_array_v<T> || std::is_null_pointer_v<T> ||
    std::is_same_v<T, Value> || std::is_convertible_v<const T&, std::string_view>;
template <typename T>
concept SelfDescribing = requires(const T& object)
{
    {
        object.description()
        } -> std::convertible_to<std::string>;
};
} // namespace detail

/// One argument of ns::format, held by reference: it lives only for the call.
class FormatArgument {
public:
    enum class Kind : uint8_t {
        Missing,   // fewer arguments than conversions
        Signed,    // signed integers, Booleans, characters, enumerations
        Unsigned,  // unsigned integers
        Double,    // floating point
        CString,   // const char* (may be null)
        Text,      // std::string, std::string_view
        Value,     // ns::Value
        Described, // other value types and objects with a description()
        Pointer,   // any other pointer
    };

    FormatArgument() = default;

    template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>) FormatArgument(T value)
    {
        using Integer = decltype(integerOf(value));
        if constexpr (std::is_signed_v<Integer> || std::is_same_v<Integer, bool>) {
            m_kind = Kind::Signed;
            m_bits = static_cast<uint64_t>(static_cast<int64_t>(integerOf(value)));
        } else {
            m_kind = Kind::Unsigned;
            m_bits = static_cast<uint64_t>(integerOf(value));
        }
    }
    template <std::floating_point T> FormatArgument(T value) : m_kind(Kind::Double)
    {
        m_double = static_cast<double>(value);
    }
    FormatArgument(const char* text) : m_kind(Kind::CString), m_pointer(text) {}
    FormatArgument(char* text) : FormatArgument(static_cast<const char*>(text)) {}
    FormatArgument(const std::string& text) : m_kind(Kind::Text), m_text(text) {}
    FormatArgument(std::string_view text) : m_kind(Kind::Text), m_text(text) {}
    FormatArgument(const Value& value) : m_kind(Kind::Value), m_pointer(&value) {}
    FormatArgument(std::nullptr_t) : m_kind(Kind::Pointer), m_pointer(nullptr) {}

    /// Values of the ns::Value family (Array, Dictionary, Data, Date, Decimal, Null).
    template <typename T>
    requires(!detail::PlainFormatArgument<T> &&
             requires(const T& value) { describeForFormat(value); }) FormatArgument(const T& value)
        : m_kind(Kind::Described), m_pointer(&value), m_describe(&describeThunk<T>)
    {}
    /// Objects (held by reference or by shared pointer) that describe themselves.
    template <typename T>
    requires(!detail::PlainFormatArgument<T> && detail::SelfDescribing<T>)
        FormatArgument(const T& object)
        : m_kind(Kind::Described), m_pointer(&object), m_describe(&describeMember<T>)
    {}
    template <detail::SelfDescribing T>
    FormatArgument(const std::shared_ptr<T>& object)
        : m_kind(object ? Kind::Described : Kind::Pointer), m_pointer(object.get()),
          m_describe(&describeMember<T>)
    {}
    template <typename T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) FormatArgument(T* pointer)
        : m_kind(Kind::Pointer), m_pointer(pointer)
    {}

    Kind kind() const { return m_kind; }
    /// The integer's bits: two's complement for Signed.
    uint64_t bits() const { return m_bits; }
    double doubleValue() const { return m_double; }
    const char* cString() const { return static_cast<const char*>(m_pointer); }
    std::string_view text() const { return m_text; }
    const Value& value() const { return *static_cast<const Value*>(m_pointer); }
    const void* pointer() const { return m_pointer; }
    /// The description of a Described argument.
    std::string describe() const { return m_describe(m_pointer); }

private:
    template <typename T> static auto integerOf(T value)
    {
        if constexpr (std::is_enum_v<T>)
            return static_cast<std::underlying_type_t<T>>(value);
        else
            return value;
    }
    template <typename T> static std::string describeThunk(const void* value)
    {
        return describeForFormat(*static_cast<const T*>(value));
    }
    template <typename T> static std::string describeMember(const void* object)
    {
        return static_cast<const T*>(object)->description();
    }

    Kind m_kind = Kind::Missing;
    uint64_t m_bits = 0;
    double m_double = 0;
    const void* m_pointer = nullptr;
    std::string_view m_text;
    std::string (*m_describe)(const void*) = nullptr;
};

/// Formats the arguments by the printf-style format (see the top of this header).
std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments);

/// printf-style formatting with "%@"; see the top of this header.
template <typename... Args> std::string format(std::string_view format, const Args&... arguments)
{
    const std::array<FormatArgument, sizeof...(Args)> erased{FormatArgument(arguments)...};
    return formatArguments(format, erased);
}

} // namespace ns
