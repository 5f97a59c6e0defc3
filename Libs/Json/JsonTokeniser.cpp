#include "Libs/Json/JsonTokeniser.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "foundation/Decimal.h"

namespace {

// The class-wide set of decimal digits: ASCII 0 to 9 only.
constexpr std::array<bool, 256> kDecimalDigits = [] {
    std::array<bool, 256> digits{};
    for (int ch = '0'; ch <= '9'; ++ch)
        digits[static_cast<size_t>(ch)] = true;
    return digits;
}();

bool isDigit(uint8_t ch)
{
    return kDecimalDigits[ch];
}

// The eight bytes at `bytes` as a word whose lowest byte is the first one.
uint64_t loadLittleEndian(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The number of leading bytes of `word` that are ASCII digits. Exact: digit bytes neither borrow
// nor carry into the byte after them, so the first other byte is flagged correctly.
unsigned leadingDigitCount(uint64_t word)
{
    uint64_t others =
        ((word + 0x4646464646464646ULL) | (word - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
    return others == 0 ? 8u : static_cast<unsigned>(std::countr_zero(others)) / 8;
}

// The value of a word of eight ASCII digits, the first digit in the lowest byte.
uint64_t eightDigitsValue(uint64_t word)
{
    // Pairs, then fours, then all eight digits combined in a few multiplications.
    word -= 0x3030303030303030ULL;
    word = word * 10 + (word >> 8);
    word = (((word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
            (((word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
           32;
    return word & 0xFFFFFFFFULL;
}

// Adds a run of digits to the mantissa (wrapping past 19 digits, where the text is read instead)
// and answers how many there were. Stops at the first other byte or at `end`. Numbers carry runs
// of digits (coordinates, identifiers), so they are read up to eight at a time.
size_t readDigits(const uint8_t*& cursor, const uint8_t* end, uint64_t& mantissa)
{
    static constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};
    const uint8_t* start = cursor;
    while (end - cursor >= 8) {
        uint64_t word = loadLittleEndian(cursor);
        unsigned count = leadingDigitCount(word);
        if (count == 8) {
            mantissa = mantissa * 100000000ULL + eightDigitsValue(word);
            cursor += 8;
            continue;
        }
        if (count > 0) {
            // The run's digits behind leading zeros make an eight-digit word of the same value.
            unsigned padding = 8 * (8 - count);
            uint64_t zeros = 0x3030303030303030ULL & ((1ULL << padding) - 1);
            mantissa = mantissa * kPowersOfTen[count] + eightDigitsValue((word << padding) | zeros);
            cursor += count;
        }
        return static_cast<size_t>(cursor - start);
    }
    while (cursor < end && isDigit(*cursor)) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(*cursor - '0');
        ++cursor;
    }
    return static_cast<size_t>(cursor - start);
}

// A mantissa of up to 19 digits always fits 64 bits unsigned; beyond that the text is read.
constexpr uint64_t kMaxIntegerDigits = 19;
// 39 digits no longer fit the decimal type's 38.
constexpr uint64_t kMaxDigits = 38;
constexpr int64_t kMinExponent = -128;
constexpr int64_t kMaxExponent = 127;
// A written exponent stops growing here: anything this large is out of range whatever the
// fraction, and stopping keeps a long run of digits from wrapping back into range.
constexpr int64_t kExponentCeiling = std::numeric_limits<int16_t>::max();

void appendUTF8(std::string& into, uint32_t character)
{
    if (character < 0x80) {
        into += static_cast<char>(character);
    } else if (character < 0x800) {
        into += static_cast<char>(0xC0 | (character >> 6));
        into += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        into += static_cast<char>(0xE0 | (character >> 12));
        into += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        into += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        into += static_cast<char>(0xF0 | (character >> 18));
        into += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        into += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        into += static_cast<char>(0x80 | (character & 0x3F));
    }
}

int hexValue(uint8_t ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Makes the number in place: assigning a fresh value would build it and then move it across.
template <typename Number> void setNumber(ns::Value& token, Number number)
{
    std::destroy_at(&token);
    std::construct_at(&token, number);
}

std::string illegalStartMessage(uint8_t ch)
{
    // The byte is shown as a character; bytes past ASCII are shown as their Latin-1 character so
    // the message stays valid UTF-8.
    std::string message = "Illegal start of token [";
    appendUTF8(message, ch);
    message += ']';
    return message;
}

std::string controlCharacterMessage(uint8_t ch)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string message = "Unescaped control character [0x";
    message += kHex[ch >> 4];
    message += kHex[ch & 0xF];
    message += ']';
    return message;
}

} // namespace

JsonToken JsonTokeniser::getToken(JsonTokenValue& value)
{
    m_stream.skipWhitespace();
    uint8_t ch;
    if (!m_stream.getUnichar(ch))
        return JsonToken::Eof;

    const size_t tokenStart = m_stream.index();
    JsonToken token;
    switch (ch) {
    case '[': token = JsonToken::ArrayStart; break;
    case ']': token = JsonToken::ArrayEnd; break;
    case '{': token = JsonToken::ObjectStart; break;
    case '}': token = JsonToken::ObjectEnd; break;
    case ',': token = JsonToken::Separator; break;
    case ':': token = JsonToken::KeyValueSeparator; break;
    case '"': token = getStringToken(value.string, value.text); break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': token = getNumberToken(value.number); break;
    case 't': token = match("true", 4, JsonToken::True); break;
    case 'f': token = match("false", 5, JsonToken::False); break;
    case 'n': token = match("null", 4, JsonToken::Null); break;
    case '+': m_error = "Leading + is illegal in number"; return JsonToken::Error;
    default: m_error = illegalStartMessage(ch); return JsonToken::Error;
    }
    switch (token) {
    case JsonToken::ArrayStart:
    case JsonToken::ArrayEnd:
    case JsonToken::ObjectStart:
    case JsonToken::ObjectEnd:
    case JsonToken::Separator:
    case JsonToken::KeyValueSeparator: m_stream.skip(); break;
    case JsonToken::Eof: m_stream.setIndex(tokenStart); break;
    default: break;
    }
    return token;
}

JsonToken JsonTokeniser::match(const char* literal, size_t length, JsonToken retval)
{
    if (!m_stream.haveRemainingCharacters(length))
        return JsonToken::Eof;
    if (m_stream.skipCharacters(literal, length))
        return retval;
    m_error = std::string("Expected '") + literal + "' after initial '" + literal[0] + "'";
    return JsonToken::Error;
}

int JsonTokeniser::decodeHexQuad()
{
    if (!m_stream.haveRemainingCharacters(4))
        return -1;
    const uint8_t* bytes = m_stream.bytes() + m_stream.index();
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = hexValue(bytes[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

JsonToken JsonTokeniser::decodeEscape(uint8_t ch, std::string& into)
{
    switch (ch) {
    case '"':
    case '\\':
    case '/': into += static_cast<char>(ch); return JsonToken::String;
    case 'b': into += '\b'; return JsonToken::String;
    case 'f': into += '\f'; return JsonToken::String;
    case 'n': into += '\n'; return JsonToken::String;
    case 'r': into += '\r'; return JsonToken::String;
    case 't': into += '\t'; return JsonToken::String;
    case 'u': break;
    default: m_error = "Illegal escape character"; return JsonToken::Error;
    }

    // On the u: it and four hexadecimal digits must be there.
    if (!m_stream.haveRemainingCharacters(5))
        return JsonToken::Eof;
    m_stream.skip();
    int high = decodeHexQuad();
    if (high < 0) {
        m_error = "Invalid hex quad";
        return JsonToken::Error;
    }
    m_stream.setIndex(m_stream.index() + 3); // on the quad's last digit

    if (high >= 0xDC00 && high <= 0xDFFF) {
        m_error = "Invalid high character in surrogate pair";
        return JsonToken::Error;
    }
    if (high < 0xD800 || high > 0xDBFF) {
        appendUTF8(into, static_cast<uint32_t>(high));
        return JsonToken::String;
    }

    // A high surrogate: the six bytes of the low one's escape must follow.
    m_stream.skip();
    if (!m_stream.haveRemainingCharacters(6))
        return JsonToken::Eof;
    if (!m_stream.skipCharacters("\\u", 2)) {
        m_error = "Missing low character in surrogate pair";
        return JsonToken::Error;
    }
    int low = decodeHexQuad();
    if (low < 0) {
        m_error = "Missing low character in surrogate pair";
        return JsonToken::Error;
    }
    if (low < 0xDC00 || low > 0xDFFF) {
        m_error = "Invalid low character in surrogate pair";
        return JsonToken::Error;
    }
    m_stream.setIndex(m_stream.index() + 3);
    uint32_t character = 0x10000 + (static_cast<uint32_t>(high) - 0xD800) * 0x400 +
                         (static_cast<uint32_t>(low) - 0xDC00);
    appendUTF8(into, character);
    return JsonToken::String;
}

JsonToken JsonTokeniser::getStringToken(std::string& token)
{
    std::string_view text;
    JsonToken result = getStringToken(token, text);
    if (result == JsonToken::String && text.data() != token.data())
        token.assign(text);
    return result;
}

JsonToken JsonTokeniser::getStringToken(std::string& token, std::string_view& text)
{
    m_stream.skip(); // the opening quote
    bool escaped = false;
    for (;;) {
        std::string_view fragment;
        bool validUTF8;
        if (!m_stream.getStringFragment(fragment, validUTF8))
            return JsonToken::Eof;
        if (!validUTF8) {
            m_error = "Broken Unicode encoding";
            return JsonToken::Error;
        }
        // The fragment stopped on a quote, a control byte or a backslash.
        uint8_t ch = m_stream.bytes()[m_stream.index()];
        if (ch == '"') {
            if (escaped) {
                token.append(fragment);
                text = token;
            } else {
                text = fragment;
            }
            m_stream.skip();
            return JsonToken::String;
        }
        if (ch < 0x20) {
            m_error = controlCharacterMessage(ch);
            return JsonToken::Error;
        }
        // A backslash.
        if (escaped)
            token.append(fragment);
        else
            token.assign(fragment);
        escaped = true;
        if (!m_stream.getNextUnichar(ch))
            return JsonToken::Eof;
        JsonToken result = decodeEscape(ch, token);
        if (result != JsonToken::String)
            return result;
        m_stream.skip(); // past the escape's last character
    }
}

JsonToken JsonTokeniser::getNumberToken(ns::Value& token)
{
    const uint8_t* bytes = m_stream.bytes();
    const size_t length = m_stream.length();
    const size_t numberStart = m_stream.index();
    size_t index = numberStart;

    bool negative = false;
    if (bytes[index] == '-') {
        negative = true;
        if (++index >= length)
            return JsonToken::Eof;
    }

    const uint8_t* const end = bytes + length;
    const uint8_t* cursor = bytes + index;
    uint64_t mantissa = 0; // wraps past 19 digits, where the text is read instead
    uint64_t digitCount = 0;
    if (*cursor == '0') {
        digitCount = 1;
        if (++cursor == end)
            return JsonToken::Eof;
        if (isDigit(*cursor)) {
            m_error = "Leading zero is illegal in number";
            return JsonToken::Error;
        }
    } else {
        digitCount = readDigits(cursor, end, mantissa);
        if (cursor == end)
            return JsonToken::Eof;
    }

    int64_t exponent = 0;
    bool hasFraction = false;
    bool hasExponent = false;
    if (*cursor == '.') {
        hasFraction = true;
        if (++cursor == end)
            return JsonToken::Eof;
        size_t fractionDigits = readDigits(cursor, end, mantissa);
        if (cursor == end)
            return JsonToken::Eof;
        if (fractionDigits == 0) {
            m_error = "No digits after decimal point";
            return JsonToken::Error;
        }
        digitCount += fractionDigits;
        exponent -= static_cast<int64_t>(fractionDigits);
    }

    if (*cursor == 'e' || *cursor == 'E') {
        hasExponent = true;
        if (++cursor == end)
            return JsonToken::Eof;
        bool exponentNegative = false;
        if (*cursor == '+' || *cursor == '-') {
            exponentNegative = *cursor == '-';
            if (++cursor == end)
                return JsonToken::Eof;
        }
        const uint8_t* exponentStart = cursor;
        int64_t written = 0;
        while (isDigit(*cursor)) {
            written = written * 10 + (*cursor - '0');
            if (written > kExponentCeiling)
                written = kExponentCeiling;
            if (++cursor == end)
                return JsonToken::Eof;
        }
        if (cursor == exponentStart) {
            m_error = "No digits in exponent";
            return JsonToken::Error;
        }
        exponent += exponentNegative ? -written : written;
    }
    index = static_cast<size_t>(cursor - bytes);

    if (digitCount == 0) {
        m_error = "No digits after initial minus";
        return JsonToken::Error;
    }
    if (digitCount > kMaxDigits) {
        m_error = "Precision is too high";
        return JsonToken::Error;
    }
    if (exponent < kMinExponent || exponent > kMaxExponent) {
        m_error = "Exponent out of range";
        return JsonToken::Error;
    }
    m_stream.setIndex(index);

    if (digitCount > kMaxIntegerDigits) {
        std::string text = m_stream.stringWithRange(numberStart, index - numberStart);
        setNumber(token, ns::Decimal::parse(text).value_or(ns::Decimal::notANumber()));
    } else if (!hasFraction && !hasExponent) {
        // Nineteen digits may still exceed the signed range; such an integer is kept exactly as
        // a decimal rather than wrapped.
        constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        if (mantissa <= kInt64Max)
            setNumber(token,
                      negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa));
        else if (negative && mantissa == kInt64Max + 1)
            setNumber(token, std::numeric_limits<int64_t>::min());
        else
            setNumber(token, ns::Decimal::fromMantissa(mantissa, 0, negative));
    } else if (mantissa != 0) {
        setNumber(token, ns::Decimal::fromMantissa(mantissa, static_cast<int>(exponent), negative));
    } else {
        // A zero written with a fraction or an exponent keeps the sign that was written.
        setNumber(token, negative ? -0.0f : 0.0f);
    }
    return JsonToken::Number;
}
