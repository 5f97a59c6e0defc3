// libFuzzer target for the analytics stand-in's envelope reading: the bytes of a request body
// through the size walk, the envelope's decoding and checks, the entity's decryption, bounded
// inflation and the log entry's decoding. Any bytes must be opened or refused with the
// service's refusal, without a crash, a leak, undue memory or time, or undefined behaviour. An
// envelope that decodes is opened a second time with its checksum made right, so the fuzzer
// reaches the entity behind the checksum; an opened envelope, written again, opens the same.
// The bytes are also taken as a gzip-encoded body of the service's path, inflated under its
// limit as the server inflates one (or refused), and what they inflate to is opened in turn.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "devserver/AnalyticsLogService.h"
#include "devserver/Server.h"
#include "devserver/ThriftSizeCheck.h"
#include "devserver/tests/support/AnalyticsTestSupport.h"
#include "foundation/fuzz/FuzzSupport.h"

namespace wire = devserver::analytics_log;
using devserver::AnalyticsLogService;

namespace {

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
    using devserver::encodeThrift;
    using devserver::testing::seal;
    const std::string entry = encodeThrift(devserver::testing::sampleEntry());
    // The hostile requests the stand-in refuses cheaply: an entry of 4 MiB listing 4,194,294
    // empty structs, a gzip body of some 65 KB holding 64 MiB, and entries whose containers name
    // element types other than the schema's, hiding claims of 1 GiB or 16 M elements.
    std::vector<std::string> seeds = {
        encodeThrift(seal(entry, false)),
        encodeThrift(seal(entry, true)),
        encodeThrift(seal("", false)),
        encodeThrift(seal(std::string(100000, '\0'), false)),
        encodeThrift(seal(devserver::testing::wideListEntry(), false)),
        devserver::testing::gzipOfZeros(uint64_t{64} << 20),
        devserver::gzipCompress(encodeThrift(seal(entry, false)))};
    for (const auto& confused : devserver::testing::confusedTypeEntries())
        seeds.push_back(encodeThrift(seal(confused.bytes, false)));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body = fuzz::bytesOf(data, size);
    opens(body);
    devserver::DecodedBody decoded = devserver::decodeRequestBody(
        body, "gzip", AnalyticsLogService::kMaximumInflatedRequestLength);
    fuzz::check(
        decoded.refusalStatus == 0 ||
        ((decoded.refusalStatus == 413 || decoded.refusalStatus == 400) && decoded.bytes.empty()));
    fuzz::check(decoded.bytes.size() <= AnalyticsLogService::kMaximumInflatedRequestLength);
    if (!decoded.bytes.empty())
        opens(decoded.bytes);
    if (devserver::thriftSizeFault(body, &AnalyticsLogService::envelopeSchema()))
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
