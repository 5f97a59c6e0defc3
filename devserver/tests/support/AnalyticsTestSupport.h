#pragma once

// What the analytics stand-in's tests (and its fuzz target) share: a zlib stream as the client's
// compression makes one (compress2 at the default level), envelopes sealed as the client seals
// them, made with the generated classes, zlib and OpenSSL (nothing of the client's), and the
// hostile requests a stand-in must refuse cheaply.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/analytics_log_types.h"

namespace devserver::testing {

inline constexpr const char* kAppKey = "KEY";
inline const std::string kSignature =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
inline const std::string kGuid = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

std::string zlibDeflate(std::string_view bytes);
/// `value` as four bytes, most significant first: a Thrift size or count.
std::string be32(uint32_t value);
/// AES-128-CBC, PKCS#7, under signature bytes 1 to 16 of kSignature and the shared IV.
std::string encrypt(const std::string& plain);
/// A log entry of one session and one event, for the app key kAppKey.
analytics_log::UALogEntry sampleEntry();
/// An envelope around the encoded entry `entry`, sealed as the client seals one (serial 7, time
/// 1432080000, kSignature, kGuid), its entity encrypted when asked.
analytics_log::TYEnvelope seal(const std::string& entry, bool encrypted);

/// The sessions of the widest list a log entry of the longest length allowed can claim: field 7
/// as a list of 4,194,294 structs of one byte each (their stop), which a generated reader would
/// make hundreds of MiB of. Sealed, it is an envelope of a few KB.
std::string wideListEntry();
/// A log entry whose container header names element types other than the schema's, hiding, in
/// bytes that the header's type would pass over, a claim that the generated reader (which reads
/// them as the schema's type) would make room for. Each is 17 to 24 bytes.
struct ConfusedEntry {
    const char* what;
    std::string bytes;
};
/// A session's id claiming 1 GiB inside a list of one i64; a session's pages claiming 16 M
/// structs likewise; a group_info key claiming 1 GiB inside a map whose keys are i64s.
std::vector<ConfusedEntry> confusedTypeEntries();

/// A gzip stream of `size` zero bytes, made a piece at a time so that they are never held: 64
/// MiB take some 65 KB.
std::string gzipOfZeros(uint64_t size);
/// The same as a zlib stream, the form of an envelope's entity.
std::string zlibOfZeros(uint64_t size);

} // namespace devserver::testing
