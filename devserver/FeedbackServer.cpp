/*
 * Serves the feedback chat's count, history, send and file routes from one SQLite connection kept
 * in a shared State, which the route lambdas reach only through weak pointers, so a request
 * arriving after destruction gets 503. Each chat route reads the token from form or multipart
 * fields, takes State's mutex and dispatches on FeedbackPath to count, history or send. Every
 * query after setup goes through run, which binds values in order and returns each row as byte
 * strings. send and addMessage wrap their inserts in BEGIN and COMMIT, rolling back on any
 * exception. history stores the newest id per token in readers, and unreadCount compares against
 * it.
 */
#include "devserver/FeedbackServer.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <variant>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "devserver/Database.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

// messages holds every conversation, keyed by token; files keeps the bytes of photos and voice
// messages under the names insert makes; readers keeps, per token, the highest message id a
// history download has covered; answers queues staff replies that send takes oldest first. IF NOT
// EXISTS lets an existing file be reopened with its data kept.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    token TEXT NOT NULL,
    from_user INTEGER NOT NULL,
    type TEXT NOT NULL,
    content TEXT NOT NULL,
    time INTEGER NOT NULL,
    voice_length TEXT NOT NULL,
    feedback_type TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS files (
    name TEXT PRIMARY KEY,
    content_type TEXT NOT NULL,
    bytes BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS readers (
    token TEXT PRIMARY KEY,
    last_read_id INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS answers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    token TEXT NOT NULL,
    text TEXT NOT NULL
);
)sql";

// messageOf reads these columns by position, so the order here and the indexes there must change
// together.
constexpr const char* kMessageColumns =
    "id, from_user, type, content, time, voice_length, feedback_type";

// send requires an "image" upload to start with these bytes.
constexpr std::string_view kPNGSignature("\x89PNG\r\n\x1a\n", 8);
// send requires a "music" upload to start with these bytes.
constexpr std::string_view kAMRMagic("#!AMR\n", 6);

using JSON = nlohmann::ordered_json;

// A value bound to a statement: an integer, a text, or bytes.
struct Blob {
    // Wrapped in its own type so run binds it with sqlite3_bind_blob, while a plain std::string
    // binds as text.
    std::string bytes;
};
using Binding = std::variant<long long, std::string, Blob>;
// A result row, every column read as its bytes (SQLite gives integers as their decimal text).
using Row = std::vector<std::string>;

// The fallback for now() when no Clock was given, in whole seconds since 1970.
long long systemNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A send that stops early, with the reason.
struct Refusal {
    std::string message;
};

// The start of every JSON reply; ordered_json keeps "status" as the first key when more keys are
// added after it.
JSON statusOnly(int status)
{
    return JSON{{"status", status}};
}

// The request's fields: a form body's, or the text parts of a multipart body.
Fields fieldsOf(const LoggedRequest& request)
{
    // Multipart parts take precedence. Otherwise the already parsed formFields are used, and the
    // raw body is parsed only when those are empty, so a request with neither gives an empty list
    // and later "token is missing".
    if (request.parts.empty())
        return request.formFields.empty() ? parseFormFields(request.body) : request.formFields;
    Fields fields;
    for (const Part& part : request.parts) {
        // Parts with a filename are uploads, reached through filePart instead, so they never turn
        // into text fields.
        if (!part.filename)
            fields.emplace_back(part.name, part.content);
    }
    return fields;
}

// When a name repeats, the first occurrence wins; an absent name gives none, which callers turn
// into "" with value_or.
std::optional<std::string> field(const Fields& fields, std::string_view name)
{
    for (const auto& [key, value] : fields) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// Only parts with a filename match, so a text field that is also named "content" is ignored here.
const Part* filePart(const LoggedRequest& request, std::string_view name)
{
    for (const Part& part : request.parts) {
        if (part.name == name && part.filename)
            return &part;
    }
    return nullptr;
}

// Decides which reply answer builds; each route lambda captures one of these values.
enum class FeedbackPath { Count, History, Send };

} // namespace

// Shared with the route lambdas through weak_ptr; all members below are used only while mutex is
// held, except the ones set once in the constructor.
struct FeedbackServer::State {
    // The server's handlers run on its threads; one connection, used under this lock.
    mutable std::mutex mutex;
    DatabaseHandle database;
    std::string basePath;
    std::string serverURL;
    FeedbackServer::Clock clock;

    // Every timestamp the server makes goes through here, so an injected clock makes stored times
    // deterministic in tests.
    long long now() const { return clock ? clock() : systemNow(); }

    std::string fileURL(std::string_view name) const
    {
        return serverURL + basePath + kFeedbackFilePath + "?name=" + std::string(name);
    }

    // Runs one statement; throws std::runtime_error when SQLite fails.
    std::vector<Row> run(std::string_view sql, std::initializer_list<Binding> bindings = {}) const
    {
        // The explicit length lets sql be any string_view. The unique_ptr finalizes the statement
        // on every exit, including the throw in fail. Bindings take positions 1, 2, … in list
        // order, and a ?1 used twice in the SQL counts as one position.
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(database.get(), sql.data(), int(sql.size()), &raw, nullptr) !=
            SQLITE_OK)
            fail(sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        int index = 1;
        for (const Binding& binding : bindings) {
            int result = std::visit(
                [&](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<T, long long>)
                        return sqlite3_bind_int64(raw, index, value);
                    else if constexpr (std::is_same_v<T, std::string>)
                        return sqlite3_bind_text(raw, index, value.data(), int(value.size()),
                                                 SQLITE_TRANSIENT);
                    else
                        return sqlite3_bind_blob(raw, index, value.bytes.data(),
                                                 int(value.bytes.size()), SQLITE_TRANSIENT);
                },
                binding);
            if (result != SQLITE_OK)
                fail(sql);
            ++index;
        }
        std::vector<Row> rows;
        int result = SQLITE_OK;
        // Each column is read as a blob, so integers come back as their decimal text and NULL
        // comes back as "" because the pointer is null and the length is taken as 0.
        while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
            Row row;
            for (int column = 0; column < sqlite3_column_count(raw); ++column) {
                const void* bytes = sqlite3_column_blob(raw, column);
                row.emplace_back(static_cast<const char*>(bytes),
                                 bytes ? size_t(sqlite3_column_bytes(raw, column)) : 0);
            }
            rows.push_back(std::move(row));
        }
        // Any end other than SQLITE_DONE, such as a busy or constraint error, throws with the
        // statement text.
        if (result != SQLITE_DONE)
            fail(sql);
        return rows;
    }

    [[noreturn]] void fail(std::string_view sql) const
    {
        throw std::runtime_error("feedback server: SQLite failed on \"" + std::string(sql) +
                                 "\": " + sqlite3_errmsg(database.get()));
    }

    // from_user is stored as 0 or 1, hence the comparison with "1"; an id or time that does not
    // parse becomes 0.
    static FeedbackMessage messageOf(const Row& row)
    {
        FeedbackMessage message;
        message.id = parseInteger(row[0]).value_or(0);
        message.fromUser = row[1] == "1";
        message.type = row[2];
        message.content = row[3];
        message.time = parseInteger(row[4]).value_or(0);
        message.voiceLength = row[5];
        message.feedbackType = row[6];
        return message;
    }

    // Stores the message (and its file) for the token; the caller holds the lock.
    FeedbackMessage insert(const std::string& token, FeedbackMessage message,
                           const std::optional<std::string>& fileBytes)
    {
        // A time of 0 means "now". This is how addMessage and a send without a numeric createTime
        // get the clock's time.
        if (message.time == 0)
            message.time = now();
        run("INSERT INTO messages (token, from_user, type, content, time, voice_length, "
            "feedback_type) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {token, message.fromUser ? 1LL : 0LL, message.type, message.content, message.time,
             message.voiceLength, message.feedbackType});
        // Read from the shared connection, which is valid only because the caller holds the lock
        // and no other insert can run in between.
        message.id = sqlite3_last_insert_rowid(database.get());
        // With bytes, the content becomes a generated name, for example id 7 of type "image" gives
        // "photo7.png". Any other type gets the voice name and ".amr". The message row is updated
        // afterwards because the id exists only after the first insert.
        if (fileBytes) {
            bool photo = message.type == "image";
            message.content = (photo ? "photo" : "voice") + std::to_string(message.id) +
                              (photo ? ".png" : ".amr");
            run("INSERT OR REPLACE INTO files (name, content_type, bytes) VALUES (?, ?, ?)",
                {message.content, std::string(photo ? "image/png" : "audio/amr"),
                 Blob{*fileBytes}});
            run("UPDATE messages SET content = ? WHERE id = ?", {message.content, message.id});
        }
        return message;
    }

    // ORDER BY id gives oldest first, since AUTOINCREMENT ids only grow.
    std::vector<FeedbackMessage> conversation(const std::string& token) const
    {
        std::vector<FeedbackMessage> messages;
        for (const Row& row : run(std::string("SELECT ") + kMessageColumns +
                                      " FROM messages WHERE token = ? ORDER BY id",
                                  {token}))
            messages.push_back(messageOf(row));
        return messages;
    }

    long long unreadCount(const std::string& token) const
    {
        // ?1 is used twice but bound once. Counts staff messages (from_user 0) with an id above
        // the token's last_read_id, or above 0 if the token never downloaded its history. Example:
        // last_read_id 5 and staff messages 4, 6 and 8 give 2.
        auto rows = run("SELECT count(*) FROM messages WHERE token = ?1 AND from_user = 0 AND id > "
                        "coalesce((SELECT last_read_id FROM readers WHERE token = ?1), 0)",
                        {token});
        // count(*) always yields one row, so at(0) cannot fail here.
        return parseInteger(rows.at(0).at(0)).value_or(0);
    }

    JSON count(const std::string& token) const
    {
        JSON reply = statusOnly(kFeedbackStatusOK);
        reply["count"] = unreadCount(token);
        // The same count under the name the boot request and the settings list read.
        reply["newmessages"] = reply["count"];
        return reply;
    }

    // Walks the conversation backwards so the reply lists the newest first. For image and music
    // messages the stored file name becomes the file route's address, and fromUser is sent as the
    // strings "true" or "false".
    JSON history(const std::string& token)
    {
        JSON items = JSON::array();
        long long newest = 0;
        auto messages = conversation(token);
        for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
            bool hasFile = message->type == "image" || message->type == "music";
            items.push_back(
                JSON{{"fromUser", message->fromUser ? "true" : "false"},
                     {"msgContent", hasFile ? fileURL(message->content) : message->content},
                     {"msgType", message->type},
                     {"msgTime", message->time},
                     {"voiceLength", message->voiceLength}});
            // Takes the highest id over the user's messages as well as the staff's, so everything
            // shown counts as read.
            newest = std::max(newest, message->id);
        }
        // The upsert keeps the larger id, so the mark never moves back. An empty conversation
        // writes 0, which leaves the count unchanged.
        run("INSERT INTO readers (token, last_read_id) VALUES (?1, ?2) ON CONFLICT(token) DO "
            "UPDATE SET last_read_id = max(last_read_id, ?2)",
            {token, newest});
        return JSON::array({statusOnly(kFeedbackStatusOK), items});
    }

    // All checks run before the database is touched, so a Refusal changes nothing. A createTime
    // that is missing or not a number becomes 0, and insert then stamps the clock's time.
    JSON send(const LoggedRequest& request, const Fields& fields, const std::string& token)
    {
        FeedbackMessage message;
        message.type = field(fields, "msgType").value_or("");
        message.feedbackType = field(fields, "feedbackType").value_or("");
        message.time = parseInteger(field(fields, "createTime").value_or("")).value_or(0);
        std::optional<std::string> fileBytes;
        if (message.type == "text") {
            message.content = field(fields, "content").value_or("");
            if (message.content.empty())
                throw Refusal{"content is missing"};
        } else if (message.type == "image" || message.type == "music") {
            const Part* part = filePart(request, "content");
            if (!part)
                throw Refusal{"the content file is missing"};
            std::string_view magic = message.type == "image" ? kPNGSignature : kAMRMagic;
            // Only the leading signature is checked; the rest of the upload is stored as it is.
            if (!std::string_view(part->content).starts_with(magic))
                throw Refusal{message.type == "image" ? "the content file is not a PNG image"
                                                      : "the content file is not an AMR file"};
            fileBytes = part->content;
            // voiceLength is kept only for voice messages and stays empty for photos.
            if (message.type == "music")
                message.voiceLength = field(fields, "contentLength").value_or("");
        } else {
            throw Refusal{"msgType is none of text, image, music"};
        }

        // The mutex is already held by answer, so this transaction cannot interleave with another
        // request's.
        run("BEGIN");
        try {
            message = insert(token, std::move(message), fileBytes);
            JSON reply = statusOnly(kFeedbackStatusOK);
            if (message.type == "image")
                reply["filename"] = message.content;
            // Takes the oldest queued answer for this token. Deleting it and inserting it as a
            // staff message happen in the same transaction as the user's message.
            auto answers =
                run("SELECT id, text FROM answers WHERE token = ? ORDER BY id LIMIT 1", {token});
            if (!answers.empty()) {
                run("DELETE FROM answers WHERE id = ?", {parseInteger(answers[0][0]).value_or(0)});
                FeedbackMessage answer;
                answer.fromUser = false;
                answer.content = answers[0][1];
                // The answer is never stamped earlier than the message it follows. Example:
                // createTime 2000 with the clock at 1500 gives the answer time 2000.
                answer.time = std::max(message.time, now());
                insert(token, std::move(answer), std::nullopt);
                reply["reply"] = answers[0][1];
            }
            run("COMMIT");
            return reply;
        } catch (...) {
            run("ROLLBACK");
            throw;
        }
    }

    // The token check runs before the lock is taken. The lock is then held for the whole count,
    // history or send. A Refusal becomes a JSON reply with kFeedbackStatusBadField, and any other
    // exception becomes a plain-text HTTP 500 carrying its message.
    Reply answer(const LoggedRequest& request, FeedbackPath path)
    {
        Fields fields = fieldsOf(request);
        std::string token = field(fields, "token").value_or("");
        try {
            if (token.empty())
                throw Refusal{"token is missing"};
            std::lock_guard lock(mutex);
            switch (path) {
            case FeedbackPath::Count: return Reply::json(count(token).dump());
            case FeedbackPath::History: return Reply::json(history(token).dump());
            case FeedbackPath::Send: return Reply::json(send(request, fields, token).dump());
            }
            // Reached only if path holds a value outside the three enumerators.
            throw Refusal{"unknown path"};
        } catch (const Refusal& refusal) {
            JSON reply = statusOnly(kFeedbackStatusBadField);
            reply["message"] = refusal.message;
            return Reply::json(reply.dump());
        } catch (const std::exception& error) {
            return Reply::text(std::string(error.what()) + "\n", 500);
        }
    }

    // A missing name gives "", which matches no name insert generates, so the reply is 404. The
    // bytes go out through Reply::text, and then its content type is replaced with the stored one.
    Reply fileReply(const LoggedRequest& request)
    {
        std::string name = request.queryField("name").value_or("");
        std::lock_guard lock(mutex);
        auto rows = run("SELECT content_type, bytes FROM files WHERE name = ?", {name});
        if (rows.empty())
            return Reply::text("No such file\n", 404);
        Reply reply = Reply::text(rows[0][1]);
        reply.contentType = rows[0][0];
        return reply;
    }
};

// The database is opened before any route is registered, so a throw from openDatabase leaves the
// server untouched.
FeedbackServer::FeedbackServer(Server& server, const std::string& databasePath,
                               std::string basePath, Clock clock)
    : m_state(std::make_shared<State>())
{
    m_state->clock = std::move(clock);
    m_state->basePath = normalizedBasePath(std::move(basePath));
    m_state->serverURL = server.baseURL();
    m_state->database = openDatabase(databasePath, kSchema, "feedback server");

    // The lambdas hold only this weak_ptr, so they do not keep State alive. Once m_state is
    // released, lock() fails and the route answers 503. A handler that already locked the pointer
    // keeps State alive until it returns.
    std::weak_ptr<State> weakState = m_state;
    for (auto [name, kind] : {std::pair{kFeedbackCountPath, FeedbackPath::Count},
                              std::pair{kFeedbackHistoryPath, FeedbackPath::History},
                              std::pair{kFeedbackSendPath, FeedbackPath::Send}}) {
        server.handle(path(name), [weakState, kind = kind](const LoggedRequest& request) {
            auto state = weakState.lock();
            if (!state)
                return Reply::text("The feedback server has stopped.\n", 503);
            return state->answer(request, kind);
        });
    }
    server.handle(path(kFeedbackFilePath), [weakState](const LoggedRequest& request) {
        auto state = weakState.lock();
        if (!state)
            return Reply::text("The feedback server has stopped.\n", 503);
        return state->fileReply(request);
    });
}

FeedbackServer::~FeedbackServer() = default;

const std::string& FeedbackServer::basePath() const
{
    return m_state->basePath;
}

std::string FeedbackServer::baseURL() const
{
    return m_state->serverURL + m_state->basePath;
}

std::string FeedbackServer::path(std::string_view name) const
{
    return m_state->basePath + std::string(name);
}

std::string FeedbackServer::fileURL(std::string_view name) const
{
    return m_state->fileURL(name);
}

// A single statement, so it needs no transaction; the lock keeps it from running in the middle of
// a send's transaction.
void FeedbackServer::queueStaffAnswer(const std::string& token, const std::string& text)
{
    std::lock_guard lock(m_state->mutex);
    m_state->run("INSERT INTO answers (token, text) VALUES (?, ?)", {token, text});
}

// Uses the same transaction pattern as send, but without checking the type or the file's
// signature, so tests can seed any message.
FeedbackMessage FeedbackServer::addMessage(const std::string& token, FeedbackMessage message,
                                           std::optional<std::string> fileBytes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->run("BEGIN");
    try {
        message = m_state->insert(token, std::move(message), fileBytes);
        m_state->run("COMMIT");
        return message;
    } catch (...) {
        m_state->run("ROLLBACK");
        throw;
    }
}

std::vector<FeedbackMessage> FeedbackServer::conversation(const std::string& token) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->conversation(token);
}

long long FeedbackServer::unreadCount(const std::string& token) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->unreadCount(token);
}

// A row that is found returns its bytes even when they are empty; only a missing name gives none.
std::optional<std::string> FeedbackServer::file(const std::string& name) const
{
    std::lock_guard lock(m_state->mutex);
    auto rows = m_state->run("SELECT bytes FROM files WHERE name = ?", {name});
    if (rows.empty())
        return std::nullopt;
    return rows[0][0];
}

} // namespace devserver
