/*
 * Reads JSON text by recursive descent over a zero-terminated copy of the input, building
 * ns::Value objects. scanValue picks a scanner by the first byte, and the array and dictionary
 * scanners call scanValue again for each element. Every failure adds an error to the trace kept by
 * TYANJsonBase and returns false, and each enclosing scanner adds its own on the way out, so the
 * trace reads from innermost to outermost. fragmentWithString accepts any single value, while
 * objectWithString also requires an array or a dictionary. The copy and the cursor m_c last for
 * one call only, so a parser reads one text at a time.
 */
#include "analytics/Json/TYANJsonParser.h"

#include <array>
#include <cstring>

#include "foundation/Decimal.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Protocol.h"

namespace {

// The bytes that end a run of plain string content: the double quote, the backslash and the
// control bytes 1 to 31. The terminating zero byte ends a run too (it is not content).
using ByteSet = std::array<bool, 256>;

// Built once, on first use. Byte 0 enters the set through the loop over 0 to 31, so a scan never
// runs past the terminating zero byte.
const ByteSet& stringStopSet()
{
    static const ByteSet kStopSet = [] {
        ByteSet set{};
        set['"'] = true;
        set['\\'] = true;
        for (int byte = 0; byte < 32; ++byte)
            set[static_cast<size_t>(byte)] = true;
        return set;
    }();
    return kStopSet;
}

// White space as the C library's isspace sees it in the default locale.
bool isWhitespace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

void appendUTF8(std::string& text, char32_t codePoint)
{
    // UTF-8 of 1 to 4 bytes, chosen by range. For example, U+00E9 gives 0xC3 0xA9, and U+1F600
    // gives four bytes starting with 0xF0.
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// A run of string content. A text handed in may hold bytes that are no UTF-8 (the platform's
// strings cannot); each such byte reads as U+FFFD, as the platform reads it everywhere else.
void appendRun(std::string& text, std::string_view run)
{
    if (ns::text::isValidUTF8(run))
        text += run;
    else
        text += ns::text::fromUTF16(ns::text::toUTF16(run));
}

const bool kProtocolDescribed =
    rt::describeProtocol("TYANJsonParser", [](rt::ProtocolBuilder& protocol) {
        protocol.required("objectWithString:", "@@:@");
    });

const bool kDescribed =
    rt::describe<TYANJsonParser>("TYANJsonParser", [](rt::ClassBuilder<TYANJsonParser>& parser) {
        // Runtime callers may pass any value; one that is not a text becomes none and is reported
        // as "Input was 'nil'".
        auto textOf = [](const ns::Value& text) -> std::optional<std::string_view> {
            if (const std::string* string = text.ifString())
                return *string;
            return std::nullopt;
        };
        parser.method("objectWithString:", [textOf](TYANJsonParser& self, const ns::Value& text) {
            return self.objectWithString(textOf(text));
        });
        parser.method("fragmentWithString:", [textOf](TYANJsonParser& self, const ns::Value& text) {
            return self.fragmentWithString(textOf(text));
        });
        parser.conformsTo("TYANJsonParser");
    });

} // namespace

TYANJsonParser::TYANJsonParser()
{
    (void)kProtocolDescribed;
    (void)kDescribed;
}

ns::Value TYANJsonParser::objectWithString(std::optional<std::string_view> text)
{
    // A scalar such as "42" scans without error, so when it is refused here the trace holds only
    // "Valid fragment, but not JSON".
    ns::Value value = fragmentWithString(text);
    if (value.isAbsent())
        return value;
    if (value.isDictionary() || value.isArray())
        return value;
    addErrorWithCode(kErrorNotJSON, "Valid fragment, but not JSON");
    return ns::Value();
}

ns::Value TYANJsonParser::fragmentWithString(std::optional<std::string_view> text)
{
    // Clears the trace and resets the depth first, because a failed scan returns from nested
    // containers without leaveContainer.
    beginOperation();
    if (!text) {
        addErrorWithCode(kErrorNilInput, "Input was 'nil'");
        return ns::Value();
    }
    // m_c walks the copy's c_str, so the scan treats the first zero byte as the end of the text.
    m_text.assign(*text);
    m_c = m_text.c_str();

    ns::Value value;
    bool scanned = scanValue(value);
    // A complete value followed by anything but white space fails: "[1] x" gives "Garbage after
    // JSON".
    if (scanned && !scanIsAtEnd()) {
        addErrorWithCode(kErrorGarbage, "Garbage after JSON");
        scanned = false;
    }
    m_text.clear();
    m_c = nullptr;
    return scanned ? value : ns::Value();
}

void TYANJsonParser::skipWhitespace()
{
    while (isWhitespace(*m_c))
        ++m_c;
}

bool TYANJsonParser::scanIsAtEnd()
{
    skipWhitespace();
    return *m_c == '\0';
}

bool TYANJsonParser::scanValue(ns::Value& o)
{
    skipWhitespace();
    // A number's first byte is left for scanNumber. Every other first byte is consumed here, so
    // each scanRestOf method starts just after it.
    char next = *m_c;
    if (next == '\0') {
        addErrorWithCode(kErrorEndOfInput, "Unexpected end of string");
        return false;
    }
    if (next == '-' || isDigit(next))
        return scanNumber(o);
    ++m_c;
    switch (next) {
    case '[': return scanRestOfArray(o);
    case '{': return scanRestOfDictionary(o);
    case '"': return scanRestOfString(o);
    case 't': return scanRestOfTrue(o);
    case 'f': return scanRestOfFalse(o);
    case 'n': return scanRestOfNull(o);
    case '+': addErrorWithCode(kErrorBadNumber, "Leading + disallowed in number"); return false;
    default:
        addErrorWithCode(kErrorUnexpectedToken, "Unrecognised leading character");
        return false;
    }
}

// The literals: what follows them is left to the caller.
bool TYANJsonParser::scanRestOfTrue(ns::Value& o)
{
    // strncmp stops at a zero byte, so a text cut short, such as "tr", fails without reading past
    // its end.
    if (std::strncmp(m_c, "rue", 3) == 0) {
        m_c += 3;
        o = true;
        return true;
    }
    addErrorWithCode(kErrorUnexpectedToken, "Expected 'true'");
    return false;
}

bool TYANJsonParser::scanRestOfFalse(ns::Value& o)
{
    if (std::strncmp(m_c, "alse", 4) == 0) {
        m_c += 4;
        o = false;
        return true;
    }
    addErrorWithCode(kErrorUnexpectedToken, "Expected 'false'");
    return false;
}

bool TYANJsonParser::scanRestOfNull(ns::Value& o)
{
    if (std::strncmp(m_c, "ull", 3) == 0) {
        m_c += 3;
        o = ns::null;
        return true;
    }
    addErrorWithCode(kErrorUnexpectedToken, "Expected 'null'");
    return false;
}

// Elements may stand without a comma between them ("[1 2]"); a comma before the closing bracket
// is refused.
bool TYANJsonParser::scanRestOfArray(ns::Value& o)
{
    // The depth is checked on entry; a refusal, or any failure inside, returns without
    // leaveContainer.
    if (!enterContainer())
        return false;
    ns::Array array;
    array.reserve(8);
    // "[1" reaches the zero byte after its element and ends with "End of input while parsing
    // array".
    while (*m_c) {
        skipWhitespace();
        if (*m_c == ']') {
            ++m_c;
            leaveContainer();
            o = std::move(array);
            return true;
        }
        ns::Value element;
        // The element's own error stays in the trace, and this one is added after it.
        if (!scanValue(element)) {
            addErrorWithCode(kErrorUnexpectedToken, "Expected value while parsing array");
            return false;
        }
        array.push_back(std::move(element));
        skipWhitespace();
        // After a comma, a closing bracket is refused at once, so "[1,]" gives the trailing-comma
        // error, while "[1,,2]" fails on the second comma as a value.
        if (*m_c == ',') {
            ++m_c;
            skipWhitespace();
            if (*m_c == ']') {
                addErrorWithCode(kErrorTrailingComma, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
    addErrorWithCode(kErrorEndOfInput, "End of input while parsing array");
    return false;
}

bool TYANJsonParser::scanRestOfDictionary(ns::Value& o)
{
    if (!enterContainer())
        return false;
    ns::Dictionary dictionary;
    dictionary.reserve(7);
    while (*m_c) {
        skipWhitespace();
        if (*m_c == '}') {
            ++m_c;
            leaveContainer();
            o = std::move(dictionary);
            return true;
        }
        std::string key;
        bool keyRead = false;
        // Keys must be double-quoted strings, so "{1:2}" fails with "Object key string expected".
        // A key whose string fails leaves the string's error and then this one.
        if (*m_c == '"') {
            ++m_c;
            keyRead = scanRestOfString(key);
        }
        if (!keyRead) {
            addErrorWithCode(kErrorUnexpectedToken, "Object key string expected");
            return false;
        }
        skipWhitespace();
        if (*m_c != ':') {
            addErrorWithCode(kErrorUnexpectedToken, "Expected ':' separating key and value");
            return false;
        }
        ++m_c;
        ns::Value value;
        if (!scanValue(value)) {
            // The message carries the key, so {"a":} gives "Object value expected for key: a"
            // after the unrecognised-character error.
            addErrorWithCode(kErrorUnexpectedToken,
                             ns::format("Object value expected for key: %@", key));
            return false;
        }
        dictionary.set(std::move(key), std::move(value));
        skipWhitespace();
        if (*m_c == ',') {
            ++m_c;
            skipWhitespace();
            if (*m_c == '}') {
                addErrorWithCode(kErrorTrailingComma, "Trailing comma disallowed in object");
                return false;
            }
        }
    }
    addErrorWithCode(kErrorEndOfInput, "End of input while parsing object");
    return false;
}

bool TYANJsonParser::scanRestOfString(ns::Value& o)
{
    std::string text;
    if (!scanRestOfString(text))
        return false;
    o = std::move(text);
    return true;
}

bool TYANJsonParser::scanRestOfString(std::string& o)
{
    const ByteSet& stop = stringStopSet();
    std::string text;
    text.reserve(16);
    // Each pass copies a run of plain bytes in one step and then handles the byte that stopped it:
    // a closing quote, a backslash escape, or any other byte of the stop set.
    do {
        const char* runStart = m_c;
        while (!stop[static_cast<unsigned char>(*m_c)])
            ++m_c;
        if (m_c != runStart)
            appendRun(text, std::string_view(runStart, static_cast<size_t>(m_c - runStart)));

        unsigned char byte = static_cast<unsigned char>(*m_c);
        if (byte == '"') {
            ++m_c;
            o = std::move(text);
            return true;
        }
        if (byte != '\\') {
            // A raw control byte, or the end of the text inside an open string.
            addErrorWithCode(kErrorControlCharacter,
                             ns::format("Unescaped control character '0x%x'", byte));
            return false;
        }
        // A backslash at the very end reads the zero byte here and falls to the illegal-escape
        // error.
        unsigned char escaped = static_cast<unsigned char>(*++m_c);
        switch (escaped) {
        case '"':
        case '\\':
        case '/': text += static_cast<char>(escaped); break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        // A bad quad leaves three errors in order: "Missing hex digit in quad", "Missing hex
        // quad", then "Broken unicode character".
        case 'u':
            ++m_c;
            if (!scanUnicodeChar(text)) {
                addErrorWithCode(kErrorBadUnicode, "Broken unicode character");
                return false;
            }
            continue; // scanUnicodeChar stops after the escape
        default:
            addErrorWithCode(kErrorIllegalEscape,
                             ns::format("Illegal escape sequence '0x%x'", escaped));
            return false;
        }
        // Steps past the escaped letter. The loop test then stops at the zero byte when the input
        // ends inside an open string right after an escape.
        ++m_c;
    } while (*m_c);
    addErrorWithCode(kErrorEndOfInput, "Unexpected EOF while parsing string");
    return false;
}

bool TYANJsonParser::scanUnicodeChar(std::string& o)
{
    uint16_t high = 0;
    if (!scanHexQuad(high)) {
        addErrorWithCode(kErrorBadUnicode, "Missing hex quad");
        return false;
    }
    if (high < 0xD800 || high >= 0xE000) {
        appendUTF8(o, high);
        return true;
    }
    // A unit from DC00 to DFFF can only end a pair, so one standing first is refused.
    if (high >= 0xDC00) {
        addErrorWithCode(kErrorBadUnicode, "Invalid high character in surrogate pair");
        return false;
    }
    uint16_t low = 0;
    // m_c[1] is read only when m_c[0] is a backslash, so a text ending right after the high unit
    // is not read past its zero byte.
    bool lowRead = m_c[0] == '\\' && m_c[1] == 'u';
    if (lowRead) {
        m_c += 2;
        lowRead = scanHexQuad(low);
    }
    if (!lowRead) {
        addErrorWithCode(kErrorBadUnicode, "Missing low character in surrogate pair");
        return false;
    }
    if (low < 0xDC00 || low > 0xDFFF) {
        addErrorWithCode(kErrorBadUnicode, "Invalid low surrogate char");
        return false;
    }
    appendUTF8(o, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
                      (static_cast<char32_t>(low) - 0xDC00));
    return true;
}

bool TYANJsonParser::scanHexQuad(uint16_t& o)
{
    uint16_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = ns::text::hexDigitValue(*m_c);
        if (digit < 0) {
            addErrorWithCode(kErrorBadUnicode, "Missing hex digit in quad");
            return false;
        }
        unit = static_cast<uint16_t>(unit * 16 + digit);
        ++m_c;
    }
    o = unit;
    return true;
}

bool TYANJsonParser::scanNumber(ns::Value& o)
{
    // Checks the JSON number grammar byte by byte and then hands the whole span to the decimal
    // parser. So "-01", "1." and "1e" are refused before that parser, while "-0.5E+3" reaches it.
    const char* start = m_c;
    if (*m_c == '-')
        ++m_c;
    // A leading zero must stand alone in the integer part: "0.5" passes and "012" is refused.
    if (*m_c == '0') {
        ++m_c;
        if (isDigit(*m_c)) {
            addErrorWithCode(kErrorBadNumber, "Leading 0 disallowed in number");
            return false;
        }
    } else if (!isDigit(*m_c)) {
        addErrorWithCode(kErrorBadNumber, "No digits after initial minus");
        return false;
    } else {
        while (isDigit(*m_c))
            ++m_c;
    }
    if (*m_c == '.') {
        ++m_c;
        if (!isDigit(*m_c)) {
            addErrorWithCode(kErrorBadNumber, "No digits after decimal point");
            return false;
        }
        while (isDigit(*m_c))
            ++m_c;
    }
    if (*m_c == 'e' || *m_c == 'E') {
        ++m_c;
        if (*m_c == '+' || *m_c == '-')
            ++m_c;
        if (!isDigit(*m_c)) {
            addErrorWithCode(kErrorBadNumber, "No digits after exponent");
            return false;
        }
        while (isDigit(*m_c))
            ++m_c;
    }
    // A number beyond the decimal's range (1e999) has no decimal: the platform would hold it as
    // not-a-number, which no JSON text can carry back.
    auto number = ns::Decimal::parse(std::string_view(start, static_cast<size_t>(m_c - start)));
    if (!number || number->isNaN()) {
        addErrorWithCode(kErrorBadNumber, "Failed creating decimal instance");
        return false;
    }
    o = *number;
    return true;
}
