#include "commoncrypto/Hmac.h"

#include <cstdio>
#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace cc {

MD5Digest hmacMD5(std::span<const uint8_t> key, std::span<const uint8_t> bytes)
{
    MD5Digest out{};
    unsigned int length = 0;
    // OpenSSL wants a non-null key pointer even for an empty key.
    static const uint8_t kEmpty = 0;
    if (!HMAC(EVP_md5(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()),
              bytes.data(), bytes.size(), out.data(), &length) ||
        length != kMD5DigestLength) {
        // As with the plain digests: only a crypto library without MD5 fails here.
        std::fprintf(stderr, "cc: HMAC-MD5 unavailable in the crypto library\n");
        std::abort();
    }
    return out;
}

} // namespace cc
