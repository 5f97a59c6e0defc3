/*
 * Receives analytics uploads by HTTP POST, checks their headers and Thrift envelope, opens the
 * envelope's entity (decrypting it when asked, then inflating it) and decodes the log entry
 * inside, keeping each accepted upload and each refusal's reason in SQLite. handle() runs the
 * checks in a fixed order: headers, SDK header, envelope decode, envelope fields, entity, entry.
 * Any Refusal thrown on the way is stored as a rejection and answered with a Thrift Response whose
 * resp_code is 0, while accepted uploads get the reply set by setReply(). One SQLite connection
 * and that reply live in State and are used only under its mutex, so handle, setReply, uploads and
 * rejections never overlap.
 */
#include "devserver/AnalyticsLogService.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>
#include <stdexcept>

#include <openssl/evp.h>
#include <sqlite3.h>
#include <zlib.h>

#include "devserver/Authenticator.h"
#include "devserver/ThriftSizeCheck.h"

#include "analytics/TrackleEnvelopeCipher.h"

namespace devserver {

namespace analytics_log {
// devserver/analytics_log.thrift described as JSON, generated at build time.
extern const char kSchemaJSON[];
} // namespace analytics_log

namespace {

using analytics_log::Imprint;
using analytics_log::Response;
using analytics_log::TYEnvelope;
using analytics_log::UALogEntry;

// Msg-Type and Content-Type must both equal this text exactly, so a value with a parameter such as
// a charset is refused.
constexpr const char* kEnvelopeType = "envelope";
// Lengths in hex characters: signature and guid are 64, checksum is 32 (an MD5 in hex), and the
// SDK header's key digest is 32.
constexpr size_t kHexSignatureLength = 64;
constexpr size_t kChecksumLength = 32;
constexpr size_t kKeyDigestLength = 32;

// Bytes that make a Thrift reader give up: a string field that says it is 100 bytes long and
// holds 3.
constexpr char kGarbage[] = {0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x64, 'a', 'b', 'c'};

// An upload keeps the raw headers, the envelope body, the inflated entry and the envelope's
// address as its app key; a rejection keeps only its reason. IF NOT EXISTS lets an existing
// database file be opened again with its rows kept.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS uploads (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    headers TEXT NOT NULL,
    envelope BLOB NOT NULL,
    entry BLOB NOT NULL,
    app_key BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS rejections (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    reason TEXT NOT NULL
);
)sql";

using Refusal = AnalyticsRefusal;

// Exact length, and only 0-9 or a-f, so an upper-case "AB" fails even at the right length.
bool isLowerHex(const std::string& text, size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

// Turns each pair of hex digits into one byte; an odd last digit is dropped, so "0a1" gives the
// single byte 0x0a. Its only caller passes a signature already checked as 64 lower-case digits,
// which gives 32 bytes.
std::string bytesFromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// AES-128-CBC with PKCS#7 padding under the shared fixed IV.
std::string decrypt(const std::string& cipherText, const std::string& key)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // Sized one AES block (16 bytes) past the cipher text, the most that update and final together
    // can write.
    std::string plain(cipherText.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // Every failing step, including padding that does not check out at the final step, becomes the
    // same Refusal.
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           kTrackleEnvelopeIV.data()) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &written,
                          reinterpret_cast<const unsigned char*>(cipherText.data()),
                          static_cast<int>(cipherText.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1)
        throw Refusal("entity does not decrypt");
    // Keeps only what update and final wrote, so the padding is gone: 32 cipher bytes that end in
    // 5 padding bytes leave 27.
    plain.resize(static_cast<size_t>(written + last));
    return plain;
}

// A missing header becomes a Refusal naming it, so it is stored as a rejection rather than failing
// the request.
std::string headerOrRefuse(const LoggedRequest& request, std::string_view name)
{
    std::optional<std::string> value = request.header(name);
    if (!value)
        throw Refusal("missing header " + std::string(name));
    return *value;
}

// The checks of the request's headers that need nothing of the envelope.
void checkHeaders(const LoggedRequest& request)
{
    for (const char* name : {"Msg-Type", "Content-Type"}) {
        if (headerOrRefuse(request, name) != kEnvelopeType)
            throw Refusal(std::string(name) + " is not \"envelope\"");
    }
    // Must be one or more decimal digits; "-5" and "1.5" are refused, and the number's size is not
    // checked.
    std::string utc = headerOrRefuse(request, "X-Trackle-UTC");
    if (utc.empty() ||
        !std::all_of(utc.begin(), utc.end(), [](char c) { return std::isdigit((unsigned char)c); }))
        throw Refusal("X-Trackle-UTC is not a number of milliseconds");
}

// The SDK header ends in the upper-case MD5 of the app key the client holds when it uploads.
// That key need not be the envelope's: an envelope packed before the app changed its key is
// still sent, and is filed under the key it was packed with.
void checkSdkHeader(const LoggedRequest& request)
{
    std::string sdk = headerOrRefuse(request, "X-Trackle-Sdk");
    // With no space, rfind gives npos and npos + 1 wraps to 0, so the whole header is taken as the
    // digest.
    std::string keyDigest = sdk.substr(sdk.rfind(' ') + 1);
    // Unlike the envelope's lower-case hex fields, this digest must be upper-case.
    if (keyDigest.size() != kKeyDigestLength ||
        !std::all_of(keyDigest.begin(), keyDigest.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
        }))
        throw Refusal("X-Trackle-Sdk does not end in 32 upper-case hex digits");
}

// Every listed field must be present; codex is not listed because openEntity treats a missing one
// as 0. The checksum is checked last, since it is computed from signature, serial_num, ts_secs,
// length and guid, which must already be well formed.
void checkEnvelopeFields(const TYEnvelope& envelope)
{
    const auto& set = envelope.__isset;
    for (auto [present, name] : {std::pair{set.version, "version"},
                                 {set.address, "address"},
                                 {set.signature, "signature"},
                                 {set.serial_num, "serial_num"},
                                 {set.ts_secs, "ts_secs"},
                                 {set.length, "length"},
                                 {set.entity, "entity"},
                                 {set.guid, "guid"},
                                 {set.checksum, "checksum"}}) {
        if (!present)
            throw Refusal(std::string("envelope without ") + name);
    }
    if (envelope.address.empty())
        throw Refusal("envelope with an empty address");
    // The length becomes the inflater's size_t limit in openEntity, so a negative one is refused
    // here first.
    if (envelope.length < 0 || envelope.length > AnalyticsLogService::kMaximumEntryLength)
        throw Refusal("length " + std::to_string(envelope.length) + " is outside 0 to " +
                      std::to_string(AnalyticsLogService::kMaximumEntryLength));
    if (!isLowerHex(envelope.signature, kHexSignatureLength))
        throw Refusal("signature is not 64 lower-case hex digits");
    if (!isLowerHex(envelope.guid, kHexSignatureLength))
        throw Refusal("guid is not 64 lower-case hex digits");
    if (!isLowerHex(envelope.checksum, kChecksumLength))
        throw Refusal("checksum is not 32 lower-case hex digits");
    if (AnalyticsLogService::envelopeChecksum(envelope) != envelope.checksum)
        throw Refusal("checksum mismatch");
}

// Inflates a gzip or zlib stream (either header told apart by itself) into a text a piece at a
// time, as a reader asks for more, never past a limit.
class Inflater {
public:
    // more() works only while Inflating. Whole means the stream ended with all input used,
    // Trailing that it ended with input left, Broken that zlib failed, and OverLimit that the next
    // piece would pass the limit.
    enum class State { Inflating, Whole, Broken, OverLimit, Trailing };

    // The stream's bytes are read in place and `out` is held by reference, so both must outlive
    // the Inflater.
    Inflater(std::string_view stream, size_t limit, std::string& out) : m_limit(limit), m_out(out)
    {
        // 15 window bits plus 32: the gzip or zlib header is recognised by itself.
        if (inflateInit2(&m_stream, 15 + 32) != Z_OK) {
            // m_initialised stays false, so the destructor does not call inflateEnd on a stream
            // that never started.
            m_state = State::Broken;
            return;
        }
        m_initialised = true;
        // zlib's input pointer is not const; the bytes are only read.
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
        m_stream.avail_in = static_cast<uInt>(stream.size());
    }
    ~Inflater()
    {
        if (m_initialised)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Adds the next piece to the text; false once the stream has ended, broken or gone past the
    // limit.
    bool more()
    {
        if (m_state != State::Inflating)
            return false;
        // At most 64 KiB are made per call.
        char buffer[65536];
        m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
        m_stream.avail_out = sizeof buffer;
        int result = inflate(&m_stream, Z_NO_FLUSH);
        size_t produced = sizeof buffer - m_stream.avail_out;
        // The output never passes the limit, so the subtraction cannot wrap. With a limit of 100
        // and 90 bytes held, a piece of 11 sets OverLimit and none of it is appended.
        if (produced > m_limit - m_out.size()) {
            m_state = State::OverLimit;
            return false;
        }
        m_out.append(buffer, produced);
        // A stream that ends with input left over is Trailing rather than Whole.
        if (result == Z_STREAM_END)
            m_state = m_stream.avail_in == 0 ? State::Whole : State::Trailing;
        else if (result != Z_OK)
            m_state = State::Broken;
        // A piece made together with the end still counts, so this returns true once more and the
        // following call returns false.
        return produced > 0 || m_state == State::Inflating;
    }

    State finish()
    {
        // Drains the rest, so the state returned describes the whole stream and not only what the
        // size walk read.
        while (more()) {
        }
        return m_state;
    }

private:
    z_stream m_stream{};
    bool m_initialised = false;
    size_t m_limit;
    std::string& m_out;
    State m_state = State::Inflating;
};

// The encoded log entry the envelope carries, checked by the size walk as it is inflated: a
// claim no entry may make (more elements than a message may hold, nesting too deep) is refused
// from the first piece, before the rest is made.
std::string openEntity(const TYEnvelope& envelope)
{
    // Codex 0 means the entity is only compressed; 1 means it is AES-encrypted and then
    // compressed.
    int32_t codex = envelope.__isset.codex ? envelope.codex : 0;
    std::string decrypted;
    std::string_view compressed;
    if (codex == 0) {
        compressed = envelope.entity;
    } else if (codex == 1) {
        // The key: the 16 signature bytes after the first.
        decrypted = decrypt(envelope.entity, bytesFromHex(envelope.signature).substr(1, 16));
        // The view points into `decrypted`, which lives until the function returns.
        compressed = decrypted;
    } else {
        // Any other codex is refused before any decrypting or inflating is done.
        throw Refusal("unknown codex " + std::to_string(codex));
    }
    // Inflating stops at the length the envelope states: an entity claiming more is refused
    // without the rest ever being made.
    const auto length = static_cast<size_t>(envelope.length);
    // Grown as it comes, not reserved: a claim refused at the first piece costs that piece alone.
    std::string entry;
    // The envelope's length is the limit, so an entity that would inflate past it is stopped at
    // the first piece too many.
    Inflater inflater(compressed, length, entry);
    bool dependsOnLength = false;
    // The size walk pulls bytes through inflater.more() as it needs them, so a bad claim is found
    // before the rest is inflated.
    std::optional<std::string> fault = thriftSizeFault(
        entry, length, [&] { return inflater.more(); }, &AnalyticsLogService::entrySchema(),
        &dependsOnLength);
    // A fault the walk does not mark as depending on the length is refused at once; any other
    // fault waits until the inflater's state can name the cause.
    if (fault && !dependsOnLength)
        throw Refusal("log entry does not decode: " + *fault);
    // A fault of bytes that fell short may come from a stream that is broken, or longer or
    // shorter than the envelope says: that is the reason given first.
    switch (inflater.finish()) {
    case Inflater::State::OverLimit:
        throw Refusal("entity inflates past its length " + std::to_string(envelope.length));
    case Inflater::State::Broken:
    case Inflater::State::Inflating: throw Refusal("entity does not inflate");
    // Bytes after the end of the compressed stream are refused rather than ignored.
    case Inflater::State::Trailing: throw Refusal("entity has bytes after its stream");
    case Inflater::State::Whole: break;
    }
    // A whole stream that makes fewer bytes than stated is refused: a length of 100 that inflates
    // to 80 names both sizes.
    if (entry.size() != length)
        throw Refusal("entry is " + std::to_string(entry.size()) + " bytes, the envelope says " +
                      std::to_string(envelope.length));
    // A held-back fault that the stream and length checks did not explain is still refused.
    if (fault)
        throw Refusal("log entry does not decode: " + *fault);
    return entry;
}

// The message `bytes` hold, once the size walk has passed them as `schema` (`walked`, or here).
template <class Message>
Message decodeOrRefuse(const std::string& bytes, const char* what, const ThriftStructSchema& schema,
                       bool walked = false)
{
    // `walked` skips the size walk when openEntity has already made it while inflating.
    if (std::optional<std::string> fault = walked ? std::nullopt : thriftSizeFault(bytes, &schema))
        throw Refusal(std::string(what) + " does not decode: " + *fault);
    try {
        // Exceptions from decodeThrift become Refusals with the same prefix, so they are stored as
        // rejections.
        return decodeThrift<Message>(bytes);
    } catch (const std::exception& error) {
        throw Refusal(std::string(what) + " does not decode: " + error.what());
    }
}

// One "name: value" line per header, keeping order and repeats; decodeHeaders reads this back for
// uploads().
std::string encodeHeaders(const Fields& headers)
{
    std::string text;
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\n";
    return text;
}

// Splits into lines at each newline and splits each line at its first ": "; the last line needs no
// newline.
Fields decodeHeaders(std::string_view text)
{
    Fields headers;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        size_t colon = line.find(": ");
        headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(line.substr(colon + 2)));
        // With no newline left, the whole remainder is used up and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return headers;
}

// msg and imprint are set only when the script gives them. The imprint's checksum is computed
// after its properties and version are set, so it equals imprintChecksum of what the client
// decodes.
Response makeResponse(const AnalyticsLogReply& script)
{
    Response response;
    response.__set_resp_code(script.respCode);
    if (script.msg)
        response.__set_msg(*script.msg);
    if (script.imprint) {
        Imprint imprint;
        std::map<std::string, analytics_log::ImprintValue> property;
        for (const auto& entry : *script.imprint) {
            analytics_log::ImprintValue value;
            if (entry.value)
                value.__set_value(*entry.value);
            value.__set_ts(entry.ts);
            value.__set_guid(entry.guid);
            // A key given twice keeps its later value.
            property[entry.key] = value;
        }
        imprint.__set_property(property);
        imprint.__set_version(script.imprintVersion);
        imprint.__set_checksum(AnalyticsLogService::imprintChecksum(imprint));
        response.__set_imprint(imprint);
    }
    return response;
}

Reply thriftReply(const AnalyticsLogReply& script)
{
    Reply reply;
    reply.contentType = AnalyticsLogService::kThriftContentType;
    reply.body = encodeThrift(makeResponse(script));
    // A fault changes the encoded reply: status 500 with the normal body, a charset added to the
    // content type, an empty body, or the unreadable kGarbage bytes.
    switch (script.fault) {
    case AnalyticsLogReply::Fault::None: break;
    case AnalyticsLogReply::Fault::ServerError: reply.status = 500; break;
    case AnalyticsLogReply::Fault::CharsetContentType:
        reply.contentType += "; charset=utf-8";
        break;
    case AnalyticsLogReply::Fault::EmptyBody: reply.body.clear(); break;
    case AnalyticsLogReply::Fault::GarbageBody: reply.body.assign(kGarbage, sizeof kGarbage); break;
    }
    return reply;
}

struct DatabaseCloser {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A null blob pointer, from an empty blob or a NULL value, gives an empty text; the pointer is
// fetched before the size.
std::string columnBytes(sqlite3_stmt* statement, int column)
{
    const void* bytes = sqlite3_column_blob(statement, column);
    return bytes ? std::string(static_cast<const char*>(bytes),
                               static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

} // namespace

struct AnalyticsLogService::State {
    // Requests arrive on the server's threads; one connection, used under this lock.
    mutable std::mutex mutex;
    // Closed by DatabaseCloser when State is destroyed.
    std::unique_ptr<sqlite3, DatabaseCloser> database;
    AnalyticsLogReply reply;

    // The message carries SQLite's latest error on this connection.
    [[noreturn]] void fail(const char* step) const
    {
        throw std::runtime_error(std::string("analytics stand-in: SQLite ") + step +
                                 " failed: " + sqlite3_errmsg(database.get()));
    }

    // The handle finalises the statement when it goes out of scope, including when a later step
    // throws through fail().
    StatementHandle prepare(const char* sql) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
            fail("prepare");
        return StatementHandle(statement);
    }

    // Binds each text as a blob (headers are text too; a blob keeps any byte) and runs it.
    void insert(const char* sql, const std::vector<std::string_view>& values) const
    {
        // SQLITE_TRANSIENT makes SQLite copy each value while binding, so the views may refer to
        // temporaries such as the encoded headers.
        StatementHandle statement = prepare(sql);
        for (size_t i = 0; i < values.size(); ++i) {
            if (sqlite3_bind_blob(statement.get(), static_cast<int>(i + 1), values[i].data(),
                                  static_cast<int>(values[i].size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK)
                fail("bind");
        }
        // An INSERT needs one step and ends with SQLITE_DONE; anything else throws runtime_error.
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            fail("insert");
    }
};

AnalyticsLogService::AnalyticsLogService(const std::string& databasePath)
    : m_state(std::make_unique<State>())
{
    sqlite3* opened = nullptr;
    int result = sqlite3_open_v2(databasePath.c_str(), &opened,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is kept even when opening fails, so DatabaseCloser still releases any connection
    // SQLite returned.
    m_state->database.reset(opened);
    if (result != SQLITE_OK)
        throw std::runtime_error("analytics stand-in: cannot open the database " + databasePath);
    char* message = nullptr;
    // sqlite3_exec runs both CREATE statements of kSchema.
    if (sqlite3_exec(opened, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite may give no message, and then the reason is empty.
        std::string reason = message ? message : "";
        sqlite3_free(message);
        throw std::runtime_error("analytics stand-in: cannot set up the database: " + reason);
    }
}

AnalyticsLogService::~AnalyticsLogService() = default;

Reply AnalyticsLogService::handle(const LoggedRequest& request)
{
    // A method other than POST is answered before the lock is taken and is recorded nowhere.
    if (request.method != "POST")
        return Reply::text("POST an envelope", 405);
    // The lock is held across the checks and the insert, so rows are stored in the order their
    // requests took the lock.
    std::lock_guard lock(m_state->mutex);
    try {
        checkHeaders(request);
        checkSdkHeader(request);
        OpenedEnvelope opened = openEnvelope(request.body);
        m_state->insert(
            "INSERT INTO uploads (headers, envelope, entry, app_key) VALUES (?, ?, ?, ?)",
            {encodeHeaders(request.headers), request.body, opened.entryBytes,
             opened.envelope.address});
    } catch (const Refusal& refusal) {
        // The reason is stored before answering; a SQLite failure here throws runtime_error out of
        // handle.
        m_state->insert("INSERT INTO rejections (reason) VALUES (?)", {refusal.what()});
        // The client reads an HTTP error as a network failure and keeps the file for ever; the
        // service's own refusal is a Response it reads, and drops the file for.
        AnalyticsLogReply refused;
        // resp_code 0 with the reason as msg is how a refusal reaches the client.
        refused.respCode = 0;
        refused.msg = refusal.what();
        return thriftReply(refused);
    }
    // An accepted upload gets whatever reply setReply() last set, or a default-built one if it was
    // never called.
    return thriftReply(m_state->reply);
}

// The envelope is decoded with a size walk, its fields are checked, its entity is opened, and the
// entry is then decoded without a second walk, only to show that it parses.
OpenedEnvelope AnalyticsLogService::openEnvelope(const std::string& body)
{
    OpenedEnvelope opened;
    opened.envelope = decodeOrRefuse<TYEnvelope>(body, "envelope", envelopeSchema());
    checkEnvelopeFields(opened.envelope);
    opened.entryBytes = openEntity(opened.envelope);
    decodeOrRefuse<UALogEntry>(opened.entryBytes, "log entry", entrySchema(), true);
    return opened;
}

namespace {

const ThriftStructSchema& schemaStruct(const char* name)
{
    // Parsed once on first use from the JSON built into the program; a local static is set up only
    // once even when threads race.
    static const ThriftSchema schema(analytics_log::kSchemaJSON);
    const ThriftStructSchema* found = schema.structNamed(name);
    // A missing struct throws logic_error, not a Refusal, so handle does not store it as a
    // rejection.
    if (!found)
        throw std::logic_error(std::string("the analytics log schema has no struct ") + name);
    return *found;
}

} // namespace

const ThriftStructSchema& AnalyticsLogService::envelopeSchema()
{
    return schemaStruct("TYEnvelope");
}

const ThriftStructSchema& AnalyticsLogService::entrySchema()
{
    return schemaStruct("UALogEntry");
}

void AnalyticsLogService::setReply(AnalyticsLogReply reply)
{
    std::lock_guard lock(m_state->mutex);
    // Only replies to uploads accepted after this call change.
    m_state->reply = std::move(reply);
}

// Rows are decoded again on each call; an exception from decodeThrift leaves this function.
std::vector<AnalyticsUpload> AnalyticsLogService::uploads() const
{
    std::lock_guard lock(m_state->mutex);
    StatementHandle query =
        m_state->prepare("SELECT id, headers, envelope, entry, app_key FROM uploads ORDER BY id");
    std::vector<AnalyticsUpload> uploads;
    // The loop stops at the last row or at the first step that does not return a row.
    while (sqlite3_step(query.get()) == SQLITE_ROW) {
        AnalyticsUpload upload;
        upload.id = sqlite3_column_int64(query.get(), 0);
        upload.headers = decodeHeaders(columnBytes(query.get(), 1));
        upload.envelopeBytes = columnBytes(query.get(), 2);
        upload.envelope = decodeThrift<TYEnvelope>(upload.envelopeBytes);
        upload.entryBytes = columnBytes(query.get(), 3);
        upload.entry = decodeThrift<UALogEntry>(upload.entryBytes);
        upload.appKey = columnBytes(query.get(), 4);
        uploads.push_back(std::move(upload));
    }
    return uploads;
}

std::vector<std::string> AnalyticsLogService::rejections() const
{
    std::lock_guard lock(m_state->mutex);
    StatementHandle query = m_state->prepare("SELECT reason FROM rejections ORDER BY id");
    std::vector<std::string> reasons;
    while (sqlite3_step(query.get()) == SQLITE_ROW)
        reasons.push_back(columnBytes(query.get(), 0));
    return reasons;
}

// Sorts the keys ignoring case (stable_sort keeps "Ab" and "aB" in the map's order), then joins
// each key, its value or nothing, its ts and its guid, and ends with the version. One key "k" with
// value "v", ts 5 and guid "g", at version 2, gives the MD5 of "kv5g2".
std::string AnalyticsLogService::imprintChecksum(const Imprint& imprint)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : imprint.property)
        keys.push_back(key);
    auto folded = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
        return folded(a) < folded(b);
    });
    std::string text;
    for (const std::string& key : keys) {
        const auto& entry = imprint.property.at(key);
        text +=
            key + (entry.__isset.value ? entry.value : "") + std::to_string(entry.ts) + entry.guid;
    }
    return md5Hex(text + std::to_string(imprint.version));
}

// Only signature, serial_num, ts_secs, length and guid count, in that order; the address and
// entity do not. A serial of 7, ts of 100 and length of 20 add "710020" between the signature and
// the guid.
std::string AnalyticsLogService::envelopeChecksum(const TYEnvelope& envelope)
{
    return md5Hex(envelope.signature + std::to_string(envelope.serial_num) +
                  std::to_string(envelope.ts_secs) + std::to_string(envelope.length) +
                  envelope.guid);
}

} // namespace devserver
