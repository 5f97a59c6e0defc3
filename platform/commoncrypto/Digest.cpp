/*
 * Computes MD5 and SHA-1 through OpenSSL's one-shot EVP_Digest and formats digests as hex text.
 * The text and hex overloads funnel into the span versions. The template checks that the library
 * wrote exactly the expected length and aborts the process otherwise, so a caller always receives
 * a full digest.
 */
#include "commoncrypto/Digest.h"

#include <cstdio>
#include <cstdlib>

#include <openssl/evp.h>

namespace cc {

namespace {

template <size_t Length>
std::array<uint8_t, Length> digest(const EVP_MD* algorithm, const char* name,
                                   std::span<const uint8_t> bytes)
{
    std::array<uint8_t, Length> out{};
    unsigned int length = 0;
    // A length other than Length also aborts, so out is never returned partly filled.
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, algorithm, nullptr) != 1 ||
        length != Length) {
        // Only a crypto library without the algorithm (a FIPS-only build) fails here; a wrong
        // digest would be worse than stopping.
        std::fprintf(stderr, "cc: %s digest unavailable in the crypto library\n", name);
        std::abort();
    }
    return out;
}

std::span<const uint8_t> bytesOf(std::string_view text)
{
    // The text's bytes are taken as they are, with no conversion.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string hexString(std::span<const uint8_t> bytes, HexCase hexCase)
{
    const char* digits = hexCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // Each byte becomes two characters.
    out.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        // High nibble first: 0xa0 gives "a0", or "A0" in upper case.
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

MD5Digest md5(std::span<const uint8_t> bytes)
{
    return digest<kMD5DigestLength>(EVP_md5(), "MD5", bytes);
}

MD5Digest md5(std::string_view text)
{
    return md5(bytesOf(text));
}

std::string md5Hex(std::span<const uint8_t> bytes, HexCase hexCase)
{
    return hexString(md5(bytes), hexCase);
}

std::string md5Hex(std::string_view text, HexCase hexCase)
{
    return hexString(md5(text), hexCase);
}

SHA1Digest sha1(std::span<const uint8_t> bytes)
{
    return digest<kSHA1DigestLength>(EVP_sha1(), "SHA-1", bytes);
}

SHA1Digest sha1(std::string_view text)
{
    return sha1(bytesOf(text));
}

std::string sha1Hex(std::span<const uint8_t> bytes, HexCase hexCase)
{
    return hexString(sha1(bytes), hexCase);
}

std::string sha1Hex(std::string_view text, HexCase hexCase)
{
    return hexString(sha1(text), hexCase);
}

} // namespace cc
