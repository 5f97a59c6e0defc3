// The log service stand-in, fed envelopes sealed with the generated classes, zlib and OpenSSL
// (nothing of the client's; tests/support): what it accepts and keeps, what it refuses and why, and
// the replies it can be told to give.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <httplib.h>

#include "devserver/AnalyticsLogService.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/Authenticator.h"
#include "devserver/Server.h"
#include "devserver/ThriftSizeCheck.h"
#include "support/AnalyticsTestSupport.h"
#include "support/ResourceUse.h"

using devserver::AnalyticsLogReply;
using devserver::AnalyticsServer;
using devserver::Server;
namespace wire = devserver::analytics_log;

using devserver::testing::be32;
using devserver::testing::kAppKey;
using devserver::testing::kGuid;
using devserver::testing::kSignature;
using devserver::testing::sampleEntry;
using devserver::testing::seal;
using devserver::testing::zlibDeflate;

namespace {

// 10 MB, the most a hostile request may add to the stand-in's peak memory.
constexpr long kTenMegabytesInKiB = 10'000'000 / 1024;
constexpr long kSixteenMegabytesInKiB = 16'000'000 / 1024;

// MD5 of "KEY", upper case.
constexpr const char* kAppKeyDigest = "3B5949E0C26B87767A4752A276DE9570";

using devserver::md5Hex;

httplib::Headers envelopeHeaders()
{
    return {{"Msg-Type", "envelope"},
            {"X-Trackle-Sdk", std::string("iOS/3.6.4 Quorvane/2.1 iPhone/8.0 ") + kAppKeyDigest},
            {"X-Trackle-UTC", "1432080000123"}};
}

// A request of the log path carrying `body`, for the service itself.
devserver::LoggedRequest envelopeRequest(const std::string& body)
{
    httplib::Headers headers = envelopeHeaders();
    devserver::LoggedRequest request =
        devserver::makeLoggedRequest("POST", "/app_logs", "HTTP/1.1",
                                     devserver::Fields(headers.begin(), headers.end()), body, 0);
    request.headers.emplace_back("Content-Type", "envelope");
    return request;
}

httplib::Result post(const Server& server, const std::string& body,
                     const httplib::Headers& headers = envelopeHeaders(),
                     const std::string& contentType = "envelope")
{
    httplib::Client client("127.0.0.1", server.port());
    return client.Post("/app_logs", headers, body, contentType);
}

TEST(AnalyticsLogService, plain_and_encrypted_envelopes_are_kept_with_their_decoded_entries)
{
    Server server;
    AnalyticsServer analytics(server);
    const std::string entryBytes = devserver::encodeThrift(sampleEntry());
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        auto result = post(server, devserver::encodeThrift(seal(entryBytes, encrypted)));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/thrift");
        auto response = devserver::decodeThrift<wire::Response>(result->body);
        EXPECT_EQ(response.resp_code, 1);
        EXPECT_FALSE(response.__isset.imprint);
    }
    auto uploads = analytics.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].envelope.codex, 1);
    for (const auto& upload : uploads) {
        EXPECT_EQ(upload.entryBytes, entryBytes);
        EXPECT_EQ(upload.envelope.serial_num, 7);
        EXPECT_EQ(upload.entry.app_info.key, kAppKey);
        ASSERT_EQ(upload.entry.sessions.size(), 1u);
        EXPECT_EQ(upload.entry.sessions[0].duration, 12000);
        EXPECT_FALSE(upload.entry.sessions[0].__isset.start_time);
        EXPECT_EQ(upload.entry.instant_msgs.at(0).events.at(0).name, "UpdateStartDate");
        EXPECT_FALSE(upload.entry.__isset.activate_msg);
    }
    EXPECT_TRUE(analytics.rejectedUploads().empty());
}

TEST(AnalyticsLogService, envelopes_that_fail_a_check_are_refused_with_the_reason)
{
    const std::string entryBytes = devserver::encodeThrift(sampleEntry());
    using Change = std::function<void(wire::TYEnvelope&, httplib::Headers&, std::string&)>;
    struct Case {
        const char* reason;
        Change change;
    };
    auto reseal = [](wire::TYEnvelope& envelope) {
        envelope.__set_checksum(md5Hex(envelope.signature + std::to_string(envelope.serial_num) +
                                       std::to_string(envelope.ts_secs) +
                                       std::to_string(envelope.length) + envelope.guid));
    };
    const Case cases[] = {
        {"Msg-Type is not \"envelope\"",
         [](auto&, auto& headers, auto&) {
             headers.erase("Msg-Type");
             headers.emplace("Msg-Type", "log");
         }},
        {"missing header X-Trackle-UTC",
         [](auto&, auto& headers, auto&) { headers.erase("X-Trackle-UTC"); }},
        {"X-Trackle-Sdk does not end in 32 upper-case hex digits",
         [](auto&, auto& headers, auto&) {
             headers.erase("X-Trackle-Sdk");
             headers.emplace("X-Trackle-Sdk",
                             "iOS/3.6.4 Quorvane/2.1 iPhone/8.0 " + md5Hex(kAppKey));
         }},
        {"envelope with an empty address",
         [](auto& envelope, auto&, auto&) { envelope.__set_address(""); }},
        {"length -1 is outside 0 to 4194303",
         [reseal](auto& envelope, auto&, auto&) {
             envelope.__set_length(-1);
             reseal(envelope);
         }},
        {"length 4194304 is outside 0 to 4194303",
         [reseal](auto& envelope, auto&, auto&) {
             envelope.__set_length(4194304);
             reseal(envelope);
         }},
        {"entity inflates past its length 140",
         [reseal](auto& envelope, auto&, auto&) {
             envelope.__set_length(envelope.length - 1);
             reseal(envelope);
         }},
        {"checksum mismatch", [](auto& envelope, auto&, auto&) { envelope.__set_serial_num(8); }},
        {"envelope without guid",
         [](auto& envelope, auto&, auto&) { envelope.__isset.guid = false; }},
        {"unknown codex 2", [](auto& envelope, auto&, auto&) { envelope.__set_codex(2); }},
        {"entity does not decrypt", [](auto& envelope, auto&, auto&) { envelope.__set_codex(1); }},
        {"entity does not inflate",
         [](auto& envelope, auto&, auto&) { envelope.__set_entity("not deflated"); }},
        {"entity has bytes after its stream",
         [](auto& envelope, auto&, auto&) { envelope.__set_entity(envelope.entity + "x"); }},
        {"entry is 141 bytes, the envelope says 142",
         [reseal](auto& envelope, auto&, auto&) {
             envelope.__set_length(envelope.length + 1);
             reseal(envelope);
         }},
        {"log entry does not decode",
         [reseal](auto& envelope, auto&, auto&) {
             // A string field that says it is 100 bytes long and holds 3.
             const std::string truncated("\x0B\x00\x01\x00\x00\x00\x64"
                                         "abc",
                                         10);
             envelope.__set_entity(zlibDeflate(truncated));
             envelope.__set_length(10);
             reseal(envelope);
         }},
        {"envelope does not decode", [](auto&, auto&, auto& body) { body += '\x7F'; }},
        {"envelope does not decode", [](auto&, auto&, auto& body) { body = "garbage"; }},
    };
    Server server;
    AnalyticsServer analytics(server);
    AnalyticsLogReply scripted;
    scripted.msg = "accepted";
    analytics.setLogReply(scripted);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        wire::TYEnvelope envelope = seal(entryBytes, false);
        httplib::Headers headers = envelopeHeaders();
        std::string body;
        c.change(envelope, headers, body);
        if (body.empty())
            body = devserver::encodeThrift(envelope);
        else if (body != "garbage")
            body = devserver::encodeThrift(envelope) + body;
        auto result = post(server, body, headers);
        ASSERT_TRUE(result);
        // Refused as the service refuses: a Response the client reads, never an HTTP error.
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/thrift");
        auto response = devserver::decodeThrift<wire::Response>(result->body);
        EXPECT_EQ(response.resp_code, 0);
        ASSERT_FALSE(analytics.rejectedUploads().empty());
        EXPECT_EQ(response.msg, analytics.rejectedUploads().back());
        EXPECT_EQ(analytics.rejectedUploads().back().rfind(c.reason, 0), 0u)
            << analytics.rejectedUploads().back();
    }
    EXPECT_EQ(analytics.rejectedUploads().size(), std::size(cases));
    EXPECT_TRUE(analytics.uploads().empty());
}

TEST(AnalyticsLogService, an_envelope_packed_under_another_key_is_filed_under_its_own)
{
    Server server;
    AnalyticsServer analytics(server);
    wire::TYEnvelope envelope = seal(devserver::encodeThrift(sampleEntry()), false);
    envelope.__set_address("OLDKEY");
    // The header digests the key the app holds now ("KEY"), not the envelope's.
    auto result = post(server, devserver::encodeThrift(envelope));
    ASSERT_TRUE(result);
    EXPECT_EQ(devserver::decodeThrift<wire::Response>(result->body).resp_code, 1);
    auto uploads = analytics.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].appKey, "OLDKEY");
}

// Bodies whose sizes claim far more than they hold, or that nest without end: each is refused by
// its claim or its depth before a reader reserves room for it or recurses through it.
TEST(AnalyticsLogService, sizes_claiming_more_than_the_body_holds_or_nesting_too_deep_are_refused)
{
    const uint32_t kClaim = uint32_t{1} << 28;
    auto nestedLists = [&](int levels) {
        std::string bytes;
        for (int i = 0; i < levels; ++i)
            bytes += '\x0F' + be32(1);
        return bytes + '\0';
    };
    struct Case {
        std::string body;
        const char* reason;
    };
    const Case cases[] = {
        // Field 2 (address), a string of 2^28 bytes.
        {std::string("\x0B\x00\x02", 3) + be32(kClaim),
         "envelope does not decode: string claims 268435456 bytes, 0 left"},
        {std::string("\x0D\x00\x01\x0B\x0B", 5) + be32(kClaim) + '\0',
         "envelope does not decode: map claims 268435456 elements of at least 8 bytes, 1 left"},
        {std::string("\x0F\x00\x01\x0B", 4) + be32(kClaim) + '\0',
         "envelope does not decode: list claims 268435456 elements of at least 4 bytes, 1 left"},
        {std::string("\x0E\x00\x01\x0B", 4) + be32(0xFFFFFFFF) + '\0',
         "envelope does not decode: set claims -1 elements of at least 4 bytes, 1 left"},
        {std::string("\x0B\x00\x02", 3), "envelope does not decode: input ends inside a string"},
        // Field 1, a list of lists 300000 deep: refused at 64 levels, before any reader (or the
        // walk itself) recurses through it.
        {std::string("\x0F\x00\x01", 3) + nestedLists(300000),
         "envelope does not decode: values nested deeper than 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            devserver::AnalyticsLogService::openEnvelope(c.body);
            ADD_FAILURE() << "accepted";
        } catch (const devserver::AnalyticsRefusal& refusal) {
            EXPECT_EQ(std::string(refusal.what()).rfind(c.reason, 0), 0u) << refusal.what();
        }
    }
    // The same walk guards the log entry inside a sound envelope.
    const std::string hostile = std::string("\x0F\x00\x02\x0C", 4) + be32(kClaim) + '\0';
    wire::TYEnvelope envelope = seal(hostile, false);
    try {
        devserver::AnalyticsLogService::openEnvelope(devserver::encodeThrift(envelope));
        ADD_FAILURE() << "accepted";
    } catch (const devserver::AnalyticsRefusal& refusal) {
        EXPECT_STREQ(
            refusal.what(),
            "log entry does not decode: list claims 268435456 elements of at least 1 byte, 1 left");
    }
}

// A container may claim only as many elements as the bytes left hold at the smallest size of its
// element type, and a message only kThriftMaximumElements in all: the generated reader builds an
// object of a hundred bytes or more for each element, however few bytes it took.
TEST(AnalyticsLogService, elements_are_bounded_by_their_smallest_size_and_their_total)
{
    // Field `id`, a list of `count` elements of `type`, each `size` zero bytes.
    auto list = [&](char id, char type, uint32_t count, size_t size) {
        return std::string("\x0F\x00", 2) + id + type + be32(count) +
               std::string(size_t{count} * size, '\0');
    };
    const auto limit = static_cast<uint32_t>(devserver::kThriftMaximumElements);
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> fault;
    };
    const Case cases[] = {
        {"i64 elements that fit", list(1, '\x0A', 3, 8) + '\0', std::nullopt},
        {"one i64 too many for the bytes", list(1, '\x0A', 3, 8).substr(0, 3 + 5 + 22) + '\0',
         "list claims 3 elements of at least 8 bytes, 23 left"},
        {"maps of string to i32 take 8 bytes an entry",
         std::string("\x0D\x00\x01\x0B\x08", 5) + be32(2) + std::string(15, '\0'),
         "map claims 2 elements of at least 8 bytes, 15 left"},
        {"the whole allowance in one list", list(1, '\x03', limit, 1) + '\0', std::nullopt},
        {"one more than the allowance", list(1, '\x03', limit + 1, 1) + '\0',
         "list claims 131073 elements, 131072 left of the 131072 a message may hold"},
        {"the allowance shared by two lists",
         list(1, '\x03', limit - 5, 1) + list(2, '\x02', 6, 1) + '\0',
         "list claims 6 elements, 5 left of the 131072 a message may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(devserver::thriftSizeFault(c.bytes), c.fault);
    }
}

// A log entry of 4 MiB that is one list of 4,194,294 empty sessions, in an envelope of a few KB:
// read as it claims, it would cost some 500 MB. It is refused at its claim, before anything is
// built, in well under 10 ms and 10 MB.
TEST(AnalyticsLogService, a_wide_list_of_empty_structs_is_refused_quickly_and_cheaply)
{
    const std::string body =
        devserver::encodeThrift(seal(devserver::testing::wideListEntry(), false));
    EXPECT_LT(body.size(), 10000u);
    const devserver::LoggedRequest request = envelopeRequest(body);
    devserver::AnalyticsLogService service(":memory:");
    auto refuse = [&] { service.handle(request); };

    EXPECT_LT(devserver::testing::threadMilliseconds(refuse, 5), 10.0);
    if (devserver::testing::residentMemoryIsMeasurable()) {
        EXPECT_LT(devserver::testing::peakGrowthKiB(refuse), kTenMegabytesInKiB);
    }
    auto rejections = service.rejections();
    ASSERT_FALSE(rejections.empty());
    EXPECT_EQ(rejections.back(), "log entry does not decode: list claims 4194294 elements, 131072 "
                                 "left of the 131072 a message may hold");
    EXPECT_TRUE(service.uploads().empty());
}

// A container's header may name element types other than the schema's: the generated reader
// ignores them and reads the bytes as the schema's type, so bytes the header's type passes over
// can claim a string of 1 GiB or a list of 16 M structs (an envelope of some 260 bytes once cost
// the stand-in up to a gigabyte and several seconds). The walk reads by the schema and refuses
// the header; the reader itself, allowed no claim past the bytes at hand, refuses the claim too.
TEST(AnalyticsLogService, containers_naming_other_types_than_the_schemas_are_refused_cheaply)
{
    const char* const reasons[] = {
        "log entry does not decode: list sessions names elements of type 10, the schema's are of "
        "type 12",
        "log entry does not decode: list sessions names elements of type 10, the schema's are of "
        "type 12",
        "log entry does not decode: map group_info names keys of type 10, the schema's are of "
        "type 11",
    };
    const auto entries = devserver::testing::confusedTypeEntries();
    ASSERT_EQ(entries.size(), std::size(reasons));
    devserver::AnalyticsLogService service(":memory:");
    for (size_t index = 0; index < entries.size(); ++index) {
        SCOPED_TRACE(entries[index].what);
        const std::string body = devserver::encodeThrift(seal(entries[index].bytes, false));
        EXPECT_LT(body.size(), 300u);
        const devserver::LoggedRequest request = envelopeRequest(body);
        auto refuse = [&] { service.handle(request); };
        auto read = [&] {
            EXPECT_ANY_THROW(devserver::decodeThrift<wire::UALogEntry>(entries[index].bytes));
        };
        EXPECT_LT(devserver::testing::threadMilliseconds(refuse), 100.0);
        EXPECT_LT(devserver::testing::threadMilliseconds(read), 100.0);
        if (devserver::testing::residentMemoryIsMeasurable()) {
            EXPECT_LT(devserver::testing::peakGrowthKiB(refuse), kSixteenMegabytesInKiB);
            EXPECT_LT(devserver::testing::peakGrowthKiB(read), kSixteenMegabytesInKiB);
        }
        EXPECT_EQ(service.rejections().back(), reasons[index]);
    }
    EXPECT_TRUE(service.uploads().empty());
}

// The walk reads a field by its declared type only when it comes as that type: a field of
// another type, or one the struct does not declare, is passed over by its own codes, as the
// generated reader skips it. Within declared structs, however deep, a header naming other
// element types is refused.
TEST(AnalyticsLogService, the_size_walk_reads_declared_fields_by_the_schema)
{
    // Field `id` of type `type`, then `value`.
    auto field = [](char type, char id, const std::string& value) {
        return std::string(1, type) + std::string("\x00", 1) + id + value;
    };
    const std::string oneI64 = std::string("\x0A", 1) + be32(1) + std::string(8, '\x01');
    const std::string emptyEvent = std::string("\x0C", 1) + be32(1) + '\0';
    struct Case {
        const char* what;
        std::string entry;
        std::optional<std::string> fault;
    };
    const Case cases[] = {
        {"sessions as declared: one empty session",
         field('\x0F', 7, std::string("\x0C", 1) + be32(1) + '\0') + '\0', std::nullopt},
        {"sessions sent as a string: skipped", field('\x0B', 7, be32(3) + "abc") + '\0',
         std::nullopt},
        {"an undeclared field, a list of i64: skipped", field('\x0F', 40, oneI64) + '\0',
         std::nullopt},
        {"events of an instant message as declared",
         field('\x0F', 6, std::string("\x0C", 1) + be32(1) + field('\x0F', 3, emptyEvent) + '\0') +
             '\0',
         std::nullopt},
        {"events of an instant message named i64",
         field('\x0F', 6, std::string("\x0C", 1) + be32(1) + field('\x0F', 3, oneI64) + '\0') +
             '\0',
         "list events names elements of type 10, the schema's are of type 12"},
        {"a property map of an event named string to i64",
         field('\x0F', 6,
               std::string("\x0C", 1) + be32(1) +
                   field('\x0F', 3,
                         std::string("\x0C", 1) + be32(1) +
                             field('\x0D', 2, std::string("\x0B\x0A", 2) + be32(0)) + '\0') +
                   '\0') +
             '\0',
         "map properties names values of type 10, the schema's are of type 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            devserver::thriftSizeFault(c.entry, &devserver::AnalyticsLogService::entrySchema()),
            c.fault);
    }
}

// An envelope may come gzip-encoded: the server inflates it for the service, up to 4 MiB. A body
// of some 65 KB holding 64 MiB is refused past that, at no more cost than the 4 MiB.
TEST(AnalyticsLogService, an_encoded_envelope_is_inflated_up_to_4_MiB)
{
    Server server;
    AnalyticsServer analytics(server);
    httplib::Headers headers = envelopeHeaders();
    headers.emplace("Content-Encoding", "gzip");

    const std::string envelope =
        devserver::encodeThrift(seal(devserver::encodeThrift(sampleEntry()), false));
    auto sound = post(server, devserver::gzipCompress(envelope), headers);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->status, 200);
    ASSERT_EQ(analytics.uploads().size(), 1u);
    EXPECT_EQ(analytics.uploads()[0].envelopeBytes, envelope);

    const std::string bomb = devserver::testing::gzipOfZeros(uint64_t{64} << 20);
    std::optional<httplib::Result> refused;
    auto send = [&] { refused.emplace(post(server, bomb, headers)); };
    if (devserver::testing::residentMemoryIsMeasurable()) {
        EXPECT_LT(devserver::testing::peakGrowthKiB(send), kTenMegabytesInKiB);
    } else {
        send();
    }
    ASSERT_TRUE(refused && *refused);
    EXPECT_EQ((*refused)->status, 413);
    EXPECT_EQ((*refused)->body, "the gzip body inflates past 4194304 bytes\n");
    EXPECT_EQ(analytics.uploads().size(), 1u);
}

TEST(AnalyticsLogService, the_scripted_code_comes_with_an_imprint_it_signs)
{
    Server server;
    AnalyticsServer analytics(server);
    AnalyticsLogReply reply;
    reply.respCode = 0;
    reply.msg = "later";
    reply.imprint = {{"b", std::nullopt, 6, "g2"}, {"A", "1", 5, "g1"}};
    reply.imprintVersion = 3;
    analytics.setLogReply(reply);
    auto result =
        post(server, devserver::encodeThrift(seal(devserver::encodeThrift(sampleEntry()), false)));
    ASSERT_TRUE(result);
    auto response = devserver::decodeThrift<wire::Response>(result->body);
    EXPECT_EQ(response.resp_code, 0);
    EXPECT_EQ(response.msg, "later");
    EXPECT_EQ(response.imprint.version, 3);
    EXPECT_FALSE(response.imprint.property.at("b").__isset.value);
    EXPECT_EQ(response.imprint.property.at("A").value, "1");
    // MD5 of "A15g1" "b6g2" "3": keys sorted without regard to case.
    EXPECT_EQ(response.imprint.checksum, "09a063f9cf16d346772f4d871ff14324");
}

TEST(AnalyticsLogService, scripted_faults_spoil_the_reply_but_keep_the_upload)
{
    using Fault = AnalyticsLogReply::Fault;
    struct Case {
        Fault fault;
        int status;
        const char* contentType;
        bool decodes;
    };
    const Case cases[] = {
        {Fault::ServerError, 500, "application/thrift", true},
        {Fault::CharsetContentType, 200, "application/thrift; charset=utf-8", true},
        {Fault::EmptyBody, 200, "application/thrift", false},
        {Fault::GarbageBody, 200, "application/thrift", false},
    };
    Server server;
    AnalyticsServer analytics(server);
    const std::string body =
        devserver::encodeThrift(seal(devserver::encodeThrift(sampleEntry()), false));
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        AnalyticsLogReply reply;
        reply.fault = c.fault;
        analytics.setLogReply(reply);
        auto result = post(server, body);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.contentType);
        bool decodes = !result->body.empty();
        try {
            EXPECT_EQ(devserver::decodeThrift<wire::Response>(result->body).resp_code, 1);
        } catch (const std::exception&) {
            decodes = false;
        }
        EXPECT_EQ(decodes, c.decodes);
    }
    EXPECT_EQ(analytics.uploads().size(), std::size(cases));
}

} // namespace
