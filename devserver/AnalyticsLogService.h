#pragma once

// devserver::AnalyticsLogService is the analytics log service's stand-in behind POST
// "/app_logs" (devserver::AnalyticsServer routes to it). It takes one envelope a request, checks
// it as the real service would (the two "envelope" headers, the SDK and time headers, every
// envelope field, the checksum), decrypts the entity when "codex" is 1, inflates it, decodes the
// log entry, keeps the envelope and the entry in SQLite and answers a Response in Thrift's binary
// protocol. It decodes and encodes with the classes thrift-compiler generates from
// devserver/analytics_log.thrift, never with the client's, so the client's hand-written wire form
// is checked by an independent reader. An envelope that fails a check is refused the way the
// service refuses: HTTP 200 with a Response whose resp_code is 0 and whose msg is the reason,
// which the service also keeps. Sizes are checked before anything is allocated for them, by the
// schema's types (which the generated reader reads by, whatever the bytes name), and the reader
// runs with no string or container allowed past the bytes at hand, so a small request cannot
// make the stand-in reserve memory it claims.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "devserver/Server.h"
#include "devserver/analytics_log_types.h"

namespace devserver {

struct ThriftStructSchema;

/// One envelope the service accepted, as it was stored.
struct AnalyticsUpload {
    int64_t id = 0;
    /// The app key the envelope was filed under: its `address`.
    std::string appKey;
    /// The request's header fields as received.
    Fields headers;
    /// The request body: the encoded envelope.
    std::string envelopeBytes;
    analytics_log::TYEnvelope envelope;
    /// The encoded log entry, decrypted and inflated.
    std::string entryBytes;
    analytics_log::UALogEntry entry;
};

/// What the service answers to an accepted envelope.
struct AnalyticsLogReply {
    enum class Fault {
        None,
        /// The Response, with HTTP status 500.
        ServerError,
        /// The Response, as "application/thrift; charset=utf-8".
        CharsetContentType,
        /// HTTP 200 "application/thrift" without a body.
        EmptyBody,
        /// HTTP 200 "application/thrift" with bytes that are no Response.
        GarbageBody,
    };
    struct ImprintEntry {
        std::string key;
        /// None: the entry tells the client to drop its value.
        std::optional<std::string> value;
        int64_t ts = 0;
        std::string guid;
    };

    int32_t respCode = 1;
    std::optional<std::string> msg;
    /// Sent as the Response's imprint, signed by the service, when set.
    std::optional<std::vector<ImprintEntry>> imprint;
    int32_t imprintVersion = 1;
    Fault fault = Fault::None;
};

/// Why the service refused an envelope, as kept and sent back in the Response's msg.
struct AnalyticsRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// An envelope taken apart: the envelope and its encoded log entry, decrypted and inflated.
struct OpenedEnvelope {
    analytics_log::TYEnvelope envelope;
    std::string entryBytes;
};

class AnalyticsLogService {
public:
    static constexpr const char* kPath = "/app_logs";
    static constexpr const char* kThriftContentType = "application/thrift";
    /// The longest encoded log entry an envelope may carry (the client sends less than 4 MiB).
    static constexpr int32_t kMaximumEntryLength = 4194303;
    /// The most an encoded request body may inflate to before the service reads it: 4 MiB, far
    /// more than an envelope file may hold (256 KiB).
    static constexpr size_t kMaximumInflatedRequestLength = size_t{4} << 20;

    /// Keeps its uploads in the SQLite database at `databasePath` (":memory:" for none on disk).
    /// Throws std::runtime_error when the database cannot be opened.
    explicit AnalyticsLogService(const std::string& databasePath);
    ~AnalyticsLogService();
    AnalyticsLogService(const AnalyticsLogService&) = delete;
    AnalyticsLogService& operator=(const AnalyticsLogService&) = delete;

    /// Checks, stores and answers one request (safe from any thread).
    Reply handle(const LoggedRequest& request);

    /// Decodes and checks the envelope `body` holds (every field, the checksum, the entry's
    /// length, its decryption, inflation and decoding); throws AnalyticsRefusal otherwise. Needs
    /// neither a request nor the database.
    static OpenedEnvelope openEnvelope(const std::string& body);
    /// The envelope's and the log entry's structs as devserver/analytics_log.thrift declares
    /// them, for the size walk.
    static const ThriftStructSchema& envelopeSchema();
    static const ThriftStructSchema& entrySchema();

    void setReply(AnalyticsLogReply reply);
    /// The uploads accepted so far, in order, read back from the database and decoded.
    std::vector<AnalyticsUpload> uploads() const;
    /// Why each refused request was refused, in order ("checksum mismatch", ...).
    std::vector<std::string> rejections() const;

    /// The imprint checksum the client checks: the MD5, in lower-case hex, of each entry (keys
    /// sorted without regard to case) as key, value (when set), ts and guid, then the version.
    static std::string imprintChecksum(const analytics_log::Imprint& imprint);
    /// The envelope checksum: the MD5, in lower-case hex, of signature, serial number, time,
    /// length and guid.
    static std::string envelopeChecksum(const analytics_log::TYEnvelope& envelope);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// Encodes a message bare (no message header) in Thrift's binary protocol.
template <class Message> std::string encodeThrift(const Message& message)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    message.write(&protocol);
    return buffer->getBufferAsString();
}

/// Decodes a bare message that fills `bytes` exactly; throws (Thrift's exceptions, or
/// std::runtime_error for bytes left over) otherwise.
template <class Message> Message decodeThrift(const std::string& bytes)
{
    // The reader makes room for what a string or a container claims before it reads them: no
    // claim may reach past the bytes at hand.
    const auto limit = static_cast<int32_t>(
        std::min<size_t>(std::max<size_t>(bytes.size(), 1), std::numeric_limits<int32_t>::max()));
    // The buffer only reads the bytes (OBSERVE); they outlive it.
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
        reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())),
        static_cast<uint32_t>(bytes.size()), apache::thrift::transport::TMemoryBuffer::OBSERVE,
        std::make_shared<apache::thrift::TConfiguration>(limit));
    apache::thrift::protocol::TBinaryProtocol protocol(buffer, limit, limit, false, true);
    Message message;
    message.read(&protocol);
    if (buffer->available_read() != 0)
        throw std::runtime_error(std::to_string(buffer->available_read()) + " bytes left over");
    return message;
}

} // namespace devserver
