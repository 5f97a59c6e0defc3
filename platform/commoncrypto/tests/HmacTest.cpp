/*
 * Checks hmacMD5 against published HMAC-MD5 test cases. These include a key longer than the
 * 64-byte MD5 block and an empty key over an empty message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commoncrypto/Hmac.h"

namespace {

// Copies the text's characters as bytes, with no terminator.
std::vector<uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

} // namespace

TEST(Hmac, md5_gives_the_published_test_cases)
{
    struct Case {
        std::vector<uint8_t> key;
        std::vector<uint8_t> data;
        std::string_view mac;
    } cases[] = {
        {std::vector<uint8_t>(16, 0x0b), bytes("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {bytes("Jefe"), bytes("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
        {std::vector<uint8_t>(16, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "56be34521d144c88dbb8c733f0e8b3f6"},
        // A key longer than the block is hashed first.
        {std::vector<uint8_t>(80, 0xaa),
         bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        // An empty key (an empty password's) is a key too.
        {{}, {}, "74e6f7298a9c2d168935f58c001bad88"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(cc::hexString(cc::hmacMD5(each.key, each.data)), each.mac) << each.mac;
}
