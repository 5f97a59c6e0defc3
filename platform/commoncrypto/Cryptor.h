#pragma once

// AES-128 of the platform's crypto library, one shot, in CBC or ECB mode with PKCS#7 padding:
// the cipher of the login cache and of the analytics log entries.

#include <cstdint>
#include <span>

#include "foundation/Data.h"

namespace cc {

inline constexpr size_t kAES128KeySize = 16;
inline constexpr size_t kAESBlockSize = 16;

enum class Operation : uint8_t { Encrypt, Decrypt };
enum class BlockMode : uint8_t { CBC, ECB };

enum class CryptStatus : uint8_t {
    Success,
    ParamError,     // a key of another size than 16 bytes, or an IV of another size than 16
    AlignmentError, // decrypting a length that is not a multiple of the block size
    DecodeError,    // decrypted bytes that do not end in valid PKCS#7 padding (wrong key or data)
};

struct CryptResult {
    CryptStatus status = CryptStatus::ParamError;
    ns::Data data; // the output on success, empty otherwise

    bool ok() const { return status == CryptStatus::Success; }
};

/// Encrypts or decrypts `input` with AES-128 and PKCS#7 padding. CBC takes a 16-byte IV; an empty
/// IV means sixteen zero bytes, as the platform's call takes a missing one. ECB ignores the IV.
/// Encryption output is the input length rounded up to the next whole block (16 bytes more when
/// it is a whole number of blocks already).
CryptResult aes128(Operation operation, BlockMode mode, std::span<const uint8_t> key,
                   std::span<const uint8_t> iv, std::span<const uint8_t> input);

/// The status's name for messages ("decode error").
const char* describe(CryptStatus status);

} // namespace cc
