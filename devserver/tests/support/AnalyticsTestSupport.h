#pragma once

// What the analytics stand-in's tests (and its fuzz target) share: a zlib stream as the client's
// compression makes one (compress2 at the default level), and envelopes sealed as the client
// seals them, made with the generated classes, zlib and OpenSSL (nothing of the client's).

#include <string>
#include <string_view>

#include "devserver/analytics_log_types.h"

namespace devserver::testing {

inline constexpr const char* kAppKey = "KEY";
inline const std::string kSignature =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
inline const std::string kGuid = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

std::string zlibDeflate(std::string_view bytes);
/// AES-128-CBC, PKCS#7, under signature bytes 1 to 16 of kSignature and the shared IV.
std::string encrypt(const std::string& plain);
/// A log entry of one session and one event, for the app key kAppKey.
analytics_log::UALogEntry sampleEntry();
/// An envelope around the encoded entry `entry`, sealed as the client seals one (serial 7, time
/// 1432080000, kSignature, kGuid), its entity encrypted when asked.
analytics_log::TYEnvelope seal(const std::string& entry, bool encrypted);

} // namespace devserver::testing
