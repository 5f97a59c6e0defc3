// libFuzzer target for the analytics stand-in's envelope reading: the bytes of a request body
// through the size walk, the envelope's decoding and checks, the entity's decryption, bounded
// inflation and the log entry's decoding. Any bytes must be opened or refused with the
// service's refusal, without a crash, a leak, undue memory or time, or undefined behaviour. An
// envelope that decodes is opened a second time with its checksum made right, so the fuzzer
// reaches the entity behind the checksum; an opened envelope, written again, opens the same.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <openssl/evp.h>
#include <zlib.h>

#include "analytics/TrackleEnvelopeCipher.h"
#include "devserver/AnalyticsLogService.h"
#include "devserver/ThriftSizeCheck.h"
#include "foundation/fuzz/FuzzSupport.h"

namespace wire = devserver::analytics_log;
using devserver::AnalyticsLogService;

namespace {

const std::string kSignature = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kGuid = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

std::string deflated(const std::string& bytes)
{
    uLongf length = compressBound(bytes.size());
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length,
              reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

// AES-128-CBC under signature bytes 1 to 16 and the shared IV, as the client encrypts.
std::string encrypted(const std::string& plain)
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

std::string sampleEntry()
{
    wire::AppInfo app;
    app.__set_key("KEY");
    app.__set_sdk_version("3.6.4");
    wire::Session session;
    session.__set_id("S1");
    session.__set_duration(12000);
    wire::Event event;
    event.__set_name("UpdateStartDate");
    wire::PropertyValue label;
    label.__set_string_value("");
    event.__set_properties({{"UpdateStartDate", label}});
    wire::InstantMsg instant;
    instant.__set_id("S1");
    instant.__set_events({event});
    wire::UALogEntry entry;
    entry.__set_app_info(app);
    entry.__set_sessions({session});
    entry.__set_instant_msgs({instant});
    return devserver::encodeThrift(entry);
}

std::string sealed(const std::string& entry, bool encrypt)
{
    wire::TYEnvelope envelope;
    envelope.__set_version("V1.0");
    envelope.__set_address("KEY");
    envelope.__set_signature(kSignature);
    envelope.__set_serial_num(7);
    envelope.__set_ts_secs(1432080000);
    envelope.__set_length(static_cast<int32_t>(entry.size()));
    envelope.__set_entity(encrypt ? encrypted(deflated(entry)) : deflated(entry));
    envelope.__set_guid(kGuid);
    envelope.__set_codex(encrypt ? 1 : 0);
    envelope.__set_checksum(AnalyticsLogService::envelopeChecksum(envelope));
    return devserver::encodeThrift(envelope);
}

// Opens `body`; whether it opened. Anything thrown but the service's refusal is a fault.
bool opens(const std::string& body)
{
    devserver::OpenedEnvelope opened;
    try {
        opened = AnalyticsLogService::openEnvelope(body);
    } catch (const devserver::AnalyticsRefusal&) {
        return false;
    }
    fuzz::check(opened.entryBytes.size() == static_cast<size_t>(opened.envelope.length));
    auto again = AnalyticsLogService::openEnvelope(devserver::encodeThrift(opened.envelope));
    fuzz::check(again.entryBytes == opened.entryBytes);
    return true;
}

} // namespace

std::vector<std::string> fuzzSeeds()
{
    const std::string entry = sampleEntry();
    return {sealed(entry, false), sealed(entry, true), sealed("", false),
            sealed(std::string(100000, '\0'), false)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body = fuzz::bytesOf(data, size);
    opens(body);
    if (devserver::thriftSizeFault(body))
        return 0;
    wire::TYEnvelope envelope;
    try {
        envelope = devserver::decodeThrift<wire::TYEnvelope>(body);
    } catch (const std::exception&) {
        return 0;
    }
    envelope.__set_checksum(AnalyticsLogService::envelopeChecksum(envelope));
    opens(devserver::encodeThrift(envelope));
    return 0;
}
