#pragma once

// Secure random numbers: the platform's random-bytes call and its arc4random family, drawn from
// OpenSSL's generator (seeded by the kernel). For identifiers, keys and ids that must not repeat.

#include <cstdint>
#include <span>

namespace sec {

/// Fills the buffer with secure random bytes; false (buffer unspecified) when the generator
/// fails.
bool copyRandomBytes(std::span<uint8_t> buffer);

/// A secure random 32-bit number, uniform over all values (the platform's arc4random).
uint32_t random32();

/// A secure random number below `upperBound`, uniform and without modulo bias (the platform's
/// arc4random_uniform); 0 when the bound is 0 or 1.
uint32_t randomUniform(uint32_t upperBound);

} // namespace sec
