/*
 * Tests aes128 against published AES-128 vectors, round trips at lengths around the block size,
 * the empty-IV rule and each failure status. Ciphertexts from aes128 carry a trailing padding
 * block, so comparisons with the published vectors cut the output to each vector's length. Every
 * failing call must also leave its data empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commoncrypto/Cryptor.h"
#include "commoncrypto/Digest.h"

using cc::BlockMode;
using cc::CryptStatus;
using cc::Operation;

namespace {

// Reads pairs of hex digits; a trailing odd digit is dropped because the loop needs two characters
// left.
std::vector<uint8_t> fromHex(std::string_view hex)
{
    std::vector<uint8_t> bytes;
    for (size_t index = 0; index + 1 < hex.size(); index += 2)
        bytes.push_back(
            static_cast<uint8_t>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    return bytes;
}

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// NIST SP 800-38A, appendix F: AES-128 key, IV and the four plaintext blocks.
const std::vector<uint8_t> kKey = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const std::vector<uint8_t> kIV = fromHex("000102030405060708090a0b0c0d0e0f");
// Four 16-byte blocks, 64 bytes in all.
const std::vector<uint8_t> kPlaintext =
    fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

} // namespace

TEST(Cryptor, published_vectors_followed_by_one_padding_block)
{
    struct Case {
        BlockMode mode;
        std::string_view ciphertext; // F.2.1 CBC-AES128.Encrypt, F.1.1 ECB-AES128.Encrypt
    } cases[] = {
        {BlockMode::CBC, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {BlockMode::ECB, "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    };
    for (const auto& c : cases) {
        auto encrypted = cc::aes128(Operation::Encrypt, c.mode, kKey, kIV, kPlaintext);
        ASSERT_TRUE(encrypted.ok());
        // 64 bytes are four whole blocks, so PKCS#7 appends a fifth block of padding: 80 bytes.
        ASSERT_EQ(encrypted.data.length(), 80u); // 64 bytes are whole blocks: a padding block
        // Only the first 64 bytes are compared, since the published vectors have no padding block.
        EXPECT_EQ(cc::hexString(encrypted.data.span().first(64)), c.ciphertext);

        // Decrypting all 80 bytes strips the padding and restores the 64-byte plaintext.
        auto decrypted = cc::aes128(Operation::Decrypt, c.mode, kKey, kIV, encrypted.data.span());
        ASSERT_TRUE(decrypted.ok());
        EXPECT_EQ(decrypted.data.vector(), kPlaintext);
    }

    // FIPS-197 appendix C.1: one block.
    auto block =
        cc::aes128(Operation::Encrypt, BlockMode::ECB, fromHex("000102030405060708090a0b0c0d0e0f"),
                   {}, fromHex("00112233445566778899aabbccddeeff"));
    ASSERT_TRUE(block.ok());
    // One block encrypts to 32 bytes; only the first 16 are the published block.
    EXPECT_EQ(cc::hexString(block.data.span().first(16)), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(Cryptor, round_trips_pad_to_whole_blocks)
{
    std::string key = "0123456789abcdef";
    // Lengths on both sides of the block size: 0 and 15 give 16, 16 and 17 give 32, and 100 gives
    // 112, all matching (length / 16 + 1) * 16.
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 100u}) {
        std::string plaintext(length, 'x');
        for (BlockMode mode : {BlockMode::CBC, BlockMode::ECB}) {
            // The key string doubles as the 16-byte IV, which ECB ignores.
            auto encrypted = cc::aes128(Operation::Encrypt, mode, bytesOf(key), bytesOf(key),
                                        bytesOf(plaintext));
            ASSERT_TRUE(encrypted.ok());
            EXPECT_EQ(encrypted.data.length(), (length / 16 + 1) * 16) << length;
            auto decrypted = cc::aes128(Operation::Decrypt, mode, bytesOf(key), bytesOf(key),
                                        encrypted.data.span());
            ASSERT_TRUE(decrypted.ok());
            EXPECT_EQ(decrypted.data.view(), plaintext);
        }
    }
}

TEST(Cryptor, an_empty_iv_is_sixteen_zero_bytes)
{
    std::vector<uint8_t> zeros(16, 0);
    auto withZeros = cc::aes128(Operation::Encrypt, BlockMode::CBC, kKey, zeros, kPlaintext);
    auto withNone = cc::aes128(Operation::Encrypt, BlockMode::CBC, kKey, {}, kPlaintext);
    ASSERT_TRUE(withZeros.ok());
    // The outputs are compared, so an empty IV must match the zero IV, not merely succeed.
    EXPECT_EQ(withNone.data, withZeros.data);
}

TEST(Cryptor, failures_say_what_is_wrong)
{
    // A block that decrypts to sixteen 0x11 bytes: 17 is no valid padding length.
    auto twoBlocks =
        cc::aes128(Operation::Encrypt, BlockMode::ECB, kKey, {}, std::vector<uint8_t>(16, 0x11));
    ASSERT_TRUE(twoBlocks.ok());
    // Encrypting one whole block appends a padding block; the first ciphertext block alone
    // decrypts to data whose last byte is no valid padding length.
    std::span<const uint8_t> firstBlock = twoBlocks.data.span().first(16);

    // The cases cover: empty decryption, caught by the empty check as DecodeError; 17 bytes,
    // AlignmentError; a 15-byte key and an 8-byte IV, both ParamError.
    struct Case {
        cc::CryptResult result;
        CryptStatus status;
    } cases[] = {
        {cc::aes128(Operation::Decrypt, BlockMode::ECB, kKey, {}, firstBlock),
         CryptStatus::DecodeError},
        {cc::aes128(Operation::Decrypt, BlockMode::CBC, kKey, kIV, {}), CryptStatus::DecodeError},
        {cc::aes128(Operation::Decrypt, BlockMode::CBC, kKey, kIV, std::span(kPlaintext).first(17)),
         CryptStatus::AlignmentError},
        {cc::aes128(Operation::Encrypt, BlockMode::CBC, std::span(kKey).first(15), kIV, kPlaintext),
         CryptStatus::ParamError},
        {cc::aes128(Operation::Encrypt, BlockMode::CBC, kKey, std::span(kIV).first(8), kPlaintext),
         CryptStatus::ParamError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.status, c.status) << cc::describe(c.result.status);
        EXPECT_FALSE(c.result.ok());
        // Every failure builds an empty Data, so nothing partial leaks out.
        EXPECT_TRUE(c.result.data.empty());
    }
    EXPECT_STREQ(cc::describe(CryptStatus::DecodeError), "decode error");
}
