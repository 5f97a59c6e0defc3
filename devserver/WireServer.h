#pragma once

// devserver::WireServer is a raw HTTP/1.x server on 127.0.0.1 for tests that need the wire in
// hand, where the cpp-httplib server (Server.h) cannot go: every logged request names its
// connection (the client's port), replies may be HTTP/1.0, idle kept connections can be dropped on
// command, the listener may speak TLS with a certificate made at start (and ask the client for
// one), and in proxy mode it forwards absolute-form requests, tunnels CONNECT and speaks SOCKS5.
// Paths are answered by the same replies and handlers as Server's, chunked and gzip bodies and
// delays included.
//
// Connections are closed only when the request asks for it ("Connection: close", or HTTP/1.0
// without "Connection: keep-alive"), on dropIdleConnections() and for a reply that closes without
// an answer: a reply's own "Connection: close" or an HTTP/1.0 status line leaves closing to the
// client, so a client that would keep such a connection is seen reusing it. Test infrastructure:
// nothing of the app may depend on it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/Certificate.h"
#include "devserver/Server.h"

namespace devserver {

class WireServer {
public:
    struct Options {
        /// Speak TLS, showing `certificate` or else a self-signed certificate for 127.0.0.1 made
        /// at start.
        bool tls = false;
        std::optional<Certificate> certificate;
        /// With TLS: ask the client for a certificate (any one is taken; clientCertificate()
        /// tells which came).
        bool requestClientCertificate = false;
        /// Act as a proxy: forward absolute-form requests to the server they name, tunnel
        /// CONNECT and SOCKS5 connections. Requests in origin form are answered by the handlers
        /// (a PAC script, say).
        bool proxy = false;
        /// In proxy mode, the check each forwarded or tunnelled request passes first (an
        /// Authenticator's, say): a reply it gives is sent instead.
        std::function<std::optional<Reply>(const LoggedRequest&)> proxyGate;
    };

    /// Starts listening on 127.0.0.1 and a free port; it answers at once.
    WireServer();
    explicit WireServer(Options options);
    /// Stops it: every connection is closed and every thread joined.
    ~WireServer();
    WireServer(const WireServer&) = delete;
    WireServer& operator=(const WireServer&) = delete;

    int port() const;
    /// "http://127.0.0.1:<port>", or "https://..." with TLS.
    std::string baseURL() const;
    /// The base URL followed by `path`.
    std::string url(std::string_view path) const;

    /// Answers `path` (any method, any query) with `reply`.
    void reply(std::string path, Reply reply);
    /// Answers `path` with what `handler` makes of each request.
    void handle(std::string path, Handler handler);
    /// Answers every path that begins with `prefix` and has no reply of its own.
    void handlePrefix(std::string prefix, Handler handler);
    /// Makes `path` a peer that never reads an upload: a request for it is logged with its head
    /// alone (an empty body), and nothing more is read from or written to its connection until
    /// the client closes it or the server stops, so a body sent to it stalls once the socket
    /// buffers are full.
    void neverReadBody(std::string path);

    /// Every request received so far, in order of arrival (forwarded and tunnelled ones too:
    /// a CONNECT's or a SOCKS5 connection's target is "host:port").
    std::vector<LoggedRequest> requests() const;
    /// The requests for one path.
    std::vector<LoggedRequest> requests(std::string_view path) const;
    size_t requestCount() const;
    void clearLog();

    /// Closes every connection that waits for its next request; answers how many it closed.
    size_t dropIdleConnections();
    /// The connections accepted so far.
    size_t connectionCount() const;

    /// The certificate the TLS listener shows.
    const Certificate& certificate() const;
    /// The common name of the certificate the client showed on connection `connectionId` (a
    /// logged request's), or none.
    std::optional<std::string> clientCertificate(int connectionId) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
