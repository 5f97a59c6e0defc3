/*
 * Runs an HTTP/1.x test server on a kernel-chosen loopback port, optionally over TLS and
 * optionally acting as an HTTP or SOCKS5 proxy. An acceptor thread polls the listening socket
 * beside an eventfd, and each accepted socket gets its own thread. That thread reads requests,
 * records each in a shared log and answers it from an exact-path or longest-prefix handler, by
 * forwarding, by tunnelling, or with a deliberately broken reply chosen by Reply::transfer. Shared
 * state lives in State behind one mutex, with a condition variable that cuts delays short and
 * wakes dropIdleConnections. The destructor sets `stopped`, shuts down open sockets and writes the
 * eventfd so that every poll returns, then joins every thread.
 */
#include "devserver/WireServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devserver/Certificate.h"

namespace devserver {

namespace {

// A request head larger than this is refused: the server is for tests, not for abuse.
constexpr size_t kMaxHeadLength = 64 * 1024;
// A reply body up to this size goes out with its head in one write.
constexpr size_t kOneWriteLimit = 64 * 1024;

// Compares header names without regard to ASCII case, as HTTP field names are matched; names of
// different lengths fail before any character is compared.
bool namesEqual(std::string_view first, std::string_view second)
{
    return first.size() == second.size() &&
           std::equal(first.begin(), first.end(), second.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Returns the first field whose name matches regardless of case; later values of a repeated field
// are not seen.
std::optional<std::string> fieldValue(const Fields& fields, std::string_view name)
{
    for (const auto& [key, value] : fields) {
        if (namesEqual(key, name))
            return value;
    }
    return std::nullopt;
}

// Lowercases the value and searches it for `token` as a plain substring rather than parsing a
// token list, so `token` must be given in lower case; "chunked" matches inside "gzip, chunked",
// and an absent field answers false.
bool containsToken(std::optional<std::string> value, std::string_view token)
{
    if (!value)
        return false;
    std::string lower = *value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(token) != std::string::npos;
}

// Maps the statuses the tests use to their reason phrases; any other status gets the generic word
// "Status" in its status line.
const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A TCP connection to host:port, or -1.
int connectTo(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The port reaches getaddrinfo as a service string; a resolution failure answers -1 without
    // trying any address.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Tries each resolved address in order, IPv4 or IPv6 alike; a socket that fails to connect is
    // closed and fd reset, so the result is -1 when none connects.
    for (addrinfo* each = found; each; each = each->ai_next) {
        fd = ::socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC, each->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, each->ai_addr, each->ai_addrlen) == 0)
            break;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

// One side of a connection: a socket, with TLS over it or not.
class Channel {
public:
    // Owns neither the socket nor the SSL object: whoever made them closes and frees them.
    Channel(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}

    // Bytes read (at least one), 0 at the end, -1 on a failure.
    ssize_t readSome(char* buffer, size_t length)
    {
        if (m_ssl) {
            // SSL_read returns 0 or less on any failure; only SSL_ERROR_ZERO_RETURN, a clean TLS
            // close, counts as the end, and everything else is reported as -1.
            int got = SSL_read(m_ssl, buffer, static_cast<int>(length));
            return got > 0 ? got : (SSL_get_error(m_ssl, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
        }
        ssize_t got;
        do {
            // recv is retried when a signal interrupts it; 0 is the peer's orderly end.
            got = ::recv(m_fd, buffer, length, 0);
        } while (got < 0 && errno == EINTR);
        return got;
    }

    bool writeAll(std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t sent;
            if (m_ssl) {
                // The whole remainder is offered each time; any non-positive SSL_write result ends
                // the write as a failure.
                int wrote = SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
                sent = wrote > 0 ? wrote : -1;
            } else {
                do {
                    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on this send; the
                    // constructor also ignores the signal process-wide.
                    sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                } while (sent < 0 && errno == EINTR);
            }
            if (sent <= 0)
                return false;
            // Partial sends advance the view until every byte is out.
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // Whether TLS holds decrypted bytes that poll() cannot see.
    bool hasBuffered() const { return m_ssl && SSL_pending(m_ssl) > 0; }
    int fd() const { return m_fd; }

private:
    int m_fd;
    SSL* m_ssl;
};

// Reads until `buffer` holds `needed` bytes; false at the end or on a failure.
bool fill(Channel& channel, std::string& buffer, size_t needed)
{
    // Reads in 16 KiB pieces, so `buffer` may end up holding more than `needed`; the surplus stays
    // there for whatever is parsed next.
    char chunk[16384];
    while (buffer.size() < needed) {
        ssize_t got = channel.readSome(chunk, sizeof chunk);
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

// Reads until `buffer` holds `delimiter`; its position, or npos.
size_t fillUntil(Channel& channel, std::string& buffer, std::string_view delimiter, size_t limit)
{
    char chunk[16384];
    size_t searched = 0;
    while (true) {
        // Each search resumes just before the end of the text already searched, so a delimiter
        // split across two reads is still found without rescanning: for "\r\n\r\n" and a 100-byte
        // buffer, the next search starts at 97.
        size_t found = buffer.find(delimiter, searched);
        if (found != std::string::npos)
            return found;
        // The limit is checked only when the delimiter is absent, so the buffer can exceed it by
        // up to one read before the search gives up.
        if (buffer.size() > limit)
            return std::string::npos;
        searched = buffer.size() >= delimiter.size() ? buffer.size() - delimiter.size() + 1 : 0;
        ssize_t got = channel.readSome(chunk, sizeof chunk);
        if (got <= 0)
            return std::string::npos;
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

// A parsed head; fields keep their order and spelling, and a repeated name stays as separate
// entries.
struct Head {
    std::string first; // the request line or the status line
    Fields fields;
};

Head parseHead(std::string_view text)
{
    Head head;
    // With no CRLF at all, the whole text is the first line and there are no fields.
    size_t lineEnd = text.find("\r\n");
    head.first = std::string(text.substr(0, lineEnd));
    size_t position = lineEnd == std::string_view::npos ? text.size() : lineEnd + 2;
    while (position < text.size()) {
        size_t end = text.find("\r\n", position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        // A line without a colon is dropped; the value is trimmed of spaces and tabs on both ends,
        // while the name is kept exactly as sent.
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            head.fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        // For the last line `end` was set to text.size(), so `position` passes the size and the
        // loop ends.
        position = end + 2;
    }
    return head;
}

// Reads a body framed by `fields` (chunked or with a length) from `buffer` and the channel into
// `body`; false when the peer ends early or the framing is broken.
bool readBody(Channel& channel, std::string& buffer, const Fields& fields, std::string& body)
{
    // Chunked framing takes precedence over Content-Length when both are present.
    if (containsToken(fieldValue(fields, "Transfer-Encoding"), "chunked")) {
        while (true) {
            // Each chunk-size line is bounded by kMaxHeadLength, like a head.
            size_t lineEnd = fillUntil(channel, buffer, "\r\n", kMaxHeadLength);
            if (lineEnd == std::string::npos)
                return false;
            size_t size = 0;
            try {
                // Base 16 parses the hex size and stops at the first non-hex character, such as a
                // ';' extension: "1a" gives 26, and a line with no hex digits throws and fails the
                // body.
                size = std::stoul(buffer.substr(0, lineEnd), nullptr, 16);
            } catch (const std::exception&) {
                return false;
            }
            buffer.erase(0, lineEnd + 2);
            if (size == 0) {
                // Trailers, then the empty line.
                while (true) {
                    // Each trailer line is read and discarded.
                    size_t end = fillUntil(channel, buffer, "\r\n", kMaxHeadLength);
                    if (end == std::string::npos)
                        return false;
                    buffer.erase(0, end + 2);
                    // An empty line (end == 0) closes the trailer section and the body.
                    if (end == 0)
                        return true;
                }
            }
            // Waits for the chunk's bytes plus the two after them, which are erased with the chunk
            // without being checked.
            if (!fill(channel, buffer, size + 2))
                return false;
            body.append(buffer, 0, size);
            buffer.erase(0, size + 2);
        }
    }
    // With neither header the length stays 0, and the request has no body.
    size_t length = 0;
    if (auto declared = fieldValue(fields, "Content-Length")) {
        try {
            length = std::stoul(*declared);
        } catch (const std::exception&) {
            return false;
        }
    }
    if (!fill(channel, buffer, length))
        return false;
    // Takes exactly `length` bytes; anything beyond them stays in `buffer` as the start of the
    // next request.
    body = buffer.substr(0, length);
    buffer.erase(0, length);
    return true;
}

// Copies bytes both ways until either side ends or `stopFd` turns readable.
void tunnel(Channel& client, std::string pending, int origin, int stopFd)
{
    // `pending` holds bytes the client sent after the handshake, before the tunnel began; they go
    // to the origin first so none are lost.
    Channel originChannel(origin, nullptr);
    if (!pending.empty() && !originChannel.writeAll(pending))
        return;
    char chunk[16384];
    while (true) {
        // TLS may already hold decrypted client bytes that poll cannot report; the client is then
        // read directly, because polling would stall on data already received.
        if (!client.hasBuffered()) {
            pollfd watched[3] = {
                {client.fd(), POLLIN, 0}, {origin, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(watched, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The stop event is checked before any data, so a stopping server ends the tunnel even
            // with bytes pending.
            if (watched[2].revents)
                return;
            if (watched[1].revents) {
                ssize_t got = originChannel.readSome(chunk, sizeof chunk);
                // A read end or a write failure on either side ends the whole tunnel; the caller
                // closes the origin socket.
                if (got <= 0 || !client.writeAll(std::string_view(chunk, static_cast<size_t>(got))))
                    return;
            }
            if (!watched[0].revents)
                continue;
        }
        ssize_t got = client.readSome(chunk, sizeof chunk);
        if (got <= 0 || !originChannel.writeAll(std::string_view(chunk, static_cast<size_t>(got))))
            return;
    }
}

} // namespace

// Options, the TLS context, both descriptors and the port are set in the constructor before the
// acceptor thread starts and are only read afterwards; the fields from `mutex` down are guarded by
// that mutex.
struct WireServer::State {
    Options options;
    int listenFd = -1;
    int stopFd = -1;
    int port = 0;
    SSL_CTX* tls = nullptr;
    std::optional<Certificate> certificate;
    std::thread acceptor;

    // One accepted socket and its serving thread: `idle` is set when a reply finishes and cleared
    // when the next request begins, `replying` covers the writing of a reply or a tunnel,
    // `dropped` marks a socket shut down by dropIdleConnections, and `done` tells the acceptor the
    // thread can be joined.
    struct Connection {
        int fd = -1;
        int clientPort = 0;
        std::thread thread;
        bool idle = false;
        bool replying = false;
        bool dropped = false;
        std::atomic<bool> done{false};
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    // Exact paths are consulted first; a prefix handler is used only when no exact entry matches.
    std::map<std::string, Handler, std::less<>> exact;
    std::vector<std::pair<std::string, Handler>> prefixes;
    std::vector<std::string> unreadPaths;
    std::vector<LoggedRequest> log;
    std::vector<std::shared_ptr<Connection>> connections;
    // Counts every accepted connection, including ones already closed; connectionCount reports it.
    size_t accepted = 0;
    // Common names of client certificates, keyed by the client's source port, which the log
    // entries also carry as the connection id.
    std::map<int, std::string> clientCertificates;

    // Runs only after WireServer's destructor has joined every thread, so no poll still watches
    // these descriptors.
    ~State()
    {
        if (tls)
            SSL_CTX_free(tls);
        if (listenFd >= 0)
            ::close(listenFd);
        if (stopFd >= 0)
            ::close(stopFd);
    }

    // Waits for `duration` unless the server stops first; answers whether it is stopping.
    bool wait(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(mutex);
        // A predicate wait returns true when `stopped` became true and false on timeout, letting
        // delays end early on shutdown.
        return changed.wait_for(lock, duration, [this] { return stopped; });
    }

    void record(const LoggedRequest& entry)
    {
        std::lock_guard lock(mutex);
        log.push_back(entry);
    }

    // Returns a copy of the handler so it runs after the lock is released, even if registrations
    // change meanwhile.
    std::optional<Handler> handlerFor(const std::string& path) const
    {
        std::lock_guard lock(mutex);
        if (auto found = exact.find(path); found != exact.end())
            return found->second;
        const std::pair<std::string, Handler>* best = nullptr;
        for (const auto& entry : prefixes) {
            // The longest matching prefix wins, and only a strictly longer one replaces the
            // current best, so of equal prefixes the first registered is kept: with "/a" and
            // "/a/b" registered, "/a/b/c" picks "/a/b".
            if (path.starts_with(entry.first) && (!best || entry.first.size() > best->first.size()))
                best = &entry;
        }
        if (best)
            return best->second;
        return std::nullopt;
    }

    void acceptLoop()
    {
        while (true) {
            // Polling the eventfd beside the listening socket lets the destructor wake this loop
            // without closing the socket under it.
            pollfd watched[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[1].revents)
                return;
            sockaddr_in peer{};
            socklen_t peerLength = sizeof peer;
            int fd =
                ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
            // A failed accept is ignored and the loop polls again.
            if (fd < 0)
                continue;
            // Replies go out in several writes; none may wait for the client's acknowledgement.
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            auto connection = std::make_shared<Connection>();
            connection->fd = fd;
            connection->clientPort = ntohs(peer.sin_port);
            std::vector<std::shared_ptr<Connection>> finished;
            {
                std::lock_guard lock(mutex);
                // Checked under the same lock the destructor takes to copy `connections`, so no
                // connection is added after that copy; a socket accepted during shutdown is closed
                // unserved.
                if (stopped) {
                    ::close(fd);
                    return;
                }
                ++accepted;
                // Threads of connections that ended are joined as new ones come.
                auto ended = std::stable_partition(
                    connections.begin(), connections.end(),
                    [](const std::shared_ptr<Connection>& each) { return !each->done.load(); });
                // stable_partition keeps live connections at the front in order; finished ones are
                // removed here but joined only after the lock is released, so other threads are
                // not held waiting for the mutex during the joins.
                finished.assign(ended, connections.end());
                connections.erase(ended, connections.end());
                connections.push_back(connection);
                // The thread is started inside the lock, so the destructor's copy of `connections`
                // always holds joinable threads.
                connection->thread = std::thread([this, connection] {
                    serve(*connection);
                    // Set only after serve returns, so a connection marked done no longer touches
                    // State.
                    connection->done = true;
                });
            }
            for (auto& each : finished)
                each->thread.join();
        }
    }

    void closeConnection(Connection& connection)
    {
        // Closes under the lock, since dropIdleConnections and the destructor shut the fd down
        // under that same lock and must never reach a descriptor number already reused; -1 marks
        // it closed, and the notification wakes a dropIdleConnections waiting for replies to end.
        std::lock_guard lock(mutex);
        if (connection.fd >= 0)
            ::close(connection.fd);
        connection.fd = -1;
        connection.idle = false;
        connection.replying = false;
        changed.notify_all();
    }

    void setReplying(Connection& connection, bool replying)
    {
        std::lock_guard lock(mutex);
        connection.replying = replying;
        // A finished reply makes the connection idle, and so open to dropIdleConnections, until
        // its next request arrives.
        if (!replying)
            connection.idle = true;
        changed.notify_all();
    }

    // Waits for the next request's first bytes; false when the connection ends (the client
    // closed it, the server stops, or dropIdleConnections() took it).
    bool awaitRequest(Connection& connection, Channel& channel, const std::string& buffer)
    {
        // With bytes already buffered, either a pipelined request or decrypted TLS data, there is
        // nothing to poll for.
        if (buffer.empty() && !channel.hasBuffered()) {
            pollfd watched[2] = {{connection.fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            // poll is retried on EINTR; any other error ends the connection.
            while (::poll(watched, 2, -1) < 0) {
                if (errno != EINTR)
                    return false;
            }
            if (watched[1].revents)
                return false;
        }
        // Clearing `idle` here keeps a later drop from taking this connection mid-request; a drop
        // made while it waited is seen through `dropped`, after shutdown woke the poll.
        std::lock_guard lock(mutex);
        connection.idle = false;
        return !connection.dropped && !stopped;
    }

    void serve(Connection& connection)
    {
        SSL* ssl = nullptr;
        // The TLS handshake runs on this connection's own thread, so a slow or failed handshake
        // holds up no other client.
        if (tls) {
            ssl = SSL_new(tls);
            SSL_set_fd(ssl, connection.fd);
            // OpenSSL's error queue is per thread; it is cleared so later calls on this thread
            // start clean.
            if (SSL_accept(ssl) != 1) {
                ERR_clear_error();
                SSL_free(ssl);
                closeConnection(connection);
                return;
            }
            // Only the subject's common name is recorded, at most 255 bytes of it; a certificate
            // without one records an empty name, the buffer having been zeroed.
            if (X509* peer = SSL_get1_peer_certificate(ssl)) {
                char name[256] = {};
                X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name,
                                          sizeof name);
                X509_free(peer);
                std::lock_guard lock(mutex);
                clientCertificates[connection.clientPort] = name;
            }
        }
        Channel channel(connection.fd, ssl);
        std::string buffer;
        bool first = true;
        while (awaitRequest(connection, channel, buffer)) {
            // Only the first request of a plain, non-TLS proxy connection is sniffed; later
            // requests are read as HTTP.
            if (first && options.proxy && !tls) {
                if (!fill(channel, buffer, 1))
                    break;
                // 0x05 is the SOCKS5 version byte; the buffer, with that byte still in it, passes
                // to serveSocks, and the connection ends when serveSocks returns.
                if (buffer[0] == 0x05) {
                    serveSocks(connection, channel, std::move(buffer));
                    break;
                }
            }
            first = false;
            if (!serveRequest(connection, channel, buffer))
                break;
        }
        if (ssl) {
            SSL_free(ssl);
            ERR_clear_error();
        }
        closeConnection(connection);
    }

    bool readsNoBody(const std::string& path) const
    {
        std::lock_guard lock(mutex);
        return std::find(unreadPaths.begin(), unreadPaths.end(), path) != unreadPaths.end();
    }

    // Keeps the connection open without a word until the client closes it or the server stops;
    // `readsNothing` leaves what the client sends unread (filling the socket buffers), otherwise
    // it is read and dropped.
    void holdSilently(Connection& connection, Channel& channel, bool readsNothing)
    {
        while (true) {
            // Asking only for POLLRDHUP still reports a client close without reporting readable
            // data, so unread bytes stay in the kernel buffers; POLLHUP and POLLERR come whatever
            // is asked.
            pollfd watched[2] = {
                {connection.fd, static_cast<short>(readsNothing ? POLLRDHUP : POLLIN), 0},
                {stopFd, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The stop event, a hang-up or an error ends the hold, and the caller then closes the
            // connection.
            if (watched[1].revents || (watched[0].revents & (POLLHUP | POLLERR | POLLRDHUP)))
                return;
            if (watched[0].revents & POLLIN) {
                char chunk[16384];
                if (channel.readSome(chunk, sizeof chunk) <= 0)
                    return;
            }
        }
    }

    // Reads and answers one request; false when the connection is to end.
    bool serveRequest(Connection& connection, Channel& channel, std::string& buffer)
    {
        // A head that does not end within about kMaxHeadLength bytes, or that the client cuts off,
        // ends the connection without a reply.
        size_t headEnd = fillUntil(channel, buffer, "\r\n\r\n", kMaxHeadLength);
        if (headEnd == std::string::npos)
            return false;
        Head head = parseHead(std::string_view(buffer).substr(0, headEnd));
        // Removes the head and its blank line, leaving any body bytes already read at the front of
        // the buffer.
        buffer.erase(0, headEnd + 4);
        size_t firstSpace = head.first.find(' ');
        size_t secondSpace = head.first.find(' ', firstSpace + 1);
        // The request line must hold two spaces, separating method, target and version; anything
        // else ends the connection unanswered.
        if (firstSpace == std::string::npos || secondSpace == std::string::npos)
            return false;
        std::string method = head.first.substr(0, firstSpace);
        std::string target = head.first.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::string version = head.first.substr(secondSpace + 1);
        // A body-less entry is built first, because its path decides whether the body is read at
        // all.
        LoggedRequest headOnly =
            makeLoggedRequest(method, target, version, head.fields, "", connection.clientPort);
        // For paths given to neverReadBody, the request is logged with an empty body and the
        // connection is held open without reading, so the client's upload stalls once the socket
        // buffers fill.
        if (readsNoBody(headOnly.path)) {
            record(headOnly);
            holdSilently(connection, channel, true);
            return false;
        }
        std::string body;
        if (!readBody(channel, buffer, head.fields, body))
            return false;
        auto connectionField = fieldValue(head.fields, "Connection");
        // HTTP/1.0 keeps the connection only on an explicit keep-alive, while later versions keep
        // it unless the client asks to close.
        bool keepAlive = version == "HTTP/1.0" ? containsToken(connectionField, "keep-alive")
                                               : !containsToken(connectionField, "close");
        LoggedRequest entry = makeLoggedRequest(method, target, version, head.fields,
                                                std::move(body), connection.clientPort);
        record(entry);

        bool forwarded = options.proxy && (method == "CONNECT" || target.starts_with("http://"));
        Reply reply;
        // A reply from the gate is sent in place of forwarding; an empty optional lets the request
        // through.
        if (forwarded && options.proxyGate) {
            if (auto refusal = options.proxyGate(entry)) {
                return answer(connection, channel, entry, *refusal, keepAlive);
            }
        }
        if (forwarded && method == "CONNECT") {
            // The port follows the last colon: "host:443" connects to host on 443, and a target
            // without a colon or an unreachable origin gets a 502 that closes the connection.
            size_t colon = target.rfind(':');
            int origin =
                colon == std::string::npos
                    ? -1
                    : connectTo(target.substr(0, colon), std::atoi(target.c_str() + colon + 1));
            if (origin < 0)
                return answer(connection, channel, entry, Reply::text("", 502), false);
            // Marked replying so dropIdleConnections never counts the tunnel as idle; the
            // connection ends with the tunnel, since the bytes after it are no longer HTTP.
            setReplying(connection, true);
            // Bytes the client sent after the CONNECT head are handed to the tunnel, so they reach
            // the origin first.
            if (channel.writeAll("HTTP/1.1 200 Connection established\r\n\r\n"))
                tunnel(channel, std::move(buffer), origin, stopFd);
            ::close(origin);
            return false;
        }
        if (forwarded)
            reply = forward(entry);
        else if (auto handler = handlerFor(entry.path))
            reply = (*handler)(entry);
        else
            reply = Reply::text("No reply is registered for " + entry.path + "\n", 404);
        return answer(connection, channel, entry, reply, keepAlive);
    }

    // Writes `reply`; false when the connection is to end.
    bool answer(Connection& connection, Channel& channel, const LoggedRequest& request, Reply reply,
                bool keepAlive)
    {
        // A delay that the server's stop cuts short ends the connection unanswered.
        if (reply.delay.count() > 0 && wait(reply.delay))
            return false;
        // Each broken transfer below answers partly or not at all and then returns false, so the
        // connection closes after it.
        if (reply.transfer == Reply::Transfer::CloseWithoutAnswer)
            return false;
        if (reply.transfer == Reply::Transfer::CutShort) {
            const std::string& body = reply.body;
            // Announces the full length but sends half the body, rounded down, then closes: a
            // 10-byte body sends 5 bytes.
            channel.writeAll(reply.version + " " + std::to_string(reply.status) + " " +
                             reasonPhrase(reply.status) +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                             body.substr(0, body.size() / 2));
            return false;
        }
        if (reply.transfer == Reply::Transfer::CutInStatusLine ||
            reply.transfer == Reply::Transfer::CutInHead) {
            // CutInStatusLine stops after the reason phrase with no CRLF; CutInHead adds one field
            // but never the blank line that ends a head.
            std::string cut = reply.version + " " + std::to_string(reply.status) + " " +
                              reasonPhrase(reply.status);
            if (reply.transfer == Reply::Transfer::CutInHead)
                cut += "\r\nContent-Type: " + reply.contentType + "\r\n";
            channel.writeAll(cut);
            return false;
        }
        if (reply.transfer == Reply::Transfer::ResetWithoutAnswer) {
            // A linger of zero turns the close that follows into a reset.
            linger reset{1, 0};
            ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            // The reset takes place when serve's closeConnection closes the socket after this
            // returns false.
            return false;
        }
        if (reply.transfer == Reply::Transfer::Silent) {
            holdSilently(connection, channel, false);
            return false;
        }
        // From here until setReplying(false) the reply counts as in progress, and
        // dropIdleConnections waits for it.
        setReplying(connection, true);
        // HEAD, 1xx, 204 and 304 replies go out without a body; a HEAD reply still gets
        // Content-Length, describing the body a GET would receive.
        bool sendsBody = request.method != "HEAD" && reply.status >= 200 && reply.status != 204 &&
                         reply.status != 304;
        std::string body = std::move(reply.body);
        // Chunked framing applies only to HTTP/1.1 replies; under any other version a Chunked
        // reply goes out with Content-Length.
        bool chunked = reply.transfer == Reply::Transfer::Chunked && reply.version == "HTTP/1.1";
        std::string head = reply.version + " " + std::to_string(reply.status) + " " +
                           reasonPhrase(reply.status) + "\r\n";
        if (!reply.contentType.empty())
            head += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        if (reply.transfer == Reply::Transfer::Gzip) {
            // The body is compressed before the head gets its length, so Content-Length counts
            // compressed bytes.
            body = gzipCompress(body);
            head += "Content-Encoding: gzip\r\n";
        }
        // A Connection field among the reply's own headers replaces the one keepAlive would add.
        if (!keepAlive && !fieldValue(reply.headers, "Connection"))
            head += "Connection: close\r\n";
        else if (keepAlive && request.version == "HTTP/1.0" &&
                 !fieldValue(reply.headers, "Connection"))
            head += "Connection: keep-alive\r\n";
        if (chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (reply.status >= 200 && reply.status != 204 && reply.status != 304)
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        head += "\r\n";

        bool written;
        if (!sendsBody) {
            written = channel.writeAll(head);
        } else if (!chunked && reply.chunkDelay.count() > 0) {
            // A slow body: its length announced, its bytes in paced pieces.
            written = channel.writeAll(head);
            // The body is split into chunkCount pieces, each rounded up to at least one byte, with
            // chunkDelay before every piece after the first: 10 bytes in 3 pieces gives a
            // pieceSize of 4 and pieces of 4, 4 and 2.
            size_t count = std::max<size_t>(reply.chunkCount, 1);
            size_t pieceSize = std::max<size_t>((body.size() + count - 1) / count, 1);
            for (size_t offset = 0; written && offset < body.size(); offset += pieceSize) {
                // A stop during a pause ends the connection mid-body.
                if (offset > 0 && wait(reply.chunkDelay))
                    return false;
                written = channel.writeAll(std::string_view(body).substr(offset, pieceSize));
            }
        } else if (!chunked) {
            // Small replies go out in one write; a large body is not copied for it.
            written = body.size() <= kOneWriteLimit
                          ? channel.writeAll(head + body)
                          : channel.writeAll(head) && channel.writeAll(body);
        } else {
            written = channel.writeAll(head);
            size_t count = std::max<size_t>(reply.chunkCount, 1);
            // The same split as the paced body, each piece framed by its hex size and a CRLF; an
            // empty body sends only the final zero-size chunk.
            size_t chunkSize = std::max<size_t>((body.size() + count - 1) / count, 1);
            for (size_t offset = 0; written && offset < body.size(); offset += chunkSize) {
                if (offset > 0 && reply.chunkDelay.count() > 0 && wait(reply.chunkDelay))
                    return false;
                std::string_view piece = std::string_view(body).substr(offset, chunkSize);
                char size[32];
                // %zx writes the size in lower-case hex, as chunk framing requires: a 300-byte
                // piece is announced as "12c".
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                written = channel.writeAll(std::string(size) + std::string(piece) + "\r\n");
            }
            // The zero-size chunk followed by an empty trailer section ends the body.
            written = written && channel.writeAll("0\r\n\r\n");
        }
        setReplying(connection, false);
        // Without keep-alive, or after a failed write, the caller ends the connection.
        return written && keepAlive;
    }

    // Sends an absolute-form request on to the server it names and answers with its reply.
    Reply forward(const LoggedRequest& request)
    {
        std::string_view rest = std::string_view(request.target).substr(7); // after "http://"
        size_t slash = rest.find('/');
        std::string authority(rest.substr(0, slash));
        std::string pathAndQuery =
            slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
        int port = 80;
        std::string host = authority;
        // A port after the last colon replaces the default 80.
        if (size_t colon = authority.rfind(':'); colon != std::string::npos) {
            host = authority.substr(0, colon);
            port = std::atoi(authority.c_str() + colon + 1);
        }
        int origin = connectTo(host, port);
        if (origin < 0)
            return Reply::text("The proxy cannot reach " + authority + "\n", 502);
        std::string out = request.method + " " + pathAndQuery + " HTTP/1.1\r\n";
        for (const auto& [name, value] : request.headers) {
            // Hop-by-hop and framing fields are dropped, because the body is already decoded and
            // gets a fresh Content-Length, and Connection: close asks the origin to end its reply
            // by closing.
            if (namesEqual(name, "Proxy-Authorization") || namesEqual(name, "Proxy-Connection") ||
                namesEqual(name, "Connection") || namesEqual(name, "Keep-Alive") ||
                namesEqual(name, "Transfer-Encoding") || namesEqual(name, "Content-Length"))
                continue;
            out += name + ": " + value + "\r\n";
        }
        out += "Connection: close\r\n";
        // POST and PUT carry a Content-Length even with an empty body; other methods send one only
        // when a body exists.
        if (!request.body.empty() || request.method == "POST" || request.method == "PUT")
            out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
        out += "\r\n" + request.body;
        Channel originChannel(origin, nullptr);
        std::string received;
        if (originChannel.writeAll(out)) {
            char chunk[16384];
            ssize_t got;
            // The whole reply is collected until the origin closes, and nothing reaches the client
            // before that.
            while ((got = originChannel.readSome(chunk, sizeof chunk)) > 0)
                received.append(chunk, static_cast<size_t>(got));
        }
        ::close(origin);
        size_t headEnd = received.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return Reply::text("The server at " + authority + " gave no reply\n", 502);
        Head head = parseHead(std::string_view(received).substr(0, headEnd));
        std::string remaining = received.substr(headEnd + 4);
        Reply reply;
        reply.version = head.first.substr(0, head.first.find(' '));
        // The status is the number after the first space of the origin's status line.
        reply.status = std::atoi(head.first.c_str() + head.first.find(' ') + 1);
        reply.contentType = fieldValue(head.fields, "Content-Type").value_or("");
        // Framing and connection fields are dropped because answer writes its own, and
        // Content-Type travels in reply.contentType.
        for (const auto& [name, value] : head.fields) {
            if (namesEqual(name, "Content-Type") || namesEqual(name, "Content-Length") ||
                namesEqual(name, "Transfer-Encoding") || namesEqual(name, "Connection") ||
                namesEqual(name, "Keep-Alive"))
                continue;
            reply.headers.emplace_back(name, value);
        }
        if (containsToken(fieldValue(head.fields, "Transfer-Encoding"), "chunked")) {
            // A Channel without a socket lets readBody decode only the chunks already in
            // `remaining`; a read it tries fails, so a cut-off body keeps what was decoded before
            // the failure.
            Channel none(-1, nullptr);
            readBody(none, remaining, head.fields, reply.body);
        } else if (auto length = fieldValue(head.fields, "Content-Length")) {
            size_t declared = std::strtoul(length->c_str(), nullptr, 10);
            // A declared length longer than what arrived keeps only the bytes received.
            reply.body = remaining.substr(0, std::min(declared, remaining.size()));
        } else {
            reply.body = std::move(remaining);
        }
        return reply;
    }

    // A SOCKS5 connection without authentication: the greeting, the CONNECT, then the tunnel.
    void serveSocks(Connection& connection, Channel& channel, std::string buffer)
    {
        // The greeting is the version byte, a method count and that many methods; the methods are
        // skipped and "no authentication" (0x05 0x00) is chosen whatever was offered.
        if (!fill(channel, buffer, 2) ||
            !fill(channel, buffer, 2 + static_cast<uint8_t>(buffer[1])))
            return;
        buffer.erase(0, 2 + static_cast<uint8_t>(buffer[1]));
        // The request then needs at least five bytes: version, command, a reserved byte, the
        // address type and the first address byte; the command byte is not examined.
        if (!channel.writeAll(std::string("\x05\x00", 2)) || !fill(channel, buffer, 5))
            return;
        std::string host;
        size_t addressEnd;
        // Address types 0x01 (4-byte IPv4), 0x03 (a name after its length byte) and 0x04 (16-byte
        // IPv6) each set addressEnd where the 2-byte port begins; any other type closes the
        // connection unanswered.
        switch (buffer[3]) {
        case 0x01: {
            if (!fill(channel, buffer, 10))
                return;
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, buffer.data() + 4, text, sizeof text);
            host = text;
            addressEnd = 8;
            break;
        }
        case 0x03: {
            // For a 9-byte name, 5 + 9 + 2 = 16 bytes are needed: the header, the name and the
            // port.
            size_t length = static_cast<uint8_t>(buffer[4]);
            if (!fill(channel, buffer, 5 + length + 2))
                return;
            host = buffer.substr(5, length);
            addressEnd = 5 + length;
            break;
        }
        case 0x04: {
            if (!fill(channel, buffer, 22))
                return;
            char text[INET6_ADDRSTRLEN];
            inet_ntop(AF_INET6, buffer.data() + 4, text, sizeof text);
            host = text;
            addressEnd = 20;
            break;
        }
        default: return;
        }
        // The port is big-endian: bytes 0x01 0xBB give 443.
        int port = (static_cast<uint8_t>(buffer[addressEnd]) << 8) |
                   static_cast<uint8_t>(buffer[addressEnd + 1]);
        buffer.erase(0, addressEnd + 2);
        record(makeLoggedRequest("SOCKS5", host + ":" + std::to_string(port), "SOCKS5", {}, "",
                                 connection.clientPort));
        int origin = connectTo(host, port);
        // Succeeded (0) or host unreachable (4), with an empty bound address.
        std::string answer("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
        // Reply code 0x04 reports the host unreachable, and the connection then ends after that
        // answer.
        if (origin < 0)
            answer[1] = 0x04;
        // Marked replying, like a CONNECT tunnel, so it is never taken for idle.
        setReplying(connection, true);
        if (channel.writeAll(answer) && origin >= 0)
            tunnel(channel, std::move(buffer), origin, stopFd);
        if (origin >= 0)
            ::close(origin);
    }
};

WireServer::WireServer() : WireServer(Options{}) {}

WireServer::WireServer(Options options) : m_state(std::make_shared<State>())
{
    // A client that goes away while a reply is written must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    State& state = *m_state;
    state.options = std::move(options);
    if (state.options.tls) {
        state.certificate = state.options.certificate ? *state.options.certificate
                                                      : Certificate::makeSelfSigned("127.0.0.1");
        state.tls = SSL_CTX_new(TLS_server_method());
        // With a length of -1, BIO_new_mem_buf takes the text's length from its terminating NUL.
        BIO* certificate = BIO_new_mem_buf(state.certificate->certificatePEM().data(), -1);
        BIO* key = BIO_new_mem_buf(state.certificate->privateKeyPEM().data(), -1);
        X509* parsedCertificate = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
        EVP_PKEY* parsedKey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
        // The context keeps its own references to the certificate and key, so the parsed copies
        // and the BIOs are freed whether or not setup succeeded.
        bool ready = state.tls && SSL_CTX_use_certificate(state.tls, parsedCertificate) == 1 &&
                     SSL_CTX_use_PrivateKey(state.tls, parsedKey) == 1;
        X509_free(parsedCertificate);
        EVP_PKEY_free(parsedKey);
        BIO_free(certificate);
        BIO_free(key);
        // Throwing releases m_state, and State's destructor frees any context already made.
        if (!ready)
            throw std::runtime_error("devserver: cannot set up TLS");
        // SSL_VERIFY_PEER on a server asks the client for a certificate without requiring one, and
        // the callback accepts whatever chain arrives.
        if (state.options.requestClientCertificate) {
            // Any certificate is taken: the test looks at which one came.
            SSL_CTX_set_verify(state.tls, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
        }
    }
    // The zeroed address has port 0, so the kernel picks a free port, which getsockname reads
    // back.
    state.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    state.stopFd = ::eventfd(0, EFD_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (state.listenFd < 0 || state.stopFd < 0 ||
        ::bind(state.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state.listenFd, 64) != 0 ||
        ::getsockname(state.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("devserver: the wire server cannot listen on 127.0.0.1");
    state.port = ntohs(address.sin_port);
    // The acceptor starts last, once every field it reads is set.
    state.acceptor = std::thread([&state] { state.acceptLoop(); });
}

WireServer::~WireServer()
{
    State& state = *m_state;
    std::vector<std::shared_ptr<State::Connection>> connections;
    {
        std::lock_guard lock(state.mutex);
        // Handlers are cleared under the lock so none runs for a new request; a request already in
        // a handler keeps its own copy.
        state.stopped = true;
        state.exact.clear();
        state.prefixes.clear();
        connections = state.connections;
        for (auto& connection : connections) {
            // shutdown rather than close wakes threads blocked in recv or poll on the socket while
            // the descriptor stays with its thread, which closes it.
            if (connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
        }
    }
    state.changed.notify_all();
    uint64_t one = 1;
    // Nothing reads the eventfd, so it stays readable and wakes the acceptor and every poll that
    // watches stopFd.
    [[maybe_unused]] ssize_t written = ::write(state.stopFd, &one, sizeof one);
    state.acceptor.join();
    // Each connection copied under the lock is joined, including finished ones the acceptor has
    // not yet joined; none is added later because `stopped` was set first.
    for (auto& connection : connections)
        connection->thread.join();
}

int WireServer::port() const
{
    return m_state->port;
}

std::string WireServer::baseURL() const
{
    // The scheme follows whether a TLS context was made.
    return std::string(m_state->tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(m_state->port);
}

std::string WireServer::url(std::string_view path) const
{
    return baseURL() + std::string(path);
}

void WireServer::reply(std::string path, Reply reply)
{
    // The handler holds its own copy of the reply and returns a fresh copy for each request.
    handle(std::move(path), [reply](const LoggedRequest&) { return reply; });
}

void WireServer::handle(std::string path, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    // Registering the same path again replaces its handler.
    m_state->exact.insert_or_assign(std::move(path), std::move(handler));
}

void WireServer::handlePrefix(std::string prefix, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    // Registering the same prefix again adds an entry that handlerFor never picks, since the
    // earlier one of equal length wins.
    m_state->prefixes.emplace_back(std::move(prefix), std::move(handler));
}

void WireServer::neverReadBody(std::string path)
{
    std::lock_guard lock(m_state->mutex);
    // readsNoBody compares a request's path with these entries exactly.
    m_state->unreadPaths.push_back(std::move(path));
}

std::vector<LoggedRequest> WireServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    // Returns a copy, so callers can inspect it while requests keep arriving.
    return m_state->log;
}

std::vector<LoggedRequest> WireServer::requests(std::string_view path) const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<LoggedRequest> found;
    for (const auto& entry : m_state->log) {
        // Filters on `path`, compared exactly.
        if (entry.path == path)
            found.push_back(entry);
    }
    return found;
}

size_t WireServer::requestCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->log.size();
}

void WireServer::clearLog()
{
    std::lock_guard lock(m_state->mutex);
    m_state->log.clear();
}

size_t WireServer::dropIdleConnections()
{
    std::unique_lock lock(m_state->mutex);
    // A reply the client has read may still be finishing on the server's side; its connection
    // turns idle right after.
    m_state->changed.wait_for(lock, std::chrono::seconds(2), [this] {
        // Waits at most two seconds for every reply in progress to end; on timeout the idle
        // connections are dropped anyway.
        return std::none_of(m_state->connections.begin(), m_state->connections.end(),
                            [](const auto& connection) { return connection->replying; });
    });
    size_t dropped = 0;
    for (auto& connection : m_state->connections) {
        // Only idle connections go: one mid-request had its flag cleared by awaitRequest, and a
        // closed or already dropped one is skipped.
        if (connection->idle && connection->fd >= 0 && !connection->dropped) {
            connection->dropped = true;
            ::shutdown(connection->fd, SHUT_RDWR);
            ++dropped;
        }
    }
    return dropped;
}

size_t WireServer::connectionCount() const
{
    std::lock_guard lock(m_state->mutex);
    // Counts accepts, not connections still open.
    return m_state->accepted;
}

const Certificate& WireServer::certificate() const
{
    if (!m_state->certificate)
        throw std::logic_error("devserver: a plain WireServer has no certificate");
    return *m_state->certificate;
}

std::optional<std::string> WireServer::clientCertificate(int connectionId) const
{
    std::lock_guard lock(m_state->mutex);
    // Keyed by the client's source port, the same id passed to makeLoggedRequest for that
    // connection's requests.
    auto found = m_state->clientCertificates.find(connectionId);
    if (found == m_state->clientCertificates.end())
        return std::nullopt;
    return found->second;
}

} // namespace devserver
