/*
 * Reads string tables, a text of `"key" = "value";` entries in which a key followed directly by
 * ";" maps to itself, into a Dictionary. decodeText first turns the bytes into UTF-8, following
 * UTF-8 and UTF-16 byte-order marks. A Parser then walks the text once by position and counts
 * lines for its error message. Both entry points share that path; the file version reads the file
 * first and adds the path to the error. A parse failure gives no table, and the parser's message
 * goes into the caller's error only when one was passed.
 */
#include "foundation/StringsFile.h"

#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

namespace ns {

namespace {

// There are no range checks; the values callers pass come from octal escapes (at most 511), single
// \U units (at most 0xFFFF) and joined surrogate pairs. For example, 0xE9 gives 0xC0|3 = C3, then
// 0x80|0x29 = A9.
void appendUTF8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// An unquoted token is a run of these ASCII characters; the first other character ends it.
bool isUnquotedCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Each pass does the following: skip blanks, end cleanly only at the end of the text between
    // entries, read a key, optionally read "=" and a value, then require ";".
    std::optional<Dictionary> parse()
    {
        Dictionary table;
        for (;;) {
            // false here means an unclosed comment, and skipBlanks has already recorded the
            // failure.
            if (!skipBlanks())
                return std::nullopt;
            if (atEnd())
                return table;
            auto key = readString("a key");
            if (!key || !skipBlanks())
                return std::nullopt;
            std::optional<std::string> value;
            // Without "=", a ";" right after the key stores the key as its own value.
            if (peek('=')) {
                ++m_position;
                if (!skipBlanks())
                    return std::nullopt;
                value = readString("a value after \"=\"");
                if (!value || !skipBlanks())
                    return std::nullopt;
            } else if (!peek(';')) {
                return fail("expected \"=\" or \";\" after the key");
            }
            if (!peek(';'))
                return fail("expected \";\" after the value");
            ++m_position;
            // `"a" = "b";` gives a → b, and `hello;` gives hello → hello; set is called in the
            // order the file lists the entries.
            std::string text = value ? std::move(*value) : *key;
            table.set(std::move(*key), std::move(text));
        }
    }

    const std::string& failure() const { return m_failure; }

private:
    bool atEnd() const { return m_position >= m_text.size(); }
    bool peek(char c) const { return !atEnd() && m_text[m_position] == c; }

    // Returning nullopt_t lets every caller write "return fail(...)" whatever optional it returns;
    // the message carries the current line.
    std::nullopt_t fail(const std::string& what)
    {
        m_failure = "line " + std::to_string(m_line) + ": " + what;
        return std::nullopt;
    }

    // Skips white space and comments; false when a comment is not closed.
    bool skipBlanks()
    {
        while (!atEnd()) {
            char c = m_text[m_position];
            if (c == '\n') {
                ++m_line;
                ++m_position;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_position;
            } else if (m_text.substr(m_position).starts_with("//")) {
                size_t end = m_text.find('\n', m_position);
                m_position = end == std::string_view::npos ? m_text.size() : end;
            } else if (m_text.substr(m_position).starts_with("/*")) {
                size_t end = m_text.find("*/", m_position + 2);
                if (end == std::string_view::npos) {
                    fail("a comment is not closed");
                    return false;
                }
                for (size_t i = m_position; i < end; ++i)
                    m_line += m_text[i] == '\n';
                m_position = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    std::optional<std::string> readString(const char* what)
    {
        if (atEnd())
            return fail(std::string("expected ") + what + " before the end of the file");
        if (m_text[m_position] != '"') {
            size_t start = m_position;
            while (!atEnd() && isUnquotedCharacter(m_text[m_position]))
                ++m_position;
            // Nothing unquoted at this position, as with "=" where a key was expected, gives
            // `expected a key, found "="`.
            if (m_position == start)
                return fail(std::string("expected ") + what + ", found \"" +
                            std::string(1, m_text[start]) + "\"");
            return std::string(m_text.substr(start, m_position - start));
        }
        // Saved so that an unclosed quote reports the line where it opened.
        size_t openingLine = m_line;
        ++m_position;
        std::string out;
        // Holds a \U high surrogate that is waiting for its low half; anything else that comes
        // first turns it into U+FFFD through flushPending.
        char16_t pendingHigh = 0;
        auto flushPending = [&] {
            if (pendingHigh)
                appendUTF8(out, 0xFFFD);
            pendingHigh = 0;
        };
        while (!atEnd()) {
            // Raw bytes, including the bytes of multibyte UTF-8, are copied one at a time.
            char c = m_text[m_position++];
            if (c == '"') {
                flushPending();
                return out;
            }
            if (c != '\\') {
                flushPending();
                m_line += c == '\n';
                out.push_back(c);
                continue;
            }
            // A backslash at the very end breaks out of the loop into the unclosed-text failure.
            if (atEnd())
                break;
            char escaped = m_text[m_position++];
            if (escaped == 'U' || escaped == 'u') {
                char32_t unit = 0;
                int digits = 0;
                // Up to four hex digits, and fewer are accepted: "\U41" gives 0x41, which is "A".
                while (digits < 4 && !atEnd() && text::hexDigitValue(m_text[m_position]) >= 0) {
                    unit = unit * 16 +
                           static_cast<char32_t>(text::hexDigitValue(m_text[m_position++]));
                    ++digits;
                }
                if (digits == 0)
                    return fail("\\U is not followed by hexadecimal digits");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    flushPending();
                    pendingHigh = static_cast<char16_t>(unit);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    if (pendingHigh) {
                        // \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        appendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                        pendingHigh = 0;
                    } else {
                        // A low surrogate with no high one before it becomes U+FFFD.
                        appendUTF8(out, 0xFFFD);
                    }
                } else {
                    flushPending();
                    appendUTF8(out, unit);
                }
                continue;
            }
            flushPending();
            // Up to three octal digits: "\101" is 65, which is "A"; "\777" is 511, which is
            // written as two UTF-8 bytes.
            if (escaped >= '0' && escaped <= '7') {
                char32_t value = static_cast<char32_t>(escaped - '0');
                for (int digits = 1; digits < 3 && !atEnd() && m_text[m_position] >= '0' &&
                                     m_text[m_position] <= '7';
                     ++digits) {
                    value = value * 8 + static_cast<char32_t>(m_text[m_position++] - '0');
                }
                appendUTF8(out, value);
                continue;
            }
            switch (escaped) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'v': out.push_back('\v'); break;
            // A backslash before a newline keeps the newline and counts the line.
            case '\n':
                ++m_line;
                out.push_back('\n');
                break;
            // Any other escaped character stands for itself, as with \" and \\.
            default: out.push_back(escaped); break;
            }
        }
        // The line is reset so the message names the line where the quote opened.
        m_line = openingLine;
        return fail("a quoted text is not closed");
    }

    std::string_view m_text;
    size_t m_position = 0;
    size_t m_line = 1;
    std::string m_failure;
};

// The text of the file as UTF-8: UTF-16 with a byte-order mark is converted, a UTF-8
// byte-order mark dropped.
std::string decodeText(std::string_view bytes)
{
    // A UTF-8 mark is dropped, and the rest is taken as UTF-8.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    bool littleEndian = bytes.starts_with("\xFF\xFE");
    bool bigEndian = bytes.starts_with("\xFE\xFF");
    if (!littleEndian && !bigEndian)
        return std::string(bytes);
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Units start after the two-byte mark, and an odd trailing byte is dropped: FF FE 41 00 gives
    // the unit 0x0041.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<unsigned char>(bytes[i]);
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(littleEndian ? char16_t(second << 8 | first)
                                     : char16_t(first << 8 | second));
    }
    return text::fromUTF16(units);
}

} // namespace

std::optional<Dictionary> StringsFile::parse(std::string_view text, std::optional<Error>* error)
{
    std::string decoded = decodeText(text);
    Parser parser(decoded);
    auto table = parser.parse();
    // The error is filled only when a parse fails and the caller passed somewhere to put it.
    if (!table && error)
        *error = Error::withDescription(kCocoaErrorDomain, kPropertyListReadCorruptError,
                                        "Could not read the string table: " + parser.failure());
    return table;
}

std::optional<Dictionary> StringsFile::contentsOfFile(const std::string& path,
                                                      std::optional<Error>* error)
{
    auto data = FileManager::defaultManager().contentsAtPath(path, error);
    // A read failure returns none, leaving whatever contentsAtPath wrote into the error.
    if (!data)
        return std::nullopt;
    std::string decoded = decodeText(data->view());
    Parser parser(decoded);
    auto table = parser.parse();
    // The path goes into the description and also under the file path key.
    if (!table && error) {
        *error = Error(kCocoaErrorDomain, kPropertyListReadCorruptError,
                       Dictionary{{kLocalizedDescriptionKey, "Could not read the string table \"" +
                                                                 path + "\": " + parser.failure()},
                                  {kFilePathErrorKey, path}});
    }
    return table;
}

} // namespace ns
