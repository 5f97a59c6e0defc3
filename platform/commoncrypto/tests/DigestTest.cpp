/*
 * Checks md5Hex and sha1Hex against known digests of short texts, the empty one included. It also
 * checks that upper-case hex, raw digests and the Data overloads all agree.
 */
#include <gtest/gtest.h>

#include "commoncrypto/Digest.h"

using cc::HexCase;

TEST(Digest, md5_and_sha1_of_known_texts)
{
    struct Case {
        std::string_view text;
        std::string_view md5;
        std::string_view sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cc::md5Hex(c.text), c.md5) << c.text;
        EXPECT_EQ(cc::sha1Hex(c.text), c.sha1) << c.text;
    }
    // A text's digest is that of its UTF-8 bytes.
    EXPECT_EQ(cc::md5Hex("\u6708\u7ecf"), "93a78e688b9a44ec2693581f3446ff02");
}

TEST(Digest, upper_case_hex_and_raw_bytes_agree)
{
    EXPECT_EQ(cc::md5Hex("abc", HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
    cc::MD5Digest raw = cc::md5(ns::Data::fromString("abc"));
    // The first and last raw bytes match the first and last digit pairs of the lower-case hex.
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[15], 0x72);
    EXPECT_EQ(cc::hexString(raw), cc::md5Hex("abc"));
    EXPECT_EQ(cc::sha1Hex(ns::Data::fromString("abc"), HexCase::Upper),
              "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // Leading zeros are kept: 0x00 gives "00" and 0x0f gives "0F".
    EXPECT_EQ(cc::hexString(std::vector<uint8_t>{0x00, 0x0f, 0xa0}, HexCase::Upper), "000FA0");
}
