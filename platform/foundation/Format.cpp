/*
 * Formats a printf-style string from a span of FormatArgument values. formatArguments copies
 * literal text, parses each conversion into a Spec, and takes arguments in order from an
 * ArgumentList, which answers kMissingArgument once they run out. Each argument is turned into
 * what its conversion needs through integerBits, doubleOf, textOf or pointerOf. Numbers are handed
 * back to snprintf in a rebuilt format, under a C locale held for the whole call. Text, characters
 * and pointers are padded here, counting UTF-8 characters, and the describeForFormat overloads
 * give other values' text through Value's description.
 */
#include "foundation/Format.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>

#include "foundation/Text.h"
#include "foundation/Value.h"

namespace ns {

std::string describeForFormat(const Array& array)
{
    return Value(array).description();
}
std::string describeForFormat(const Dictionary& dictionary)
{
    return Value(dictionary).description();
}
std::string describeForFormat(const Data& data)
{
    return Value(data).description();
}
std::string describeForFormat(const Date& date)
{
    return Value(date).description();
}
// Decimal is described by its own toString, not by wrapping it in a Value as the other overloads
// do.
std::string describeForFormat(const Decimal& decimal)
{
    return decimal.toString();
}
std::string describeForFormat(const Null&)
{
    return Value(null).description();
}

namespace {

// A field wider than this is cut to it: a width or precision taken from an argument ("%*d")
// must not make one call allocate gigabytes.
constexpr int kMaxField = 65536;

// Size named by the length modifier: None is plain int, Char "hh", Short "h", Long "l", Wide "ll"
// and each of q, j, z, t and L.
enum class Length : uint8_t { None, Char, Short, Long, Wide };

// One parsed conversion; flags is a view into the format string, and -1 in width or precision
// means none was given.
struct Spec {
    std::string_view flags;
    int width = -1;
    int precision = -1;
    bool leftAlign = false;
    Length length = Length::None;
    char conversion = 0;
};

// ArgumentList::next answers this argument once the span is used up, so a format asking for more
// arguments than were given never reads past the span.
const FormatArgument kMissingArgument;

// The C locale for the numbers: a program that switches its locale must not get "0,1" in JSON.
class CLocaleScope {
public:
    CLocaleScope()
    {
        // Created once and shared by all calls; uselocale switches only the calling thread. If
        // newlocale fails, nothing is switched and m_previous stays null, so the destructor
        // restores nothing.
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (cLocale)
            m_previous = uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = nullptr;
};

enum class Signedness : uint8_t { Signed, Unsigned };

// A double for an integer conversion: truncated toward zero, saturated at the bounds of the
// conversion's type (NaN gives 0); negative numbers keep C's wrap-around for unsigned ones.
uint64_t integerBitsOfDouble(double number, Signedness signedness)
{
    // Both bounds are powers of two, so they are exact as doubles and the comparisons below have
    // no rounding error.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (std::isnan(number))
        return 0;
    // Below the int64 range the bits of INT64_MIN are answered for either signedness; for example
    // -1e19 gives 0x8000000000000000.
    if (number < -kTwoTo63)
        return static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
    // At or above 2^63 a signed conversion saturates at INT64_MAX, while an unsigned one keeps
    // values up to 2^64, so 1e19 with %llu prints 10000000000000000000.
    if (number >= kTwoTo63) {
        if (signedness == Signedness::Signed)
            return static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        return number >= kTwoTo64 ? std::numeric_limits<uint64_t>::max()
                                  : static_cast<uint64_t>(number);
    }
    // In range, the value is truncated through int64. So -1.5 becomes -1, whose bits are all ones;
    // appendUnsigned then shows "%u" of it as 4294967295.
    return static_cast<uint64_t>(static_cast<int64_t>(number));
}

// The integer an argument gives to an integer conversion, as two's-complement bits.
uint64_t integerBits(const FormatArgument& argument, Signedness signedness = Signedness::Signed)
{
    // Numbers come back as raw bits, C strings and text are parsed by text::integerValue with a
    // null C string giving 0, and a pointer gives its address.
    switch (argument.kind()) {
    case FormatArgument::Kind::Signed:
    case FormatArgument::Kind::Unsigned: return argument.bits();
    case FormatArgument::Kind::Double:
        return integerBitsOfDouble(argument.doubleValue(), signedness);
    case FormatArgument::Kind::CString:
        return argument.cString() ? static_cast<uint64_t>(text::integerValue(argument.cString()))
                                  : 0;
    case FormatArgument::Kind::Text:
        return static_cast<uint64_t>(text::integerValue(argument.text()));
    case FormatArgument::Kind::Value: {
        const Value& value = argument.value();
        // A UInt value is read as unsigned 64 bits; every other value kind goes through
        // integerValue.
        if (value.kind() == Value::Kind::UInt)
            return value.asUInt64();
        return static_cast<uint64_t>(value.integerValue());
    }
    case FormatArgument::Kind::Pointer:
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(argument.pointer()));
    case FormatArgument::Kind::Missing:
    case FormatArgument::Kind::Described: return 0;
    }
    return 0;
}

double doubleOf(const FormatArgument& argument)
{
    switch (argument.kind()) {
    case FormatArgument::Kind::Signed:
        // The bits are read as int64 first, so a Signed -1 gives -1.0 and not 1.8e19.
        return static_cast<double>(static_cast<int64_t>(argument.bits()));
    case FormatArgument::Kind::Unsigned: return static_cast<double>(argument.bits());
    case FormatArgument::Kind::Double: return argument.doubleValue();
    case FormatArgument::Kind::CString:
        return argument.cString() ? text::doubleValue(argument.cString()) : 0;
    case FormatArgument::Kind::Text: return text::doubleValue(argument.text());
    case FormatArgument::Kind::Value: return argument.value().doubleValue();
    case FormatArgument::Kind::Missing:
    case FormatArgument::Kind::Described:
    case FormatArgument::Kind::Pointer: return 0;
    }
    return 0;
}

std::string pointerText(const void* pointer)
{
    // Lowercase hex with "0x" and no zero padding, so null gives "0x0"; 32 bytes hold "0x" and 16
    // hex digits.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return buffer;
}

// The text "%@" and "%s" show for an argument.
std::string textOf(const FormatArgument& argument)
{
    // A Missing argument, a null C string and a null pointer all show "(null)", and a double shows
    // its Value description rather than printf's digits.
    switch (argument.kind()) {
    case FormatArgument::Kind::Missing: return "(null)";
    case FormatArgument::Kind::Signed: return std::to_string(static_cast<int64_t>(argument.bits()));
    case FormatArgument::Kind::Unsigned: return std::to_string(argument.bits());
    case FormatArgument::Kind::Double: return Value(argument.doubleValue()).description();
    case FormatArgument::Kind::CString:
        return argument.cString() ? std::string(argument.cString()) : "(null)";
    case FormatArgument::Kind::Text: return std::string(argument.text());
    case FormatArgument::Kind::Value: return argument.value().description();
    case FormatArgument::Kind::Described: return argument.describe();
    case FormatArgument::Kind::Pointer:
        return argument.pointer() ? pointerText(argument.pointer()) : "(null)";
    }
    return "";
}

const void* pointerOf(const FormatArgument& argument)
{
    // For "%p": objects, text and C strings give their addresses, integers are taken as addresses,
    // and Missing or Double give null.
    switch (argument.kind()) {
    case FormatArgument::Kind::CString:
    case FormatArgument::Kind::Described:
    case FormatArgument::Kind::Pointer: return argument.pointer();
    case FormatArgument::Kind::Text: return argument.text().data();
    case FormatArgument::Kind::Value:
        return argument.value().isObject() ? argument.value().asObject().get() : nullptr;
    case FormatArgument::Kind::Signed:
    case FormatArgument::Kind::Unsigned:
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(argument.bits()));
    case FormatArgument::Kind::Missing:
    case FormatArgument::Kind::Double: return nullptr;
    }
    return nullptr;
}

// Number of characters of UTF-8 text; a stray byte counts as one.
size_t characterCount(std::string_view text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", which is two
    // bytes, counts as one.
    size_t count = 0;
    for (char c : text) {
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// The first `characters` characters of UTF-8 text.
std::string_view firstCharacters(std::string_view text, size_t characters)
{
    // Stops at the lead byte of character characters+1, so the continuation bytes of the last kept
    // character stay; "aéb" cut to 2 gives "aé", three bytes.
    size_t index = 0;
    while (index < text.size()) {
        if ((static_cast<uint8_t>(text[index]) & 0xC0) != 0x80) {
            if (characters == 0)
                break;
            --characters;
        }
        ++index;
    }
    return text.substr(0, index);
}

void appendPadded(std::string& out, std::string_view piece, const Spec& spec)
{
    // Width is counted in characters, not bytes: "é" at width 3 gets two spaces.
    size_t characters = characterCount(piece);
    size_t padding = spec.width > 0 && static_cast<size_t>(spec.width) > characters
                         ? static_cast<size_t>(spec.width) - characters
                         : 0;
    if (!spec.leftAlign)
        out.append(padding, ' ');
    out.append(piece);
    if (spec.leftAlign)
        out.append(padding, ' ');
}

void appendCodePoint(std::string& out, uint32_t codePoint)
{
    // Surrogates and values above U+10FFFF become U+FFFD. Larger code points are split into a
    // surrogate pair; for example 0x1F600 gives 0xD83D and 0xDE00, which text::fromUTF16 turns
    // into UTF-8.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = 0xFFFD;
    std::u16string units;
    if (codePoint > 0xFFFF) {
        units += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
        units += static_cast<char16_t>(codePoint);
    }
    out += text::fromUTF16(units);
}

// Hands one numeric conversion to C's snprintf, rebuilt with a length modifier that matches
// the argument as converted, so the digits are exactly C's.
template <typename Number>
void appendWithPrintf(std::string& out, const Spec& spec, const char* lengthModifier, Number number)
{
    // The flags are kept as written, while width and precision are written as numbers because any
    // '*' is already resolved. So "%*.2f" with width -8 becomes "%-8.2f".
    std::string cFormat = "%";
    cFormat.append(spec.flags);
    if (spec.leftAlign && spec.flags.find('-') == std::string_view::npos)
        cFormat += '-'; // a negative width taken from "*"
    if (spec.width >= 0)
        cFormat += std::to_string(spec.width);
    if (spec.precision >= 0)
        cFormat += '.' + std::to_string(spec.precision);
    cFormat += lengthModifier;
    cFormat += spec.conversion;

    // The stack buffer serves most results. When snprintf reports a longer length, a second pass
    // writes straight into out with room for the terminator, and out is then trimmed; kMaxField
    // bounds how long that can get.
    char buffer[256];
    int length = std::snprintf(buffer, sizeof buffer, cFormat.c_str(), number);
    // An error from snprintf appends nothing for this conversion.
    if (length < 0)
        return;
    if (static_cast<size_t>(length) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(length));
        return;
    }
    size_t start = out.size();
    out.resize(start + static_cast<size_t>(length) + 1);
    std::snprintf(out.data() + start, static_cast<size_t>(length) + 1, cFormat.c_str(), number);
    out.resize(start + static_cast<size_t>(length));
}

void appendSigned(std::string& out, const Spec& spec, uint64_t bits)
{
    // The bits are cut to the size the length modifier names and sign-extended into long long, so
    // "ll" always matches what is passed; "%hhd" of 200 prints -56.
    auto wide = static_cast<int64_t>(bits);
    long long number = 0;
    switch (spec.length) {
    case Length::Char: number = static_cast<int8_t>(wide); break;
    case Length::Short: number = static_cast<int16_t>(wide); break;
    case Length::None: number = static_cast<int32_t>(wide); break;
    case Length::Long:
    case Length::Wide: number = wide; break;
    }
    appendWithPrintf(out, spec, "ll", number);
}

void appendUnsigned(std::string& out, const Spec& spec, uint64_t bits)
{
    // The same for unsigned: "%hhu" of -1 prints 255, and "%x" of -1 prints ffffffff.
    unsigned long long number = 0;
    switch (spec.length) {
    case Length::Char: number = static_cast<uint8_t>(bits); break;
    case Length::Short: number = static_cast<uint16_t>(bits); break;
    case Length::None: number = static_cast<uint32_t>(bits); break;
    case Length::Long:
    case Length::Wide: number = bits; break;
    }
    appendWithPrintf(out, spec, "ll", number);
}

bool isFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

// Reads a run of digits as a field size, capped at kMaxField.
int readNumber(std::string_view format, size_t& index)
{
    // Capped at every digit, so "%99999999999d" cannot overflow int and gives a width of 65536.
    int number = 0;
    while (index < format.size() && format[index] >= '0' && format[index] <= '9') {
        number = std::min(number * 10 + (format[index] - '0'), kMaxField);
        ++index;
    }
    return number;
}

// A width or precision taken from an argument ("*"), within ±kMaxField.
int fieldSize(uint64_t bits)
{
    // The bits are read as int64 and clamped, so 2^40 gives 65536 and -3 stays -3; the caller
    // turns a negative width into left alignment.
    auto size = static_cast<int64_t>(bits);
    return static_cast<int>(std::clamp<int64_t>(size, -kMaxField, kMaxField));
}

// Hands the arguments out in order. A '*' width, then a '*' precision, take theirs before the
// conversion's own value, as written.
class ArgumentList {
public:
    explicit ArgumentList(std::span<const FormatArgument> arguments) : m_arguments(arguments) {}
    const FormatArgument& next()
    {
        return m_next < m_arguments.size() ? m_arguments[m_next++] : kMissingArgument;
    }

private:
    std::span<const FormatArgument> m_arguments;
    size_t m_next = 0;
};

} // namespace

std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments)
{
    CLocaleScope cLocale;
    ArgumentList list(arguments);
    std::string out;
    out.reserve(format.size() + 16 * arguments.size());

    size_t index = 0;
    while (index < format.size()) {
        // Literal text up to the next '%' is copied unchanged.
        size_t percent = format.find('%', index);
        if (percent == std::string_view::npos) {
            out.append(format.substr(index));
            break;
        }
        out.append(format.substr(index, percent - index));
        index = percent + 1;

        Spec spec;
        // Flags may repeat and come in any order; the run is kept as written for snprintf.
        size_t flagsStart = index;
        while (index < format.size() && isFlag(format[index]))
            ++index;
        spec.flags = format.substr(flagsStart, index - flagsStart);
        spec.leftAlign = spec.flags.find('-') != std::string_view::npos;

        if (index < format.size() && format[index] == '*') {
            ++index;
            int width = fieldSize(integerBits(list.next()));
            // A negative '*' width means left-aligned at its absolute value.
            if (width < 0) {
                spec.leftAlign = true;
                width = -width;
            }
            spec.width = width;
        } else if (index < format.size() && format[index] >= '0' && format[index] <= '9') {
            spec.width = readNumber(format, index);
        }
        if (index < format.size() && format[index] == '.') {
            ++index;
            if (index < format.size() && format[index] == '*') {
                ++index;
                int precision = fieldSize(integerBits(list.next()));
                // A negative '*' precision counts as no precision at all.
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                // A '.' with no digits reads as precision 0, so "%.f" rounds to a whole number.
                spec.precision = readNumber(format, index);
            }
        }

        // Only one modifier is read: h or hh, l or ll, and q, j, z, t or L as 64-bit. Floating
        // conversions ignore it.
        if (index < format.size()) {
            switch (format[index]) {
            case 'h':
                ++index;
                spec.length = Length::Short;
                if (index < format.size() && format[index] == 'h') {
                    ++index;
                    spec.length = Length::Char;
                }
                break;
            case 'l':
                ++index;
                spec.length = Length::Long;
                if (index < format.size() && format[index] == 'l') {
                    ++index;
                    spec.length = Length::Wide;
                }
                break;
            case 'q':
            case 'j':
            case 'z':
            case 't':
            case 'L':
                ++index;
                spec.length = Length::Wide;
                break;
            default: break;
            }
        }

        // A format that ends inside a conversion keeps it as written: "50 %5" stays "50 %5".
        if (index >= format.size()) {
            out.append(format.substr(percent)); // an unfinished conversion stays as written
            break;
        }
        spec.conversion = format[index++];

        switch (spec.conversion) {
        // "%%" takes no argument, and any flags or width written inside it are dropped, so "%5%"
        // gives just "%".
        case '%': out += '%'; break;
        case 'd':
        case 'i': appendSigned(out, spec, integerBits(list.next())); break;
        case 'u':
        case 'x':
        case 'X':
        // Unsigned conversions ask integerBits for unsigned saturation, so a double above
        // INT64_MAX keeps its value.
        case 'o': appendUnsigned(out, spec, integerBits(list.next(), Signedness::Unsigned)); break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        // The length modifier is parsed but not passed on: the argument is always a double here.
        case 'A': appendWithPrintf(out, spec, "", doubleOf(list.next())); break;
        case 'c': {
            // Without "l" only the low byte is used as a code point, so 0xE9 gives "é" in UTF-8.
            // With "l" the whole code point is used, and values above U+10FFFF give U+FFFD.
            uint64_t bits = integerBits(list.next(), Signedness::Unsigned);
            std::string character;
            if (spec.length == Length::Long)
                appendCodePoint(character, bits > 0x10FFFF ? 0xFFFD : static_cast<uint32_t>(bits));
            else
                appendCodePoint(character, static_cast<uint8_t>(bits));
            appendPadded(out, character, spec);
            break;
        }
        case 's':
        case '@': {
            // Precision cuts and width pads by characters, not bytes; flags other than '-' have no
            // effect on text.
            std::string text = textOf(list.next());
            std::string_view shown = text;
            if (spec.precision >= 0)
                shown = firstCharacters(shown, static_cast<size_t>(spec.precision));
            appendPadded(out, shown, spec);
            break;
        }
        // Padded here like text; precision and flags other than '-' have no effect.
        case 'p': appendPadded(out, pointerText(pointerOf(list.next())), spec); break;
        // An unknown conversion such as "%5k" is copied as written and takes no argument of its
        // own, though a '*' in it has already taken one.
        default: out.append(format.substr(percent, index - percent)); break;
        }
    }
    return out;
}

} // namespace ns
