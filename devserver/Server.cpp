#include "devserver/Server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace devserver {

namespace {

bool namesEqual(std::string_view first, std::string_view second)
{
    return first.size() == second.size() &&
           std::equal(first.begin(), first.end(), second.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<std::string> find(const Fields& fields, std::string_view name, bool anyCase)
{
    for (const auto& [key, value] : fields) {
        if (anyCase ? namesEqual(key, name) : key == name)
            return value;
    }
    return std::nullopt;
}

// httplib adds the connection's addresses to the headers it parsed; they were never sent.
bool isPseudoHeader(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

// The value of a parameter ("boundary", "name") in a header value such as a Content-Type or a
// Content-Disposition.
std::optional<std::string> headerParameter(std::string_view value, std::string_view parameter)
{
    size_t position = 0;
    while ((position = value.find(';', position)) != std::string_view::npos) {
        ++position;
        while (position < value.size() && value[position] == ' ')
            ++position;
        if (!namesEqual(value.substr(position, parameter.size()), parameter) ||
            value.substr(position + parameter.size(), 1) != "=")
            continue;
        std::string_view rest = value.substr(position + parameter.size() + 1);
        if (!rest.empty() && rest.front() == '"') {
            rest.remove_prefix(1);
            return std::string(rest.substr(0, rest.find('"')));
        }
        return std::string(rest.substr(0, rest.find(';')));
    }
    return std::nullopt;
}

std::vector<Part> parseMultipart(const std::string& body, const std::string& boundary)
{
    std::vector<Part> parts;
    const std::string delimiter = "--" + boundary;
    size_t position = body.find(delimiter);
    while (position != std::string::npos) {
        position += delimiter.size();
        if (body.compare(position, 2, "--") == 0)
            break; // the closing delimiter
        if (body.compare(position, 2, "\r\n") != 0)
            break;
        position += 2;
        size_t headersEnd = body.find("\r\n\r\n", position);
        if (headersEnd == std::string::npos)
            break;
        Part part;
        size_t line = position;
        while (line < headersEnd) {
            size_t end = body.find("\r\n", line);
            if (end == std::string::npos || end > headersEnd)
                end = headersEnd;
            std::string text = body.substr(line, end - line);
            size_t colon = text.find(':');
            if (colon != std::string::npos) {
                std::string name = text.substr(0, colon);
                std::string value = text.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                part.headers.emplace_back(name, value);
            }
            line = end + 2;
        }
        if (auto disposition = find(part.headers, "Content-Disposition", true)) {
            part.name = headerParameter(*disposition, "name").value_or("");
            part.filename = headerParameter(*disposition, "filename");
        }
        part.contentType = find(part.headers, "Content-Type", true);
        size_t contentStart = headersEnd + 4;
        size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos)
            break;
        part.content = body.substr(contentStart, next - contentStart);
        parts.push_back(std::move(part));
        position = next + 2;
    }
    return parts;
}

LoggedRequest logEntryFor(const httplib::Request& request, std::string body)
{
    Fields headers;
    for (const auto& [name, value] : request.headers) {
        if (!isPseudoHeader(name))
            headers.emplace_back(name, value);
    }
    return makeLoggedRequest(request.method, request.target, request.version, std::move(headers),
                             std::move(body), request.remote_port);
}

// What a logged request holds, roughly: its texts' bytes.
size_t footprintOf(const LoggedRequest& entry)
{
    size_t bytes = entry.target.size() + entry.body.size();
    for (const Fields* fields : {&entry.headers, &entry.queryFields, &entry.formFields}) {
        for (const auto& [name, value] : *fields)
            bytes += name.size() + value.size();
    }
    for (const Part& part : entry.parts)
        bytes += part.name.size() + part.content.size();
    return bytes;
}

// The inode of the IPv4 TCP socket between the two ports on 127.0.0.1, from /proc/net/tcp.
std::optional<std::string> socketInode(int localPort, int remotePort)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column titles
    char local[16];
    char remote[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", localPort);
    std::snprintf(remote, sizeof remote, "0100007F:%04X", remotePort);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits, uid,
            timeout, inode;
        fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >>
            retransmits >> uid >> timeout >> inode;
        if (localAddress == local && remoteAddress == remote)
            return inode;
    }
    return std::nullopt;
}

// Closes the connection of `request` without a byte of answer. httplib hands no socket to its
// handlers; the handler's thread owns this connection's socket, which is found by its addresses
// (the kernel's socket table, then the descriptor naming that socket). httplib's own write then
// fails and it closes the socket.
void closeConnectionOf(const httplib::Request& request)
{
    auto inode = socketInode(request.local_port, request.remote_port);
    if (!inode)
        return;
    const std::string target = "socket:[" + *inode + "]";
    DIR* directory = opendir("/proc/self/fd");
    if (!directory)
        return;
    while (dirent* entry = readdir(directory)) {
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char buffer[64];
        ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
        if (length <= 0)
            continue;
        if (std::string_view(buffer, static_cast<size_t>(length)) == target) {
            shutdown(std::atoi(entry->d_name), SHUT_RDWR);
            break;
        }
    }
    closedir(directory);
}

} // namespace

struct Server::State {
    httplib::Server http;
    std::thread listener;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::map<std::string, Handler, std::less<>> exact;
    std::vector<std::pair<std::string, Handler>> prefixes;
    std::vector<std::pair<std::string, size_t>> inflatedBodyLimits;
    // The newest requests, within kLoggedRequestLimit and kLoggedBytesLimit.
    std::deque<LoggedRequest> log;
    size_t loggedBytes = 0;
    // Every request since the log was last cleared, kept or not.
    size_t received = 0;
    size_t aborted = 0;
    std::atomic<size_t> heldSilently = 0;

    // Waits for `duration` unless the server stops first; answers whether it is stopping.
    bool wait(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(mutex);
        return stopping.wait_for(lock, duration, [this] { return stopped; });
    }

    std::optional<Handler> handlerFor(const std::string& path) const
    {
        std::lock_guard lock(mutex);
        if (auto found = exact.find(path); found != exact.end())
            return found->second;
        const std::pair<std::string, Handler>* best = nullptr;
        for (const auto& entry : prefixes) {
            if (path.starts_with(entry.first) && (!best || entry.first.size() > best->first.size()))
                best = &entry;
        }
        if (best)
            return best->second;
        return std::nullopt;
    }

    size_t inflatedBodyLimitFor(const std::string& path) const
    {
        std::lock_guard lock(mutex);
        const std::pair<std::string, size_t>* best = nullptr;
        for (const auto& entry : inflatedBodyLimits) {
            if (path.starts_with(entry.first) && (!best || entry.first.size() > best->first.size()))
                best = &entry;
        }
        return best ? best->second : kInflatedBodyLimit;
    }

    // Logs a request as it was sent; the oldest go once the log holds too many or too much.
    void record(LoggedRequest entry)
    {
        std::lock_guard lock(mutex);
        ++received;
        loggedBytes += footprintOf(entry);
        log.push_back(std::move(entry));
        while (log.size() > 1 &&
               (log.size() > kLoggedRequestLimit || loggedBytes > kLoggedBytesLimit)) {
            loggedBytes -= footprintOf(log.front());
            log.pop_front();
        }
    }

    // Answers a request; `entry` is what its handler sees (its body inflated).
    void serve(const httplib::Request& request, httplib::Response& response, LoggedRequest entry)
    {
        // httplib compresses text replies on its own for clients that accept gzip; the server
        // sends replies exactly as registered (gzip only when asked), so it is told nothing was
        // accepted. The request object is httplib's own, modifiable one.
        const_cast<httplib::Headers&>(request.headers).erase("Accept-Encoding");
        Reply reply;
        if (auto handler = handlerFor(entry.path))
            reply = (*handler)(entry);
        else
            reply = Reply::text("No reply is registered for " + entry.path + "\n", 404);

        if (reply.delay.count() > 0 && wait(reply.delay)) {
            closeConnectionOf(request);
            return;
        }
        if (reply.transfer == Reply::Transfer::CloseWithoutAnswer ||
            reply.transfer == Reply::Transfer::CutShort ||
            reply.transfer == Reply::Transfer::CutInStatusLine ||
            reply.transfer == Reply::Transfer::CutInHead ||
            reply.transfer == Reply::Transfer::ResetWithoutAnswer) {
            closeConnectionOf(request);
            return;
        }
        if (reply.transfer == Reply::Transfer::Silent) {
            // httplib gives no word of a client that leaves, so the answer waits for the stop.
            ++heldSilently;
            while (!wait(std::chrono::hours(1))) {
            }
            --heldSilently;
            closeConnectionOf(request);
            return;
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);

        auto payload = std::make_shared<std::string>(std::move(reply.body));
        if (reply.transfer == Reply::Transfer::Gzip) {
            *payload = gzipCompress(*payload);
            response.set_header("Content-Encoding", "gzip");
        }
        if (reply.transfer == Reply::Transfer::Chunked) {
            size_t count = std::max<size_t>(reply.chunkCount, 1);
            size_t chunkSize = std::max<size_t>((payload->size() + count - 1) / count, 1);
            auto delay = reply.chunkDelay;
            response.set_chunked_content_provider(
                reply.contentType,
                [this, payload, chunkSize, delay](size_t offset, httplib::DataSink& sink) {
                    if (offset > 0 && delay.count() > 0 && wait(delay))
                        return false;
                    if (offset >= payload->size()) {
                        sink.done();
                        return true;
                    }
                    size_t length = std::min(chunkSize, payload->size() - offset);
                    return sink.write(payload->data() + offset, length);
                },
                [this](bool success) {
                    if (!success)
                        noteAborted();
                });
            return;
        }
        if (payload->empty()) {
            response.set_content("", reply.contentType);
            return;
        }
        // A body with its length goes out whole, or paced in `chunkCount` writes when a delay
        // is set (a slow body whose length is known).
        size_t pieceSize = payload->size();
        auto delay = reply.chunkDelay;
        if (delay.count() > 0) {
            size_t count = std::max<size_t>(reply.chunkCount, 1);
            pieceSize = std::max<size_t>((payload->size() + count - 1) / count, 1);
        }
        response.set_content_provider(
            payload->size(), reply.contentType,
            [this, payload, pieceSize, delay](size_t offset, size_t length,
                                              httplib::DataSink& sink) {
                if (offset > 0 && delay.count() > 0 && wait(delay))
                    return false;
                return sink.write(payload->data() + offset,
                                  std::min({length, pieceSize, payload->size() - offset}));
            },
            [this](bool success) {
                if (!success)
                    noteAborted();
            });
    }

    void noteAborted()
    {
        std::lock_guard lock(mutex);
        ++aborted;
    }
};

Server::Server() : m_state(std::make_shared<State>())
{
    auto* state = m_state.get();
    auto serve = [state](const httplib::Request& request, httplib::Response& response) {
        LoggedRequest entry = logEntryFor(request, request.body);
        state->record(entry);
        state->serve(request, response, std::move(entry));
    };
    // Bodies are read raw, so that the log holds exactly what was sent (httplib would take a
    // multipart body apart and keep only its pieces), and an encoded body is inflated here, under
    // the path's limit: httplib would inflate it whole, however far a few bytes claim to reach.
    auto serveWithBody = [state](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) {
        // httplib reads a multipart body only as parts; under another type it reads it raw,
        // and without a Content-Encoding it leaves it as sent. The request object is httplib's
        // own, modifiable one; its fields are put back at once.
        auto& headers = const_cast<httplib::Headers&>(request.headers);
        std::string contentType = request.get_header_value("Content-Type");
        bool multipart = request.is_multipart_form_data();
        if (multipart) {
            headers.erase("Content-Type");
            headers.emplace("Content-Type", "application/octet-stream");
        }
        const bool encoded = request.has_header("Content-Encoding");
        std::string encoding = request.get_header_value("Content-Encoding");
        headers.erase("Content-Encoding");
        std::string body;
        reader([&body](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
        if (multipart) {
            headers.erase("Content-Type");
            headers.emplace("Content-Type", contentType);
        }
        if (encoded)
            headers.emplace("Content-Encoding", encoding);
        if (!encoded) {
            LoggedRequest entry = logEntryFor(request, std::move(body));
            state->record(entry);
            state->serve(request, response, std::move(entry));
            return;
        }
        // The log keeps the body as it was sent: inflated, a few KB may take megabytes. Only
        // the handler sees it inflated, and the fields inside it.
        DecodedBody decoded =
            decodeRequestBody(body, encoding, state->inflatedBodyLimitFor(request.path));
        LoggedRequest sent = logEntryFor(request, std::move(body));
        sent.formFields.clear();
        sent.parts.clear();
        state->record(std::move(sent));
        if (decoded.refusalStatus != 0) {
            response.status = decoded.refusalStatus;
            response.set_content(decoded.refusal + "\n", "text/plain; charset=utf-8");
            return;
        }
        state->serve(request, response, logEntryFor(request, std::move(decoded.bytes)));
    };
    const std::string any = ".*";
    state->http.Get(any, serve);
    state->http.Options(any, serve);
    state->http.Post(any, serveWithBody);
    state->http.Put(any, serveWithBody);
    state->http.Patch(any, serveWithBody);
    state->http.Delete(any, serveWithBody);
    state->http.set_keep_alive_max_count(1000);
    // Replies go out in several writes (head, then body); without this each would wait for
    // the client's delayed acknowledgement.
    state->http.set_tcp_nodelay(true);
    m_port = state->http.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("devserver: cannot listen on 127.0.0.1");
    // The socket already listens: connections wait in its backlog until the loop accepts them.
    state->listener = std::thread([keptAlive = m_state] { keptAlive->http.listen_after_bind(); });
    // httplib's stop() does nothing until its accept loop runs; a server stopped before that
    // would leave its listener waiting for ever.
    while (!state->http.is_running())
        std::this_thread::yield();
}

Server::~Server()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
        // Requests still arriving on open connections find nothing of the caller's any more.
        m_state->exact.clear();
        m_state->prefixes.clear();
    }
    m_state->stopping.notify_all();
    m_state->http.stop();
    // httplib lets its threads go only once each open connection has been idle for its
    // keep-alive time; clients keep connections open for their next request, so the listener
    // finishes that in the background, keeping the server's state alive until then.
    m_state->listener.detach();
}

std::string Server::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string Server::url(std::string_view path) const
{
    return baseURL() + std::string(path);
}

void Server::reply(std::string path, Reply reply)
{
    handle(std::move(path), [reply](const LoggedRequest&) { return reply; });
}

void Server::handle(std::string path, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->exact.insert_or_assign(std::move(path), std::move(handler));
}

void Server::handlePrefix(std::string prefix, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->prefixes.emplace_back(std::move(prefix), std::move(handler));
}

std::optional<Handler> Server::handlerFor(const std::string& path) const
{
    return m_state->handlerFor(path);
}

void Server::setInflatedBodyLimit(std::string prefix, size_t limit)
{
    std::lock_guard lock(m_state->mutex);
    m_state->inflatedBodyLimits.emplace_back(std::move(prefix), limit);
}

std::vector<LoggedRequest> Server::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return {m_state->log.begin(), m_state->log.end()};
}

std::vector<LoggedRequest> Server::requests(std::string_view path) const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<LoggedRequest> found;
    for (const auto& entry : m_state->log) {
        if (entry.path == path)
            found.push_back(entry);
    }
    return found;
}

size_t Server::requestCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->received;
}

void Server::clearLog()
{
    std::lock_guard lock(m_state->mutex);
    m_state->log.clear();
    m_state->loggedBytes = 0;
    m_state->received = 0;
}

size_t Server::heldSilentlyCount() const
{
    return m_state->heldSilently;
}

size_t Server::abortedReplies() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->aborted;
}

LoggedRequest makeLoggedRequest(std::string method, std::string target, std::string version,
                                Fields headers, std::string body, int connectionId)
{
    LoggedRequest entry;
    entry.method = std::move(method);
    entry.target = std::move(target);
    entry.version = std::move(version);
    entry.connectionId = connectionId;
    // A whole URL (through a proxy) names its path after the authority.
    std::string_view pathAndQuery = entry.target;
    if (size_t scheme = pathAndQuery.find("://"); scheme != std::string_view::npos) {
        size_t slash = pathAndQuery.find('/', scheme + 3);
        pathAndQuery = slash == std::string_view::npos ? "/" : pathAndQuery.substr(slash);
    }
    size_t question = pathAndQuery.find('?');
    entry.path = std::string(pathAndQuery.substr(0, question));
    if (question != std::string_view::npos)
        entry.query = std::string(pathAndQuery.substr(question + 1));
    entry.headers = std::move(headers);
    entry.body = std::move(body);
    entry.queryFields = parseFormFields(entry.query);
    std::string contentType = find(entry.headers, "Content-Type", true).value_or("");
    std::string mimeType = contentType.substr(0, contentType.find(';'));
    std::transform(mimeType.begin(), mimeType.end(), mimeType.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (mimeType == "application/x-www-form-urlencoded") {
        entry.formFields = parseFormFields(entry.body);
    } else if (mimeType == "multipart/form-data") {
        if (auto boundary = headerParameter(contentType, "boundary"))
            entry.parts = parseMultipart(entry.body, *boundary);
    }
    return entry;
}

std::optional<std::string> LoggedRequest::header(std::string_view name) const
{
    return find(headers, name, true);
}

std::optional<std::string> LoggedRequest::formField(std::string_view name) const
{
    return find(formFields, name, false);
}

std::optional<std::string> LoggedRequest::queryField(std::string_view name) const
{
    return find(queryFields, name, false);
}

Reply Reply::text(std::string body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::json(std::string body, int status)
{
    Reply reply = text(std::move(body), status);
    reply.contentType = "application/json";
    return reply;
}

Reply Reply::redirect(std::string location, int status)
{
    Reply reply = text("", status);
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

Reply Reply::closeWithoutAnswer()
{
    Reply reply;
    reply.transfer = Transfer::CloseWithoutAnswer;
    return reply;
}

Reply Reply::neverAnswer()
{
    Reply reply;
    reply.transfer = Transfer::Silent;
    return reply;
}

std::string gzipCompress(std::string_view bytes)
{
    z_stream stream{};
    // 15 window bits plus 16 selects the gzip wrapper.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("devserver: deflateInit2 failed");
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("devserver: gzip compression failed");
    return out;
}

namespace {

bool startsGzipMember(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// Inflates a gzip or zlib stream, handing each piece to `sink` until it answers false; true when
// the stream ended whole with nothing after it. A gzip stream may be several members one after
// another (RFC 1952): they are inflated in turn, as one body.
template <class Sink> bool inflateStream(std::string_view stream, Sink sink)
{
    z_stream inflater{};
    // 15 window bits plus 32: the gzip or zlib header is recognised by itself.
    if (inflateInit2(&inflater, 15 + 32) != Z_OK)
        return false;
    const bool gzip = startsGzipMember(stream);
    char buffer[65536];
    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    inflater.avail_in = static_cast<uInt>(stream.size());
    int result;
    while (true) {
        inflater.next_out = reinterpret_cast<Bytef*>(buffer);
        inflater.avail_out = sizeof buffer;
        result = inflate(&inflater, Z_NO_FLUSH);
        if (!sink(std::string_view(buffer, sizeof buffer - inflater.avail_out))) {
            result = Z_BUF_ERROR;
            break;
        }
        if (result == Z_STREAM_END && inflater.avail_in > 0) {
            // Bytes after the end: the next gzip member, or bytes that belong to no stream.
            std::string_view rest(reinterpret_cast<const char*>(inflater.next_in),
                                  inflater.avail_in);
            if (!gzip || !startsGzipMember(rest) || inflateReset(&inflater) != Z_OK) {
                result = Z_DATA_ERROR;
                break;
            }
            continue;
        }
        if (result != Z_OK)
            break;
    }
    inflateEnd(&inflater);
    return result == Z_STREAM_END;
}

} // namespace

DecodedBody decodeRequestBody(std::string body, std::string_view encoding, size_t limit)
{
    DecodedBody decoded;
    if (encoding.empty() || namesEqual(encoding, "identity")) {
        decoded.bytes = std::move(body);
        return decoded;
    }
    if (!namesEqual(encoding, "gzip") && !namesEqual(encoding, "x-gzip") &&
        !namesEqual(encoding, "deflate")) {
        decoded.refusalStatus = 415;
        decoded.refusal = "Content-Encoding " + std::string(encoding) + " is not supported";
        return decoded;
    }
    // No body holds nothing to inflate (a request may carry the header without one).
    if (body.empty())
        return decoded;
    bool overLimit = false;
    std::optional<std::string> inflated = gzipDecompress(body, limit, &overLimit);
    if (overLimit) {
        decoded.refusalStatus = 413;
        decoded.refusal = "the " + std::string(encoding) + " body inflates past " +
                          std::to_string(limit) + " bytes";
        return decoded;
    }
    // A handler given nothing for a body that does not inflate would answer as if nothing
    // had been sent.
    if (!inflated) {
        decoded.refusalStatus = 400;
        decoded.refusal = "the " + std::string(encoding) + " body does not inflate";
        return decoded;
    }
    decoded.bytes = std::move(*inflated);
    return decoded;
}

std::optional<std::string> gzipDecompress(std::string_view stream, size_t limit, bool* overLimit)
{
    if (overLimit)
        *overLimit = false;
    // A small stream can claim gigabytes: under a limit the bytes are first only counted, and
    // nothing is kept unless they all fit.
    size_t size = 0;
    if (limit != SIZE_MAX) {
        bool over = false;
        bool whole = inflateStream(stream, [&](std::string_view piece) {
            over = piece.size() > limit - size;
            size += over ? 0 : piece.size();
            return !over;
        });
        if (over && overLimit)
            *overLimit = true;
        if (!whole)
            return std::nullopt;
    }
    std::string out;
    out.reserve(size);
    if (!inflateStream(stream, [&](std::string_view piece) {
            out.append(piece);
            return true;
        }))
        return std::nullopt;
    return out;
}

std::string htmlText(std::string_view text)
{
    std::string html;
    for (char c : text) {
        switch (c) {
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '&': html += "&amp;"; break;
        case '"': html += "&quot;"; break;
        default: html += c;
        }
    }
    return html;
}

std::string formDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

Fields parseFormFields(std::string_view text)
{
    Fields fields;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('&', position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(position, end - position);
        if (!pair.empty()) {
            size_t equals = pair.find('=');
            if (equals == std::string_view::npos)
                fields.emplace_back(formDecode(pair), "");
            else
                fields.emplace_back(formDecode(pair.substr(0, equals)),
                                    formDecode(pair.substr(equals + 1)));
        }
        position = end + 1;
    }
    return fields;
}

} // namespace devserver
