#include <gtest/gtest.h>

#include "foundation/Base64.h"

namespace base64 = ns::base64;
using base64::Padding;
using base64::UnknownCharacters;

TEST(Base64, encodes_with_and_without_padding_and_decodes_both)
{
    struct Case {
        std::string_view bytes;
        std::string_view padded;
        std::string_view unpadded;
    } cases[] = {
        {"", "", ""},
        {"a", "YQ==", "YQ"},
        {"ab", "YWI=", "YWI"},
        {"abc", "YWJj", "YWJj"},
        {"abcd", "YWJjZA==", "YWJjZA"},
        {"user:p\xc3\xa4ss", "dXNlcjpww6Rzcw==", "dXNlcjpww6Rzcw"},
        {std::string_view("\xfb\xff\x00", 3), "+/8A", "+/8A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64::encode(c.bytes), c.padded) << c.padded;
        EXPECT_EQ(base64::encode(c.bytes, Padding::Without), c.unpadded) << c.padded;
        for (std::string_view encoded : {c.padded, c.unpadded}) {
            auto decoded = base64::decode(encoded);
            ASSERT_TRUE(decoded.has_value()) << encoded;
            EXPECT_EQ(decoded->view(), c.bytes) << encoded;
        }
    }
}

TEST(Base64, every_byte_value_round_trips)
{
    ns::Data bytes;
    for (int value = 0; value < 256; ++value) {
        auto byte = static_cast<uint8_t>(value);
        bytes.append(&byte, 1);
    }
    for (size_t length : {254u, 255u, 256u}) {
        ns::Data part = bytes.subdata(0, length);
        EXPECT_EQ(base64::decode(base64::encode(part)), part) << length;
        EXPECT_EQ(base64::decode(base64::encode(part, Padding::Without)), part) << length;
    }
}

TEST(Base64, malformed_text_is_refused)
{
    for (std::string_view bad : {"Y", "YQ=", "YQ===", "=", "Y===", "YWJj=", "YQ==YQ==", "YW=j",
                                 "YW*j", "YWJj\n", "YW Jj", "YWJ\xc3\xa9"}) {
        EXPECT_EQ(base64::decode(bad), std::nullopt) << bad;
    }
}

TEST(Base64, unknown_characters_are_skipped_only_when_asked)
{
    auto decoded = base64::decode("YW\r\nJj ZA==\n", UnknownCharacters::Skip);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->view(), "abcd");
    EXPECT_EQ(base64::decode("YW*Jj", UnknownCharacters::Skip)->view(), "abc");
    // Skipping never repairs a broken structure.
    EXPECT_EQ(base64::decode("YQ== YQ==", UnknownCharacters::Skip), std::nullopt);
}
