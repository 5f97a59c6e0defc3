#include "devserver/tests/support/AnalyticsTestSupport.h"

#include <algorithm>
#include <vector>

#include <openssl/evp.h>
#include <zlib.h>

#include "analytics/TrackleEnvelopeCipher.h"
#include "devserver/AnalyticsLogService.h"
#include "devserver/Authenticator.h"

namespace devserver::testing {

std::string zlibDeflate(std::string_view bytes)
{
    uLongf length = compressBound(bytes.size());
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length,
              reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

std::string encrypt(const std::string& plain)
{
    std::string key;
    for (size_t i = 2; i < 34; i += 2)
        key += static_cast<char>(std::stoi(kSignature.substr(i, 2), nullptr, 16));
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::string out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()),
                       kTrackleEnvelopeIV.data());
    EVP_EncryptUpdate(context, bytes, &written,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, bytes + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(written + last));
    return out;
}

analytics_log::UALogEntry sampleEntry()
{
    analytics_log::AppInfo app;
    app.__set_key(kAppKey);
    app.__set_sdk_version("3.6.4");
    analytics_log::Session session;
    session.__set_id("S1");
    session.__set_duration(12000);
    analytics_log::Event event;
    event.__set_name("UpdateStartDate");
    analytics_log::PropertyValue label;
    label.__set_string_value("");
    event.__set_properties({{"UpdateStartDate", label}});
    analytics_log::InstantMsg instant;
    instant.__set_id("S1");
    instant.__set_events({event});
    analytics_log::UALogEntry entry;
    entry.__set_app_info(app);
    entry.__set_sessions({session});
    entry.__set_instant_msgs({instant});
    return entry;
}

analytics_log::TYEnvelope seal(const std::string& entry, bool encrypted)
{
    analytics_log::TYEnvelope envelope;
    envelope.__set_version("V1.0");
    envelope.__set_address(kAppKey);
    envelope.__set_signature(kSignature);
    envelope.__set_serial_num(7);
    envelope.__set_ts_secs(1432080000);
    envelope.__set_length(static_cast<int32_t>(entry.size()));
    envelope.__set_entity(encrypted ? encrypt(zlibDeflate(entry)) : zlibDeflate(entry));
    envelope.__set_guid(kGuid);
    envelope.__set_codex(encrypted ? 1 : 0);
    envelope.__set_checksum(
        md5Hex(kSignature + "7" + "1432080000" + std::to_string(entry.size()) + kGuid));
    return envelope;
}

std::string be32(uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

std::string wideListEntry()
{
    // Field header (list, id 7), element type struct, the count, the empty structs, then the
    // entry's own stop: 9 bytes besides the elements.
    const size_t count = static_cast<size_t>(AnalyticsLogService::kMaximumEntryLength) - 9;
    std::string entry = std::string("\x0F\x00\x07\x0C", 4) + be32(static_cast<uint32_t>(count));
    entry.append(count, '\0');
    entry += '\0';
    return entry;
}

std::vector<ConfusedEntry> confusedTypeEntries()
{
    // Field 7 (sessions, a list of Session structs) named a list of one i64: its 8 bytes are
    // read as a Session's first fields, and the entry's stop follows.
    auto sessionsOfOneI64 = [](const std::string& eightBytes) {
        return std::string("\x0F\x00\x07\x0A", 4) + be32(1) + eightBytes + '\0';
    };
    const uint32_t kGiB = uint32_t{1} << 30;
    return {
        // Field 1 (id), a string of 1 GiB.
        {"a string claiming 1 GiB",
         sessionsOfOneI64(std::string("\x0B\x00\x01", 3) + be32(kGiB) + '\0')},
        // Field 5 (pages), a list of 16 M structs.
        {"a list claiming 16 M structs",
         sessionsOfOneI64(std::string("\x0F\x00\x05\x0C", 4) + be32(uint32_t{1} << 24))},
        // Field 12 (group_info, string to i32) named i64 to i32: the key's first 4 bytes are
        // read as a string's length, 1 GiB.
        {"a map key claiming 1 GiB",
         std::string("\x0D\x00\x0C\x0A\x08", 5) + be32(1) + be32(kGiB) + be32(0) + be32(5) + '\0'},
    };
}

namespace {

// `size` zero bytes deflated a piece at a time, so that they are never held, in the stream form
// `windowBits` names (15 a zlib stream, 15 + 16 a gzip one).
std::string deflatedZeros(uint64_t size, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    const std::vector<char> zeros(1 << 20, 0);
    std::vector<char> buffer(1 << 16);
    std::string out;
    uint64_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
            size_t piece = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            stream.avail_in = static_cast<uInt>(piece);
            left -= piece;
            if (left == 0)
                flush = Z_FINISH;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        deflate(&stream, flush);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (!(flush == Z_FINISH && stream.avail_out != 0));
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string gzipOfZeros(uint64_t size)
{
    return deflatedZeros(size, 15 + 16);
}

std::string zlibOfZeros(uint64_t size)
{
    return deflatedZeros(size, 15);
}

} // namespace devserver::testing
