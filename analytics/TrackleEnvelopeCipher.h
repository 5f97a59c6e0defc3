#pragma once

// The fixed initialisation vector of the envelope cipher: an encrypted log entry is AES-128-CBC
// (PKCS#7) under the 16 install-signature bytes that follow the first one, with this IV. The log
// service must hold the same bytes to read the entry, so the stand-in service includes this
// header too; it needs nothing else of the client.

#include <array>
#include <cstdint>

/// "Trackle envelope" in ASCII.
inline constexpr std::array<uint8_t, 16> kTrackleEnvelopeIV = {
    0x54, 0x72, 0x61, 0x63, 0x6b, 0x6c, 0x65, 0x20, 0x65, 0x6e, 0x76, 0x65, 0x6c, 0x6f, 0x70, 0x65};
