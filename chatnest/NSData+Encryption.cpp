#include "chatnest/NSData+Encryption.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "commoncrypto/Cryptor.h"

namespace encryption {

namespace {

// Room for a 32-byte key and its terminating zero, as the key is copied in.
constexpr size_t kKeyBufferSize = 33;
constexpr size_t kMaxKeyBytes = 32;

std::optional<ns::Data> crypt(cc::Operation operation, const ns::Data& data, std::string_view key)
{
    std::array<uint8_t, kKeyBufferSize> buffer{};
    std::copy_n(key.begin(), std::min(key.size(), kMaxKeyBytes), buffer.begin());
    // The vector is taken from the zero-filled buffer, so a short key never reads past its end.
    std::span<const uint8_t> keyBytes(buffer.data(), cc::kAES128KeySize);
    auto result = cc::aes128(operation, cc::BlockMode::CBC, keyBytes, keyBytes, data.span());
    if (!result.ok())
        return std::nullopt;
    return std::move(result.data);
}

} // namespace

std::optional<ns::Data> AES256EncryptWithKey(const ns::Data& data, std::string_view key)
{
    return crypt(cc::Operation::Encrypt, data, key);
}

std::optional<ns::Data> AES256DecryptWithKey(const ns::Data& data, std::string_view key)
{
    return crypt(cc::Operation::Decrypt, data, key);
}

} // namespace encryption
