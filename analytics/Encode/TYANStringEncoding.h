#pragma once

// A table-driven encoder and decoder for the power-of-two bases: each character stands for
// log2(alphabet length) bits, taken from the most significant bit of the first byte on. The seven
// predefined alphabets (Base2, Base16, RFC 4648 Base32 and Base32-hex, Crockford's Base32,
// RFC 4648 Base64 and its URL-safe form) are new objects for each call; a creator may add
// synonyms, ignored characters and padding settings before use. The analytics client reaches it
// through TYANUtils::base64Encode. One thread at a time per object.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Object.h"

class TYANStringEncoding : public ns::Object {
    struct Key {};

public:
    /// What reverse-map entries other than a value mean.
    static constexpr int kUnknownChar = -1;
    static constexpr int kPaddingChar = -2;
    static constexpr int kIgnoreChar = -3;

    /// An encoding of the alphabet: ASCII, a power of two from 2 to 128 characters long, no
    /// character twice; none otherwise.
    static std::shared_ptr<TYANStringEncoding> stringEncodingWithString(std::string_view alphabet);

    static std::shared_ptr<TYANStringEncoding> binaryStringEncoding();
    /// Upper-case digits; lower-case ones decode too.
    static std::shared_ptr<TYANStringEncoding> hexStringEncoding();
    static std::shared_ptr<TYANStringEncoding> rfc4648Base32StringEncoding();
    static std::shared_ptr<TYANStringEncoding> rfc4648Base32HexStringEncoding();
    /// No padding; "o" and "O" decode as 0, "i", "I", "l" and "L" as 1, lower case as upper.
    static std::shared_ptr<TYANStringEncoding> crockfordBase32StringEncoding();
    static std::shared_ptr<TYANStringEncoding> rfc4648Base64StringEncoding();
    static std::shared_ptr<TYANStringEncoding> rfc4648Base64WebsafeStringEncoding();

    TYANStringEncoding(Key, std::string alphabet);

    /// The data as text: ceil(8 × length / bits per character) characters, padded to the
    /// padding unit when padding is on.
    std::string encode(const ns::Data& data) const;
    /// The text's UTF-8 bytes, encoded.
    std::string encodeString(std::string_view text) const;
    /// The bytes the text stands for; none for a text that is not ASCII, holds a character
    /// outside the alphabet, an alphabet character after padding, or leftover bits that are not
    /// zero.
    std::optional<ns::Data> decode(std::string_view text) const;
    /// The decoded bytes as UTF-8 text; none when they are not valid UTF-8.
    std::optional<std::string> stringByDecoding(std::string_view text) const;

    /// Each character that is not yet mapped decodes as the last mapped character before it:
    /// "AaBb" maps "a" like "A" and "b" like "B".
    void addDecodeSynonyms(std::string_view synonyms);
    /// Decoding skips these characters; one that is already mapped is reported to the assertion
    /// handler ("Character already mapped").
    void ignoreCharacters(std::string_view characters);
    bool doPad() const { return m_doPad; }
    void setDoPad(bool doPad) { m_doPad = doPad; }
    /// The padding character, which decoding then takes as the start of the padding.
    void setPaddingChar(char paddingChar);

    /// "<Base%d StringEncoder: %@>" with the base and the alphabet's data.
    std::string description() const override;
    std::string className() const override { return "TYANStringEncoding"; }

private:
    static std::shared_ptr<TYANStringEncoding> predefined(std::string_view alphabet, bool padded);

    std::string m_charMap;
    std::array<int, 128> m_reverseCharMap{};
    int m_shift = 0;
    int m_mask = 0;
    bool m_doPad = false;
    char m_paddingChar = '=';
    int m_padLen = 0;
};
