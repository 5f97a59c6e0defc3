/*
 * Converts between JSON text and Value trees. For reading, JSONObjectWithData rejects empty data,
 * picks the text encoding from the first bytes and decodes the text to UTF-8. It then runs the
 * recursive Parser, whose first failure message and position become the debug description of an
 * Error. For writing, dataWithJSONObject first checks the whole tree with topLevelInvalidity, so
 * Writer never meets a value it cannot write; Writer then appends compact or indented text into
 * one string. Both directions stop at kMaxDepth levels of nesting.
 */
#include "foundation/JSONSerialization.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/StringEncoding.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

namespace ns {

namespace {

// Deeper nesting is refused rather than followed: reading and writing recurse once per level,
// and a hostile text of nested brackets must not exhaust the stack.
constexpr int kMaxDepth = 512;

constexpr const char* kDebugDescriptionKey = "NSDebugDescription";
constexpr const char* kReadFailureDescription =
    "The data couldn't be read because it isn't in the correct format.";

// The text's encoding from its first bytes: a byte-order mark, else the pattern of zero bytes
// that ASCII characters leave in UTF-16 and UTF-32 (RFC 4627, section 3).
StringEncoding detectEncoding(std::string_view bytes, size_t* markLength)
{
    // Past the end, at() yields 0xFF, which matches none of the zero or byte-order-mark tests.
    // Short inputs therefore never index out of bounds and fall through to the later checks.
    auto at = [&](size_t index) {
        return index < bytes.size() ? static_cast<uint8_t>(bytes[index]) : uint8_t(0xFF);
    };
    *markLength = 0;
    // Only the UTF-8 mark's length is reported; the caller strips it, while UTF-16 and UTF-32
    // marks are left for the decoder to consume.
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        *markLength = 3;
        return kUTF8StringEncoding;
    }
    // The UTF-32 marks are tested before the UTF-16 ones because FF FE 00 00 also begins with the
    // UTF-16 little-endian mark.
    if (bytes.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF)
        return kUTF32StringEncoding;
    if (bytes.size() >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0)
        return kUTF32StringEncoding;
    if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0xFF && at(1) == 0xFE))
        return kUnicodeStringEncoding;
    // With no mark, the first character is assumed to be ASCII. "[" reads 00 00 00 5B in UTF-32
    // big-endian and 5B 00 00 00 in little-endian, 00 5B and 5B 00 in the UTF-16 forms. UTF-32 is
    // tested first because its little-endian form also has a zero second byte.
    if (bytes.size() >= 4) {
        if (at(0) == 0 && at(1) == 0 && at(2) == 0)
            return kUTF32BigEndianStringEncoding;
        if (at(1) == 0 && at(2) == 0 && at(3) == 0)
            return kUTF32LittleEndianStringEncoding;
    }
    if (bytes.size() >= 2) {
        if (at(0) == 0)
            return kUTF16BigEndianStringEncoding;
        if (at(1) == 0)
            return kUTF16LittleEndianStringEncoding;
    }
    return kUTF8StringEncoding;
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Without allowFragments, only an object or an array may be the top-level value. Any text
    // other than whitespace after the value fails as garbage.
    std::optional<Value> parse(bool allowFragments)
    {
        skipWhitespace();
        if (m_position >= m_text.size())
            return fail("No value.");
        char first = m_text[m_position];
        if (!allowFragments && first != '{' && first != '[')
            return fail("JSON text did not start with array or object and option to allow "
                        "fragments not set.");
        Value value;
        if (!parseValue(value, 0))
            return std::nullopt;
        skipWhitespace();
        if (m_position < m_text.size())
            return fail("Garbage at end.");
        return value;
    }

    const std::string& message() const { return m_message; }
    size_t failurePosition() const { return m_failurePosition; }

private:
    // Only the first failure is recorded, so the message and position name where the problem was
    // found, not a later point reached while the recursion unwinds.
    std::nullopt_t fail(std::string message)
    {
        if (m_message.empty()) {
            m_message = std::move(message);
            m_failurePosition = m_position;
        }
        return std::nullopt;
    }
    bool failed(std::string message)
    {
        fail(std::move(message));
        return false;
    }

    // Only the four JSON whitespace characters are skipped; any other character ends the run.
    void skipWhitespace()
    {
        while (m_position < m_text.size()) {
            char c = m_text[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_position;
        }
    }

    bool consumeWord(std::string_view word)
    {
        // substr clamps at the end of the text, so a cut-off word such as "tru" compares unequal
        // and becomes an invalid value.
        if (m_text.substr(m_position, word.size()) != word)
            return false;
        m_position += word.size();
        return true;
    }

    bool parseValue(Value& out, int depth)
    {
        // The outermost value is at depth 0 and each container passes depth + 1 to its members. A
        // value nested inside 512 containers is therefore refused, while 512 levels of empty
        // brackets still parse.
        if (depth >= kMaxDepth)
            return failed("Too many nested arrays or dictionaries.");
        skipWhitespace();
        if (m_position >= m_text.size())
            return failed("Unexpected end of text.");
        char c = m_text[m_position];
        switch (c) {
        case '{': return parseObject(out, depth);
        case '[': return parseArray(out, depth);
        case '"': {
            std::string text;
            if (!parseString(text))
                return false;
            out = Value(std::move(text));
            return true;
        }
        case 't':
            if (consumeWord("true")) {
                out = Value(true);
                return true;
            }
            break;
        case 'f':
            if (consumeWord("false")) {
                out = Value(false);
                return true;
            }
            break;
        case 'n':
            if (consumeWord("null")) {
                out = Value(null);
                return true;
            }
            break;
        default:
            // A number must start with '-' or a digit, so "+1" and ".5" fail as invalid values.
            if (c == '-' || (c >= '0' && c <= '9'))
                return parseNumber(out);
            break;
        }
        return failed("Invalid value.");
    }

    bool parseObject(Value& out, int depth)
    {
        ++m_position; // {
        Dictionary dictionary;
        skipWhitespace();
        if (m_position < m_text.size() && m_text[m_position] == '}') {
            ++m_position;
            out = Value(std::move(dictionary));
            return true;
        }
        for (;;) {
            skipWhitespace();
            // After a comma, this test requires another key, which rejects a trailing comma such
            // as {"a":1,} with the no-string-key message.
            if (m_position >= m_text.size() || m_text[m_position] != '"')
                return failed("No string key for value in object.");
            std::string key;
            if (!parseString(key))
                return false;
            skipWhitespace();
            if (m_position >= m_text.size() || m_text[m_position] != ':')
                return failed("No colon after key in object.");
            ++m_position;
            Value member;
            if (!parseValue(member, depth + 1))
                return false;
            dictionary.set(std::move(key), std::move(member));
            skipWhitespace();
            if (m_position >= m_text.size())
                return failed("Unterminated object.");
            if (m_text[m_position] == ',') {
                ++m_position;
                continue;
            }
            if (m_text[m_position] == '}') {
                ++m_position;
                out = Value(std::move(dictionary));
                return true;
            }
            return failed("Badly formed object.");
        }
    }

    bool parseArray(Value& out, int depth)
    {
        ++m_position; // [
        Array array;
        skipWhitespace();
        if (m_position < m_text.size() && m_text[m_position] == ']') {
            ++m_position;
            out = Value(std::move(array));
            return true;
        }
        for (;;) {
            Value element;
            // A trailing comma in an array leaves ']' for parseValue, which fails it as an invalid
            // value.
            if (!parseValue(element, depth + 1))
                return false;
            array.push_back(std::move(element));
            skipWhitespace();
            if (m_position >= m_text.size())
                return failed("Unterminated array.");
            if (m_text[m_position] == ',') {
                ++m_position;
                continue;
            }
            if (m_text[m_position] == ']') {
                ++m_position;
                out = Value(std::move(array));
                return true;
            }
            return failed("Badly formed array.");
        }
    }

    bool readHex4(uint32_t* value)
    {
        // Fewer than four characters left, or any non-hex digit, gives false without moving
        // m_position.
        if (m_position + 4 > m_text.size())
            return false;
        uint32_t result = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = text::hexDigitValue(m_text[m_position + static_cast<size_t>(i)]);
            if (digit < 0)
                return false;
            result = result * 16 + static_cast<uint32_t>(digit);
        }
        m_position += 4;
        *value = result;
        return true;
    }

    static void appendUTF8(std::string& out, uint32_t codePoint)
    {
        // Here U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving
        // 0xA9. Lone surrogates are rejected before this call, and a decoded pair gives at most
        // U+10FFFF.
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }

    bool parseString(std::string& out)
    {
        ++m_position; // opening quote
        for (;;) {
            if (m_position >= m_text.size())
                return failed("Unterminated string.");
            char c = m_text[m_position];
            if (c == '"') {
                ++m_position;
                return true;
            }
            if (static_cast<uint8_t>(c) < 0x20)
                return failed("Unescaped control character.");
            // Unescaped bytes at or above 0x20 are copied as they are, including the multi-byte
            // UTF-8 sequences produced by the decoding step.
            if (c != '\\') {
                out += c;
                ++m_position;
                continue;
            }
            ++m_position;
            if (m_position >= m_text.size())
                return failed("Unterminated string.");
            char escape = m_text[m_position++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t unit = 0;
                if (!readHex4(&unit))
                    return failed("Invalid hex escape sequence.");
                // A low surrogate with no high surrogate before it cannot be encoded, so it fails
                // instead of producing invalid UTF-8.
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return failed("Unable to convert hex escape sequence (no high character) "
                                  "to UTF8-encoded character.");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    uint32_t low = 0;
                    if (m_text.substr(m_position, 2) != "\\u")
                        return failed("Unable to convert hex escape sequence (no low "
                                      "character) to UTF8-encoded character.");
                    m_position += 2;
                    if (!readHex4(&low) || low < 0xDC00 || low > 0xDFFF)
                        return failed("Unable to convert hex escape sequence (no low "
                                      "character) to UTF8-encoded character.");
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUTF8(out, unit);
                break;
            }
            default: return failed("Invalid escape sequence.");
            }
        }
    }

    bool parseNumber(Value& out)
    {
        size_t start = m_position;
        auto digits = [this] {
            size_t begin = m_position;
            while (m_position < m_text.size() && m_text[m_position] >= '0' &&
                   m_text[m_position] <= '9')
                ++m_position;
            return m_position - begin;
        };
        if (m_text[m_position] == '-')
            ++m_position;
        size_t integerStart = m_position;
        size_t integerDigits = digits();
        if (integerDigits == 0)
            return failed("Invalid number.");
        // "0" and "-0" pass; "01" and "-01" fail. A bare "-", "1." and "1e" fail at the digit
        // checks in turn.
        if (integerDigits > 1 && m_text[integerStart] == '0')
            return failed("Leading zeros are not allowed in a number.");
        bool integral = true;
        if (m_position < m_text.size() && m_text[m_position] == '.') {
            ++m_position;
            integral = false;
            if (digits() == 0)
                return failed("Invalid number: no digit after the decimal point.");
        }
        if (m_position < m_text.size() &&
            (m_text[m_position] == 'e' || m_text[m_position] == 'E')) {
            ++m_position;
            integral = false;
            if (m_position < m_text.size() &&
                (m_text[m_position] == '+' || m_text[m_position] == '-'))
                ++m_position;
            if (digits() == 0)
                return failed("Invalid number: no digit in the exponent.");
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_position;
        // Integers try int64 first and then uint64, so 18446744073709551615 stays exact. Integers
        // too large for either fall through to double.
        if (integral) {
            int64_t signedValue = 0;
            if (std::from_chars(first, last, signedValue).ec == std::errc()) {
                out = Value(signedValue);
                return true;
            }
            uint64_t unsignedValue = 0;
            if (*first != '-' && std::from_chars(first, last, unsignedValue).ec == std::errc()) {
                out = Value(unsignedValue);
                return true;
            }
        }
        double real = 0;
        auto result = std::from_chars(first, last, real);
        if (result.ec == std::errc::result_out_of_range && !integral) {
            // Below the smallest double: zero is the nearest value; above the largest there is
            // no finite value to give.
            size_t exponentAt =
                std::string_view(first, static_cast<size_t>(last - first)).find_first_of("eE");
            // An exponent always has at least one digit after its optional sign, so
            // first[exponentAt + 1] stays within the number. Thus "1e-400" gives 0.0, "-1e-400"
            // gives -0.0, and "1e400" fails below.
            bool tiny = exponentAt != std::string_view::npos && first[exponentAt + 1] == '-';
            if (tiny) {
                out = Value(*first == '-' ? -0.0 : 0.0);
                return true;
            }
        }
        if (result.ec != std::errc() || !std::isfinite(real)) {
            // Rewinding to the number's first character makes the reported position point at the
            // number rather than past it.
            m_position = start;
            return failed("Number out of range.");
        }
        out = Value(real);
        return true;
    }

    std::string_view m_text;
    size_t m_position = 0;
    std::string m_message;
    size_t m_failurePosition = 0;
};

// MARK: Writing

// Why the value cannot be written, or none when it can.
std::optional<std::string> invalidity(const Value& value, int depth)
{
    // Because the tree is walked without tracking visited containers, a container holding itself
    // is stopped only by this depth cap.
    if (depth >= kMaxDepth)
        return "Too many nested arrays or dictionaries (or a container holding itself) in JSON "
               "write";
    switch (value.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::String: return std::nullopt;
    case Value::Kind::Float:
    case Value::Kind::Double:
        // JSON has no spelling for NaN or infinity, so such floats are refused. A Decimal is
        // refused only when it is NaN.
        if (!std::isfinite(value.doubleValue()))
            return std::string("Invalid number value (") +
                   (std::isnan(value.doubleValue()) ? "NaN" : "infinite") + ") in JSON write";
        return std::nullopt;
    case Value::Kind::Decimal:
        if (value.asDecimal().isNaN())
            return "Invalid number value (NaN) in JSON write";
        return std::nullopt;
    case Value::Kind::Array:
        for (const Value& element : value.asArray()) {
            if (auto reason = invalidity(element, depth + 1))
                return reason;
        }
        return std::nullopt;
    case Value::Kind::Dictionary:
        for (const auto& [key, member] : value.asDictionary()) {
            if (auto reason = invalidity(member, depth + 1))
                return reason;
        }
        return std::nullopt;
    case Value::Kind::Absent: return "Invalid type in JSON write (nil)";
    case Value::Kind::Data: return "Invalid type in JSON write (NSData)";
    case Value::Kind::Date: return "Invalid type in JSON write (NSDate)";
    case Value::Kind::Object:
        return "Invalid type in JSON write (" +
               (value.asObject() ? value.asObject()->className() : std::string("nil")) + ")";
    case Value::Kind::Set: return "Invalid type in JSON write (NSSet)";
    case Value::Kind::OrderedSet: return "Invalid type in JSON write (NSOrderedSet)";
    case Value::Kind::IndexSet: return "Invalid type in JSON write (NSIndexSet)";
    case Value::Kind::MapTable: return "Invalid type in JSON write (NSMapTable)";
    }
    return "Invalid type in JSON write";
}

std::optional<std::string> topLevelInvalidity(const Value& value)
{
    // Writing has no fragment option: the top level must be an array or a dictionary before the
    // members are checked.
    if (!value.isArray() && !value.isDictionary())
        return "Invalid top-level type in JSON write";
    return invalidity(value, 0);
}

class Writer {
public:
    explicit Writer(bool pretty) : m_pretty(pretty) {}

    void write(const Value& value, int level)
    {
        // write assumes the tree has passed topLevelInvalidity; any other kind writes nothing.
        switch (value.kind()) {
        case Value::Kind::Null: m_out += "null"; return;
        case Value::Kind::Bool: m_out += value.asBool() ? "true" : "false"; return;
        case Value::Kind::Int: m_out += std::to_string(value.asInt64()); return;
        case Value::Kind::UInt: m_out += std::to_string(value.asUInt64()); return;
        case Value::Kind::Float: writeNumber(value.floatValue()); return;
        case Value::Kind::Double: writeNumber(value.doubleValue()); return;
        case Value::Kind::Decimal: m_out += value.asDecimal().toString(); return;
        case Value::Kind::String: writeString(value.asString()); return;
        case Value::Kind::Array: writeArray(value.asArray(), level); return;
        case Value::Kind::Dictionary: writeDictionary(value.asDictionary(), level); return;
        default: return; // refused before writing began
        }
    }

    std::string take() { return std::move(m_out); }

private:
    template <typename Real> void writeNumber(Real real)
    {
        char buffer[64];
        // to_chars without a format gives the shortest text that reads back to the same value, so
        // 0.1f is written as "0.1", not as its double expansion.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, real);
        m_out.append(buffer, result.ptr);
    }

    void writeString(const std::string& text)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        // Bytes that are not UTF-8 would make the output unreadable JSON: they go as U+FFFD.
        const std::string* source = &text;
        std::string repaired;
        if (!text::isValidUTF8(text)) {
            repaired = text::fromUTF16(text::toUTF16(text));
            // source points either at the original text or at the repaired copy, so valid text is
            // escaped without first being copied.
            source = &repaired;
        }
        m_out += '"';
        for (char c : *source) {
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            // '/' is always written as "\/"; the parser above turns it back into '/'.
            case '/': m_out += "\\/"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (static_cast<uint8_t>(c) < 0x20) {
                    m_out += "\\u00";
                    m_out += kHex[static_cast<uint8_t>(c) >> 4];
                    m_out += kHex[static_cast<uint8_t>(c) & 0xF];
                } else {
                    m_out += c;
                }
            }
        }
        m_out += '"';
    }

    void newLine(int level)
    {
        if (!m_pretty)
            return;
        m_out += '\n';
        // Each level indents by two spaces, so a member at level 2 starts four spaces in.
        m_out.append(static_cast<size_t>(level) * 2, ' ');
    }

    void writeArray(const Array& array, int level)
    {
        m_out += '[';
        bool first = true;
        for (const Value& element : array) {
            if (!first)
                m_out += ',';
            first = false;
            newLine(level + 1);
            write(element, level + 1);
        }
        // Empty containers are written as [] and {} even when pretty output is on.
        if (!array.empty())
            newLine(level);
        m_out += ']';
    }

    void writeDictionary(const Dictionary& dictionary, int level)
    {
        m_out += '{';
        bool first = true;
        for (const auto& [key, member] : dictionary) {
            if (!first)
                m_out += ',';
            first = false;
            newLine(level + 1);
            writeString(key);
            m_out += m_pretty ? " : " : ":";
            write(member, level + 1);
        }
        if (!dictionary.empty())
            newLine(level);
        m_out += '}';
    }

    bool m_pretty;
    std::string m_out;
};

} // namespace

bool JSONSerialization::isValidJSONObject(const Value& value)
{
    return !topLevelInvalidity(value).has_value();
}

Data JSONSerialization::dataWithJSONObject(const Value& value, JSONWritingOptions options)
{
    // An unwritable tree throws instead of returning an error; calling isValidJSONObject first
    // avoids the exception.
    if (auto reason = topLevelInvalidity(value))
        throw Exception("NSInvalidArgumentException", *reason);
    // Pretty output is chosen only when options equals PrettyPrinted.
    Writer writer(options == JSONWritingOptions::PrettyPrinted);
    writer.write(value, 0);
    return Data::fromString(writer.take());
}

std::optional<Value> JSONSerialization::JSONObjectWithData(const Data& data,
                                                           JSONReadingOptions options,
                                                           std::optional<Error>* error)
{
    // report fills *error only when a pointer is given. Every read failure shares one domain, code
    // and localized description, and the specific detail goes under the debug key.
    auto report = [error](const std::string& detail) {
        if (error) {
            *error = Error(kCocoaErrorDomain, kPropertyListReadCorruptError,
                           Dictionary{{kLocalizedDescriptionKey, kReadFailureDescription},
                                      {kDebugDescriptionKey, detail}});
        }
        return std::nullopt;
    };
    if (data.empty())
        return report("The data is empty: no JSON text to read.");
    size_t markLength = 0;
    StringEncoding encoding = detectEncoding(data.view(), &markLength);
    std::optional<std::string> converted;
    // Only a UTF-8 mark is cut off here; for UTF-16 and UTF-32 the whole data, mark included, goes
    // to the decoder.
    if (encoding == kUTF8StringEncoding)
        converted = text::decode(data.view().substr(markLength), encoding);
    else
        converted = text::decode(data.view(), encoding);
    if (!converted)
        return report("Unable to convert data to a string: it is not valid UTF-8, UTF-16 or "
                      "UTF-32.");
    Parser parser(*converted);
    bool allowFragments = (unsigned(options) & unsigned(JSONReadingOptions::AllowFragments)) != 0;
    auto value = parser.parse(allowFragments);
    if (!value) {
        // The parser's position is a byte offset into UTF-8 text, converted to a UTF-16 index. In
        // ["é"x the failure at byte 5 is reported as character 4, because é takes two bytes but
        // one UTF-16 unit.
        size_t character = text::utf16Index(*converted, parser.failurePosition());
        return report(parser.message() + " Around character " + std::to_string(character) + ".");
    }
    return value;
}

} // namespace ns
