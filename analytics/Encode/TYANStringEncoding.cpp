/*
 * Converts bytes to text and back by slicing the bit stream into fixed-width groups, each group an
 * index into an alphabet whose length is a power of two. The factory validates the alphabet, and
 * the constructor derives everything else from its length: the reverse lookup table, the bits per
 * character, their mask and the padding unit. Encoding and decoding only read that state. The
 * synonym, ignore and padding setters edit the reverse table, so they must run before decoding
 * relies on them.
 */
#include "analytics/Encode/TYANStringEncoding.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "foundation/Format.h"
#include "foundation/Text.h"
#include "foundation/Value.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Id.h"
#include "runtime/Selector.h"

namespace {

constexpr std::string_view kBinaryAlphabet = "01";
constexpr std::string_view kHexAlphabet = "0123456789ABCDEF";
constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase32HexAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr std::string_view kCrockfordAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64WebsafeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::string_view kHexSynonyms = "AaBbCcDdEeFf";
constexpr std::string_view kCrockfordSynonyms =
    "0oO1iIlLAaBbCcDdEeFfGgHhJjKkMmNnPpQqRrSsTtVvWwXxYyZz";

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 128; });
}

size_t indexOf(char c)
{
    return static_cast<unsigned char>(c);
}

} // namespace

TYANStringEncoding::TYANStringEncoding(Key, std::string alphabet) : m_charMap(std::move(alphabet))
{
    // Every ASCII byte starts unknown, then each alphabet character maps to its position; the
    // negative markers never collide with a position.
    m_reverseCharMap.fill(kUnknownChar);
    for (size_t value = 0; value < m_charMap.size(); ++value)
        m_reverseCharMap[indexOf(m_charMap[value])] = static_cast<int>(value);
    // For a power-of-two length the trailing zero count is the bits per character: 64 gives 6 bits
    // and mask 63, and a padding unit of lcm(6, 8) / 6 = 4 characters; Base32 gives 5 bits and 8
    // characters, hex 4 bits and 2.
    m_shift = std::countr_zero(m_charMap.size());
    m_mask = (1 << m_shift) - 1;
    m_padLen = std::lcm(m_shift, 8) / m_shift;
}

std::shared_ptr<TYANStringEncoding>
TYANStringEncoding::stringEncodingWithString(std::string_view alphabet)
{
    // The ASCII check comes first so that every character can index the 128-entry seen table
    // below.
    if (!isASCII(alphabet))
        return nullptr;
    size_t length = alphabet.size();
    if (length < 2 || length > 128 || !std::has_single_bit(length))
        return nullptr;
    std::array<bool, 128> seen{};
    for (char c : alphabet) {
        if (seen[indexOf(c)])
            return nullptr;
        seen[indexOf(c)] = true;
    }
    return std::make_shared<TYANStringEncoding>(Key{}, std::string(alphabet));
}

std::shared_ptr<TYANStringEncoding> TYANStringEncoding::predefined(std::string_view alphabet,
                                                                   bool padded)
{
    auto encoding = stringEncodingWithString(alphabet);
    // Each built-in alphabet passes the checks above, so the result is used without testing for
    // null.
    encoding->setDoPad(padded);
    if (padded)
        encoding->setPaddingChar('=');
    return encoding;
}

std::shared_ptr<TYANStringEncoding> TYANStringEncoding::binaryStringEncoding()
{
    return predefined(kBinaryAlphabet, false);
}

std::shared_ptr<TYANStringEncoding> TYANStringEncoding::hexStringEncoding()
{
    auto encoding = predefined(kHexAlphabet, false);
    encoding->addDecodeSynonyms(kHexSynonyms);
    return encoding;
}

std::shared_ptr<TYANStringEncoding> TYANStringEncoding::rfc4648Base32StringEncoding()
{
    return predefined(kBase32Alphabet, true);
}

std::shared_ptr<TYANStringEncoding> TYANStringEncoding::rfc4648Base32HexStringEncoding()
{
    return predefined(kBase32HexAlphabet, true);
}

std::shared_ptr<TYANStringEncoding> TYANStringEncoding::crockfordBase32StringEncoding()
{
    auto encoding = predefined(kCrockfordAlphabet, false);
    encoding->addDecodeSynonyms(kCrockfordSynonyms);
    return encoding;
}

std::shared_ptr<TYANStringEncoding> TYANStringEncoding::rfc4648Base64StringEncoding()
{
    return predefined(kBase64Alphabet, true);
}

std::shared_ptr<TYANStringEncoding> TYANStringEncoding::rfc4648Base64WebsafeStringEncoding()
{
    return predefined(kBase64WebsafeAlphabet, true);
}

std::string TYANStringEncoding::encode(const ns::Data& data) const
{
    if (data.empty())
        return "";
    size_t bits = data.length() * 8;
    // Example with Base64 and the single byte 0xFF: 8 bits need ceil(8 / 6) = 2 characters, padded
    // to 4.
    size_t length = (bits + static_cast<size_t>(m_shift) - 1) / static_cast<size_t>(m_shift);
    if (m_doPad) {
        size_t unit = static_cast<size_t>(m_padLen);
        length = (length + unit - 1) / unit * unit;
    }
    std::string text;
    text.reserve(length);

    unsigned buffer = 0;
    int bitsLeft = 0;
    for (uint8_t byte : data.vector()) {
        buffer = (buffer << 8) | byte;
        bitsLeft += 8;
        while (bitsLeft >= m_shift) {
            bitsLeft -= m_shift;
            text += m_charMap[(buffer >> bitsLeft) & static_cast<unsigned>(m_mask)];
        }
        // Only the bits not yet emitted stay in the buffer, so it never holds more than shift + 7
        // bits.
        buffer &= (1u << bitsLeft) - 1;
    }
    // The last group is filled with zero bits on the right.
    if (bitsLeft > 0)
        text += m_charMap[(buffer << (m_shift - bitsLeft)) & static_cast<unsigned>(m_mask)];
    // Continuing the 0xFF example: 63 gives '/', the two leftover one bits shifted left by four
    // give 48, 'w', and padding yields "/w==".
    while (text.size() < length)
        text += m_paddingChar;
    return text;
}

std::string TYANStringEncoding::encodeString(std::string_view text) const
{
    return encode(ns::Data::fromString(text));
}

std::optional<ns::Data> TYANStringEncoding::decode(std::string_view text) const
{
    if (!isASCII(text))
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(m_shift) * text.size() / 8);
    unsigned buffer = 0;
    int bitsLeft = 0;
    bool padding = false;
    for (char c : text) {
        // Indexing stays in range because non-ASCII text was refused above; the negative markers
        // decide what each character does.
        int value = m_reverseCharMap[indexOf(c)];
        if (value == kIgnoreChar)
            continue;
        if (value == kUnknownChar)
            return std::nullopt;
        // After the first padding character only more padding or ignored characters may follow.
        if (value == kPaddingChar) {
            padding = true;
            continue;
        }
        if (padding)
            return std::nullopt;
        buffer = (buffer << m_shift) | static_cast<unsigned>(value);
        bitsLeft += m_shift;
        // At most one byte can complete per character, since a character adds at most 7 bits; bits
        // past the byte are kept.
        if (bitsLeft >= 8) {
            bitsLeft -= 8;
            bytes.push_back(static_cast<uint8_t>(buffer >> bitsLeft));
            buffer &= (1u << bitsLeft) - 1;
        }
    }
    // Leftover bits must be zero; their count is not checked. Decoding "/w==" leaves 4 zero bits
    // after the byte 0xFF and succeeds, while "/x==" leaves 0001 and fails.
    if (buffer != 0)
        return std::nullopt;
    return ns::Data(std::move(bytes));
}

std::optional<std::string> TYANStringEncoding::stringByDecoding(std::string_view text) const
{
    auto data = decode(text);
    if (!data || !ns::text::isValidUTF8(data->view()))
        return std::nullopt;
    return data->toString();
}

void TYANStringEncoding::addDecodeSynonyms(std::string_view synonyms)
{
    // current starts unknown, so synonyms before the first mapped character stay unknown; a
    // character already mapped is never overwritten and becomes the new target.
    int current = kUnknownChar;
    for (char c : synonyms) {
        if (static_cast<unsigned char>(c) >= 128)
            continue;
        int& entry = m_reverseCharMap[indexOf(c)];
        if (entry == kUnknownChar)
            entry = current;
        else
            current = entry;
    }
}

void TYANStringEncoding::ignoreCharacters(std::string_view characters)
{
    for (char c : characters) {
        if (static_cast<unsigned char>(c) >= 128)
            continue;
        int& entry = m_reverseCharMap[indexOf(c)];
        if (entry != kUnknownChar) {
            rt::assertionFailure(rt::Selector("ignoreCharacters:"), rt::idOf(*this), __FILE__,
                                 __LINE__, "Character already mapped");
            continue;
        }
        entry = kIgnoreChar;
    }
}

void TYANStringEncoding::setPaddingChar(char paddingChar)
{
    m_paddingChar = paddingChar;
    // A non-ASCII padding character gets no reverse entry; decode refuses any non-ASCII text
    // anyway.
    if (static_cast<unsigned char>(paddingChar) < 128)
        m_reverseCharMap[indexOf(paddingChar)] = kPaddingChar;
}

std::string TYANStringEncoding::description() const
{
    // 1 << m_shift recovers the alphabet length, so the Base64 alphabet prints as Base64.
    return ns::format("<Base%d StringEncoder: %@>", 1 << m_shift,
                      ns::Value(ns::Data::fromString(m_charMap)));
}
