#include "commoncrypto/MD4.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace cc {

namespace {

// The legacy provider lives in a library context of its own: loading a provider into the default
// context would stop OpenSSL from loading its default provider there on demand. The context is
// made once and kept for the life of the process (freeing it at exit would race OpenSSL's own
// clean-up); every fetch and digest on it is safe from any thread.
const EVP_MD* legacyMD4()
{
    static const EVP_MD* const algorithm = []() -> const EVP_MD* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context)
            return nullptr;
        if (!OSSL_PROVIDER_load(context, "legacy")) {
            OSSL_LIB_CTX_free(context);
            return nullptr;
        }
        return EVP_MD_fetch(context, "MD4", nullptr);
    }();
    return algorithm;
}

} // namespace

std::optional<MD4Digest> md4(std::span<const uint8_t> bytes)
{
    const EVP_MD* algorithm = legacyMD4();
    if (!algorithm)
        return std::nullopt;
    MD4Digest out{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, algorithm, nullptr) != 1 ||
        length != kMD4DigestLength)
        return std::nullopt;
    return out;
}

std::optional<MD4Digest> md4(std::string_view text)
{
    return md4(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace cc
