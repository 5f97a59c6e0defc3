#pragma once

// AES-128 in CBC mode with PKCS#7 padding under a text key, for the login ticket: the key's
// first 16 UTF-8 bytes (zero-filled when shorter) are both the key and the initialisation
// vector. The names say 256 for historical reasons; the cipher is AES-128.

#include <optional>
#include <string_view>

#include "foundation/Data.h"

namespace encryption {

/// The encrypted bytes (the input rounded up to whole blocks, one more block when it is whole
/// already); none when the cipher fails.
std::optional<ns::Data> AES256EncryptWithKey(const ns::Data& data, std::string_view key);
/// The decrypted bytes; none when the cipher fails (a length that is no whole number of blocks,
/// padding that is not PKCS#7).
std::optional<ns::Data> AES256DecryptWithKey(const ns::Data& data, std::string_view key);

} // namespace encryption
