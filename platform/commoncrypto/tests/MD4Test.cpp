/*
 * Checks md4 against the test suite of MD4's definition through the text overload. It then checks
 * that the span overload gives the same result for the same bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "commoncrypto/Digest.h"
#include "commoncrypto/MD4.h"

TEST(MD4, gives_the_test_suite_of_its_definition)
{
    struct Case {
        std::string_view text;
        std::string_view digest;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& each : cases) {
        auto digest = cc::md4(each.text);
        // Stops at the first missing result, because md4 gives none when the legacy provider
        // cannot be loaded.
        ASSERT_TRUE(digest) << "the crypto library offers no MD4";
        EXPECT_EQ(cc::hexString(*digest), each.digest) << each.text;
    }
    const uint8_t bytes[] = {'a', 'b', 'c'};
    // Compares the optionals, so both must hold equal digests, or both be empty.
    EXPECT_EQ(cc::md4(std::span<const uint8_t>(bytes)), cc::md4("abc"));
}
