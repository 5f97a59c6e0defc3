#pragma once

// devserver::Server is the loopback HTTP server that network tests and the demo talk to, in
// place of the makers' server and the other peers. It listens on 127.0.0.1 on a port of the
// system's choosing, answers each path with the reply or handler registered for it, logs the
// requests it receives (method, path, query, headers, form fields, raw body, multipart parts;
// the newest only, within a bound), and can misbehave on purpose: close without answering, answer
// late, send a body in chunks or gzip-compressed. It is test infrastructure: nothing of the app may
// depend on it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

using Fields = std::vector<std::pair<std::string, std::string>>;

/// One part of a multipart/form-data body.
struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::optional<std::string> contentType;
    /// The part's header lines as sent, in order.
    Fields headers;
    std::string content;
};

/// A request as the server received it.
struct LoggedRequest {
    std::string method;
    /// The request target as sent: a path and query, or a whole URL through a proxy.
    std::string target;
    /// The request's protocol version ("HTTP/1.1").
    std::string version;
    /// The client's port: requests that came over one connection share it.
    int connectionId = 0;
    /// The path without the query, as sent (escapes kept).
    std::string path;
    /// The text after "?", or "".
    std::string query;
    /// The header fields as received (names as sent).
    Fields headers;
    /// The body as received, decoded from chunks when it came chunked. A body sent with a
    /// Content-Encoding is logged as sent, and reaches its handler inflated.
    std::string body;
    /// The query's fields, decoded, in order.
    Fields queryFields;
    /// The fields of an application/x-www-form-urlencoded body, decoded, in order (none in the
    /// log for a body sent encoded; its handler has them).
    Fields formFields;
    /// The parts of a multipart/form-data body, in order (as the form fields).
    std::vector<Part> parts;

    /// The value of a header (name in any case), or none.
    std::optional<std::string> header(std::string_view name) const;
    /// The first form field of that name, or none.
    std::optional<std::string> formField(std::string_view name) const;
    /// The first query field of that name, or none.
    std::optional<std::string> queryField(std::string_view name) const;
};

/// What the server answers.
struct Reply {
    enum class Transfer {
        /// The body with a "Content-Length".
        Whole,
        /// The body in `chunkCount` pieces with "Transfer-Encoding: chunked", `chunkDelay` apart.
        Chunked,
        /// The body gzip-compressed, with "Content-Encoding: gzip" and the compressed length.
        Gzip,
        /// Nothing at all: the connection is closed without a byte of answer.
        CloseWithoutAnswer,
        /// The head, announcing the body's length, and half the body, then the connection
        /// closed (a WireServer only; Server closes without an answer).
        CutShort,
        /// The status line without its line end, then the connection closed: a reply cut
        /// inside its first line (a WireServer only; Server closes without an answer).
        CutInStatusLine,
        /// The status line and the content type, without the blank line that ends the head,
        /// then the connection closed (a WireServer only; Server closes without an answer).
        CutInHead,
        /// Nothing at all: the connection is reset (a TCP RST) without a byte of answer (a
        /// WireServer only; Server closes without an answer).
        ResetWithoutAnswer,
        /// Nothing, ever: the connection stays open without an answer until the client closes
        /// it or the server stops (a Server holds one of its threads for it meanwhile).
        Silent,
    };

    int status = 200;
    /// The version of the status line (a WireServer sends "HTTP/1.0" replies as well).
    std::string version = "HTTP/1.1";
    std::string contentType = "text/plain; charset=utf-8";
    /// Further header fields, sent in this order.
    Fields headers;
    std::string body;
    Transfer transfer = Transfer::Whole;
    /// Time before anything is sent.
    std::chrono::milliseconds delay{0};
    size_t chunkCount = 4;
    /// A body with a "Content-Length" (Whole, Gzip) is paced this way too when this is set:
    /// `chunkCount` writes, `chunkDelay` apart (a slow body).
    std::chrono::milliseconds chunkDelay{0};

    static Reply text(std::string body, int status = 200);
    static Reply json(std::string body, int status = 200);
    /// A redirect to `location` (a path or a URL).
    static Reply redirect(std::string location, int status = 302);
    static Reply closeWithoutAnswer();
    /// A peer that reads the request and never answers (Transfer::Silent).
    static Reply neverAnswer();
};

/// Makes the reply to a request; runs on one of the server's threads.
using Handler = std::function<Reply(const LoggedRequest& request)>;

class Server {
public:
    /// Starts the server on 127.0.0.1 and a free port; it answers at once.
    Server();
    /// Stops it; replies still waiting on a delay are cut short.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>"
    std::string baseURL() const;
    /// The base URL followed by `path` ("/x" → "http://127.0.0.1:<port>/x").
    std::string url(std::string_view path) const;

    /// Answers `path` (any method, any query) with `reply`.
    void reply(std::string path, Reply reply);
    /// Answers `path` with what `handler` makes of each request.
    void handle(std::string path, Handler handler);
    /// Answers every path that begins with `prefix` and has no reply of its own.
    void handlePrefix(std::string prefix, Handler handler);
    /// The handler that answers `path` now (its own or its prefix's), or none: to guard it.
    std::optional<Handler> handlerFor(const std::string& path) const;

    /// A request body sent encoded ("Content-Encoding: gzip", "x-gzip" or "deflate") is inflated
    /// before its handler sees it, to at most this many bytes unless its path has a limit of its
    /// own: more than any request the app sends a stand-in (the largest, a chat photo 320 pixels
    /// wide, takes a few hundred KiB). A body that would inflate past the limit is refused with
    /// 413 and the reason, one that does not inflate (broken, cut short, bytes after its end, a
    /// trailer that does not match) with 400, another encoding with 415; all without their
    /// handler (the log keeps the request as sent).
    static constexpr size_t kInflatedBodyLimit = size_t{1} << 20;
    /// The limit for the paths that begin with `prefix` (the longest such prefix counts).
    void setInflatedBodyLimit(std::string prefix, size_t limit);

    /// The log keeps the newest requests: at most this many, holding at most kLoggedBytesLimit
    /// bytes (the newest is kept whatever its size). Far more than a test reads back; a server
    /// that runs for long (the demo's) stays bounded.
    static constexpr size_t kLoggedRequestLimit = 1000;
    static constexpr size_t kLoggedBytesLimit = size_t{16} << 20;

    /// The requests the log keeps, in order of arrival.
    std::vector<LoggedRequest> requests() const;
    /// The requests for one path.
    std::vector<LoggedRequest> requests(std::string_view path) const;
    /// How many requests arrived since the log was last cleared, kept or not.
    size_t requestCount() const;
    void clearLog();
    /// How many replies were cut off because the client went away while they were sent.
    size_t abortedReplies() const;
    /// How many requests a never-answering reply holds now.
    size_t heldSilentlyCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    int m_port = 0;
};

/// The log entry of a request: its parts split, its query, form fields and multipart parts
/// decoded. `target` may be a whole URL (a request through a proxy).
LoggedRequest makeLoggedRequest(std::string method, std::string target, std::string version,
                                Fields headers, std::string body, int connectionId);

/// A request body as a server reads it: inflated when it came encoded, or why it is refused.
struct DecodedBody {
    /// The body's bytes, inflated; empty when refused.
    std::string bytes;
    /// 413 for a body that inflates past the limit, 400 for one that does not inflate, 415 for
    /// an encoding not known; 0 when the body is taken.
    int refusalStatus = 0;
    /// Why it is refused, in one line.
    std::string refusal;
};

/// What a server makes of `body` sent with the Content-Encoding `encoding` ("" for none, else
/// "gzip", "x-gzip" or "deflate", either stream told apart by its own header): inflated, but
/// never past `limit` bytes, so that a small body cannot make the server hold gigabytes.
DecodedBody decodeRequestBody(std::string body, std::string_view encoding, size_t limit);

/// gzip (RFC 1952) of `bytes`, as the Gzip reply sends it.
std::string gzipCompress(std::string_view bytes);
/// The bytes a gzip or zlib stream holds (the header is told apart by itself; a gzip stream may
/// be several members), for checking what a client sent compressed; none when the stream is
/// broken, ends early, has bytes after its end or a trailer that does not match. Inflating stops
/// after `limit` bytes: a stream holding more gives none, and sets `overLimit` when given.
std::optional<std::string> gzipDecompress(std::string_view stream, size_t limit = SIZE_MAX,
                                          bool* overLimit = nullptr);
/// Decodes "%XX" escapes and "+" (as a space) of a form or query component.
std::string formDecode(std::string_view text);
/// The fields of a form or query text ("a=1&b=2"), decoded, in order.
Fields parseFormFields(std::string_view text);
/// The text with "<", ">", "&" and "\"" written as HTML entities, for a page's text.
std::string htmlText(std::string_view text);

} // namespace devserver
