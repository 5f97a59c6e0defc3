/*
 * Performs one-shot AES-128 through OpenSSL's EVP interface. aes128 validates the key, IV and
 * input length, then sets up a cipher context with PKCS#7 padding. It feeds the input in chunks
 * and appends the final block, mapping each failure to a CryptStatus with empty data. The context
 * lives in a unique_ptr, so every early return frees it.
 */
#include "commoncrypto/Cryptor.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include <openssl/evp.h>

namespace cc {

namespace {

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

CryptResult failure(CryptStatus status)
{
    return CryptResult{status, ns::Data()};
}

} // namespace

CryptResult aes128(Operation operation, BlockMode mode, std::span<const uint8_t> key,
                   std::span<const uint8_t> iv, std::span<const uint8_t> input)
{
    // The key is checked first, so a wrong key gives ParamError whatever else is wrong.
    if (key.size() != kAES128KeySize)
        return failure(CryptStatus::ParamError);
    static constexpr std::array<uint8_t, kAESBlockSize> kZeroIV{};
    const uint8_t* ivBytes = nullptr;
    // ECB uses no IV, so ivBytes stays null for it.
    if (mode == BlockMode::CBC) {
        if (iv.empty())
            ivBytes = kZeroIV.data();
        else if (iv.size() == kAESBlockSize)
            ivBytes = iv.data();
        else
            return failure(CryptStatus::ParamError);
    }
    bool encrypt = operation == Operation::Encrypt;
    // Padded ciphertext is always whole blocks, so 17 bytes cannot be decrypted.
    if (!encrypt && input.size() % kAESBlockSize != 0)
        return failure(CryptStatus::AlignmentError);
    if (!encrypt && input.empty())
        return failure(CryptStatus::DecodeError); // no padding block to read

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return failure(CryptStatus::ParamError);
    const EVP_CIPHER* cipher = mode == BlockMode::CBC ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    if (EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), ivBytes, encrypt ? 1 : 0) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 1) != 1)
        return failure(CryptStatus::ParamError);

    ns::Data output;
    // Leaves room for the input plus one block: encrypting 17 bytes yields 32, within the 33
    // reserved, and decryption never yields more than its input.
    output.setLength(input.size() + kAESBlockSize);
    size_t produced = 0;
    // The library counts in int: feed very large inputs in whole-block chunks.
    constexpr size_t kChunk = size_t{1} << 30;
    for (size_t offset = 0; offset < input.size(); offset += kChunk) {
        size_t length = std::min(kChunk, input.size() - offset);
        int written = 0;
        if (EVP_CipherUpdate(context.get(), output.mutableBytes() + produced, &written,
                             input.data() + offset, static_cast<int>(length)) != 1)
            return failure(encrypt ? CryptStatus::ParamError : CryptStatus::DecodeError);
        produced += static_cast<size_t>(written);
    }
    int finalLength = 0;
    // On decryption, this call checks and strips the padding, and bad padding fails here as
    // DecodeError.
    if (EVP_CipherFinal_ex(context.get(), output.mutableBytes() + produced, &finalLength) != 1)
        return failure(encrypt ? CryptStatus::ParamError : CryptStatus::DecodeError);
    produced += static_cast<size_t>(finalLength);
    // Trims to what was actually produced; a 17-byte plaintext ends at 32.
    output.setLength(produced);
    return CryptResult{CryptStatus::Success, std::move(output)};
}

const char* describe(CryptStatus status)
{
    switch (status) {
    case CryptStatus::Success: return "success";
    case CryptStatus::ParamError: return "parameter error";
    case CryptStatus::AlignmentError: return "alignment error";
    case CryptStatus::DecodeError: return "decode error";
    }
    // Reached only for a value outside the enum's named cases.
    return "unknown";
}

} // namespace cc
