#pragma once

// Keyed-hash message authentication (RFC 2104) with MD5: the building block of NTLMv2's keys
// and proofs.

#include <cstdint>
#include <span>

#include "commoncrypto/Digest.h"

namespace cc {

/// HMAC-MD5 of `bytes` under `key` (a key of any length).
MD5Digest hmacMD5(std::span<const uint8_t> key, std::span<const uint8_t> bytes);

} // namespace cc
