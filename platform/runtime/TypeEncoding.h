#pragma once

// Type encodings: the one-letter texts that describe a method's return and argument types
// (c i s l q C I S L Q f d B v @ # : ^ * and {…} structures; "@?" is a block). readType() reads
// one type of such a text, with its size and alignment, and skips the frame offset written
// after it; TypeEncoding<T> gives the encoding of a C++ type, so that methods made from C++
// functions get their type texts from their signatures.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ns {
class Array;
class Data;
class Dictionary;
class Object;
class Value;
struct Range;
} // namespace ns

namespace rt {

class Block;
class Class;
class Selector;

/// One type of an encoding text.
struct TypeInfo {
    /// The type as written, without its frame offset (qualifiers such as "r" kept).
    std::string text;
    /// The type's letter after its qualifiers ('{' for a structure, '^' for a pointer).
    char kind = 'v';
    size_t size = 0;
    size_t alignment = 1;

    bool isObject() const { return kind == '@' || kind == '#'; }
    bool isBlock() const;
    bool isInteger() const;
    bool isFloatingPoint() const { return kind == 'f' || kind == 'd'; }
};

/// Reads the first type of `types` into `info` and answers the text after it (its frame offset
/// skipped). Raises NSInvalidArgumentException for a malformed or unsupported type.
std::string_view readType(std::string_view types, TypeInfo* info);
/// Every type of `types`, the return type first.
std::vector<TypeInfo> readTypes(std::string_view types);
/// The size and alignment of the first type of `types` (NSGetSizeAndAlignment); answers the
/// text after it. Either pointer may be null.
const char* getSizeAndAlignment(const char* types, size_t* size, size_t* alignment);

/// The encoding of a C++ type, for methods made from C++ functions. Structures that travel
/// through messages specialise it with their layout ("{CGRect={CGPoint=dd}{CGSize=dd}}").
template <class T, class Enable = void> struct TypeEncoding;

template <> struct TypeEncoding<void> {
    static std::string text() { return "v"; }
};
template <> struct TypeEncoding<bool> {
    static std::string text() { return "B"; }
};
template <> struct TypeEncoding<char> {
    static std::string text() { return "c"; }
};
template <> struct TypeEncoding<signed char> {
    static std::string text() { return "c"; }
};
template <> struct TypeEncoding<unsigned char> {
    static std::string text() { return "C"; }
};
template <> struct TypeEncoding<short> {
    static std::string text() { return "s"; }
};
template <> struct TypeEncoding<unsigned short> {
    static std::string text() { return "S"; }
};
template <> struct TypeEncoding<int> {
    static std::string text() { return "i"; }
};
template <> struct TypeEncoding<unsigned> {
    static std::string text() { return "I"; }
};
// The platform's "l" is 32 bits wide; 64-bit integers are "q".
template <> struct TypeEncoding<long> {
    static std::string text() { return "q"; }
};
template <> struct TypeEncoding<unsigned long> {
    static std::string text() { return "Q"; }
};
template <> struct TypeEncoding<long long> {
    static std::string text() { return "q"; }
};
template <> struct TypeEncoding<unsigned long long> {
    static std::string text() { return "Q"; }
};
template <> struct TypeEncoding<float> {
    static std::string text() { return "f"; }
};
template <> struct TypeEncoding<double> {
    static std::string text() { return "d"; }
};
template <> struct TypeEncoding<Selector> {
    static std::string text() { return ":"; }
};
template <> struct TypeEncoding<const char*> {
    static std::string text() { return "*"; }
};
template <> struct TypeEncoding<std::string> {
    static std::string text() { return "@"; }
};
template <> struct TypeEncoding<ns::Value> {
    static std::string text() { return "@"; }
};
template <> struct TypeEncoding<ns::Data> {
    static std::string text() { return "@"; }
};
template <> struct TypeEncoding<ns::Array> {
    static std::string text() { return "@"; }
};
template <> struct TypeEncoding<ns::Dictionary> {
    static std::string text() { return "@"; }
};
template <> struct TypeEncoding<ns::Range> {
    static std::string text() { return "{_NSRange=QQ}"; }
};
template <> struct TypeEncoding<Class*> {
    static std::string text() { return "#"; }
};
template <> struct TypeEncoding<std::shared_ptr<Block>> {
    static std::string text() { return "@?"; }
};
template <class T>
struct TypeEncoding<std::shared_ptr<T>, std::enable_if_t<!std::is_same_v<T, Block>>> {
    static std::string text() { return "@"; }
};
template <class T> struct TypeEncoding<T, std::enable_if_t<std::is_enum_v<T>>> {
    static std::string text() { return TypeEncoding<std::underlying_type_t<T>>::text(); }
};
template <class T> struct TypeEncoding<T*, std::enable_if_t<!std::is_same_v<T, const char>>> {
    static std::string text()
    {
        using Pointee = std::remove_cv_t<T>;
        if constexpr (std::is_void_v<Pointee>)
            return "^v";
        else
            return "^" + TypeEncoding<Pointee>::text();
    }
};

/// The encoding of a C++ type as it is passed (references and const dropped).
template <class T> std::string encodingOf()
{
    return TypeEncoding<std::remove_cvref_t<T>>::text();
}

} // namespace rt
