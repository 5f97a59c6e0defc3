#include "devserver/tests/support/AnalyticsTestSupport.h"

#include <openssl/evp.h>
#include <zlib.h>

#include "analytics/TrackleEnvelopeCipher.h"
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

} // namespace devserver::testing
