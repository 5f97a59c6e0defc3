// The power-of-two encodings: the RFC 4648 vectors in every alphabet, decoding's refusals and
// synonyms, and which alphabets make an encoding at all.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "analytics/Encode/TYANStringEncoding.h"
#include "foundation/Exception.h"

namespace {

using EncodingMaker = std::shared_ptr<TYANStringEncoding> (*)();

// One vector: a label for the trace, the encoding's factory, the raw input bytes and the expected
// encoded text.
struct Vector {
    const char* name;
    EncodingMaker make;
    const char* input;
    const char* encoded;
};

// RFC 4648's test vectors (section 10) and a few of the other alphabets.
const Vector kVectors[] = {
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "", ""},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "f", "Zg=="},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "fo", "Zm8="},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "foo", "Zm9v"},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "foob", "Zm9vYg=="},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "fooba", "Zm9vYmE="},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "foobar", "Zm9vYmFy"},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "a", "YQ=="},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "ab", "YWI="},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "abc", "YWJj"},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "abcd", "YWJjZA=="},
    {"base64", TYANStringEncoding::rfc4648Base64StringEncoding, "\xfb\xff", "+/8="},
    {"base64url", TYANStringEncoding::rfc4648Base64WebsafeStringEncoding, "\xfb\xff", "-_8="},
    {"base32", TYANStringEncoding::rfc4648Base32StringEncoding, "f", "MY======"},
    {"base32", TYANStringEncoding::rfc4648Base32StringEncoding, "fo", "MZXQ===="},
    {"base32", TYANStringEncoding::rfc4648Base32StringEncoding, "foo", "MZXW6==="},
    {"base32", TYANStringEncoding::rfc4648Base32StringEncoding, "foob", "MZXW6YQ="},
    {"base32", TYANStringEncoding::rfc4648Base32StringEncoding, "fooba", "MZXW6YTB"},
    {"base32", TYANStringEncoding::rfc4648Base32StringEncoding, "foobar", "MZXW6YTBOI======"},
    {"base32hex", TYANStringEncoding::rfc4648Base32HexStringEncoding, "f", "CO======"},
    {"base32hex", TYANStringEncoding::rfc4648Base32HexStringEncoding, "foobar", "CPNMUOJ1E8======"},
    {"crockford", TYANStringEncoding::crockfordBase32StringEncoding, "foobar", "CSQPYRK1E8"},
    {"hex", TYANStringEncoding::hexStringEncoding, "\x01\xab\xff", "01ABFF"},
    {"binary", TYANStringEncoding::binaryStringEncoding, "\x81", "10000001"},
};

// Each vector must encode to its text and decode back to its input.
TEST(TYANStringEncoding, encodes_and_decodes_the_standard_vectors)
{
    for (const Vector& vector : kVectors) {
        SCOPED_TRACE(std::string(vector.name) + " " + vector.encoded);
        auto encoding = vector.make();
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding->encodeString(vector.input), vector.encoded);
        auto decoded = encoding->decode(vector.encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->toString(), vector.input);
    }
    // 8 bits fill two 5-bit characters, 10 bits with the last 2 zero, and padding brings the
    // length up to 8 characters.
    EXPECT_EQ(TYANStringEncoding::rfc4648Base32StringEncoding()->encodeString("\x01"), "AE======")
        << "one byte: 2 characters and 6 padding characters";
}

// Decoding refuses: text after padding, characters outside the alphabet (including non-ASCII), and
// non-zero leftover bits. For "ab" (0x61 0x62), 16 bits span three characters holding 18 bits, so
// the last 2 bits must be zero. 'I' (8, 001000) passes and 'J' (9, 001001) fails. Missing padding
// is accepted. Hex reads either case, RFC base32 refuses lowercase, and Crockford accepts it.
TEST(TYANStringEncoding, decoding_refuses_what_no_encoder_writes)
{
    struct Case {
        EncodingMaker make;
        const char* text;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {TYANStringEncoding::rfc4648Base64StringEncoding, "YQ==YQ==", std::nullopt},
        {TYANStringEncoding::rfc4648Base64StringEncoding, "YQ=a", std::nullopt},
        // Two bytes whose last group carries bits that are not zero.
        {TYANStringEncoding::rfc4648Base64StringEncoding, "YWJ=", std::nullopt},
        {TYANStringEncoding::rfc4648Base64StringEncoding, "YWI=", "ab"},
        {TYANStringEncoding::rfc4648Base64StringEncoding, "Y*I=", std::nullopt},
        {TYANStringEncoding::rfc4648Base64StringEncoding, "YW\xC3\xA9I=", std::nullopt},
        {TYANStringEncoding::rfc4648Base64StringEncoding, "YWI", "ab"},
        {TYANStringEncoding::hexStringEncoding, "01abFf", "\x01\xab\xff"},
        {TYANStringEncoding::hexStringEncoding, "0g", std::nullopt},
        {TYANStringEncoding::rfc4648Base32StringEncoding, "my======", std::nullopt},
        {TYANStringEncoding::crockfordBase32StringEncoding, "csqpyrk1e8", "foobar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = c.make()->decode(c.text);
        // Presence must match first; content is compared only when both sides have a value.
        EXPECT_EQ(decoded.has_value(), c.decoded.has_value());
        if (decoded && c.decoded) {
            EXPECT_EQ(decoded->toString(), *c.decoded);
        }
    }
}

// Crockford reads o and O as 0, and i, I, l and L as 1; U is refused.
TEST(TYANStringEncoding, crockford_reads_its_look_alike_letters)
{
    auto crockford = TYANStringEncoding::crockfordBase32StringEncoding();
    // "0" and "1" stand for values 0 and 1; eight of them make five bytes.
    auto reference = crockford->decode("00000001");
    ASSERT_TRUE(reference);
    for (const char* text : {"oOoOoOoi", "0000000I", "0000000l", "OOOOOOOL"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(crockford->decode(text), reference);
    }
    EXPECT_FALSE(crockford->decode("0000000U")) << "U is not in the alphabet";
}

// An alphabet must be ASCII, without repeats, and have a power-of-two size of at least 2. The
// 256-byte alphabet fails because its upper half is not ASCII.
TEST(TYANStringEncoding, alphabets_are_ascii_powers_of_two_without_repeats)
{
    EXPECT_FALSE(TYANStringEncoding::stringEncodingWithString("abc"));
    EXPECT_FALSE(TYANStringEncoding::stringEncodingWithString("a"));
    EXPECT_FALSE(TYANStringEncoding::stringEncodingWithString("abca"));
    EXPECT_FALSE(TYANStringEncoding::stringEncodingWithString("a\xC3\xA9"));
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<char>(i);
    EXPECT_FALSE(TYANStringEncoding::stringEncodingWithString(all));
    std::string ascii = all.substr(0, 128);
    auto base128 = TYANStringEncoding::stringEncodingWithString(ascii);
    ASSERT_TRUE(base128);
    // Base128 uses 7 bits per character. 0xff gives 1111111, which is 0x7f, then the last bit
    // padded with zeros gives 1000000, which is 0x40.
    EXPECT_EQ(base128->encodeString("\xff"), std::string("\x7f\x40"));
    EXPECT_EQ(base128->decode(std::string("\x7f\x40")), ns::Data::fromString("\xff"));

    // Base4 uses 2 bits per character. 0x1b is 00 01 10 11, which gives A C G T. The description
    // shows the size and the alphabet bytes in hex.
    auto base4 = TYANStringEncoding::stringEncodingWithString("ACGT");
    ASSERT_TRUE(base4);
    EXPECT_EQ(base4->encodeString("\x1b"), "ACGT");
    EXPECT_EQ(base4->description(), "<Base4 StringEncoder: <41434754>>");
}

TEST(TYANStringEncoding, padding_and_ignored_characters_are_the_creators_to_set)
{
    auto encoding = TYANStringEncoding::rfc4648Base64StringEncoding();
    // Without padding, one byte gives just two characters.
    encoding->setDoPad(false);
    EXPECT_EQ(encoding->encodeString("a"), "YQ");
    encoding->setDoPad(true);
    encoding->setPaddingChar('.');
    EXPECT_EQ(encoding->encodeString("a"), "YQ..");
    // Decoding accepts the custom padding character.
    EXPECT_EQ(encoding->stringByDecoding("YQ.."), "a");

    // Listed characters are skipped while decoding.
    encoding->ignoreCharacters(" \n");
    EXPECT_EQ(encoding->stringByDecoding("Y W\nI ."), "ab");
    // stringByDecoding returns nothing when the decoded bytes, here 0xff, are not UTF-8.
    EXPECT_FALSE(encoding->stringByDecoding("/w..")) << "0xff is no UTF-8 text";
    // A character of the alphabet cannot be ignored: that is the caller's mistake.
    EXPECT_THROW(encoding->ignoreCharacters("A"), ns::Exception);
}

} // namespace
