#pragma once

// A raw HTTP peer on 127.0.0.1 for tests that need bytes on the wire no well-behaved server
// sends: a head cut off before its end, a body as fast as loopback takes it, a chunked body that
// never ends. Each accepted connection runs the test's handler on a thread of its own; the peer
// stops every connection and joins its threads when it goes.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cf::testing {

class RawPeer {
public:
    /// One accepted connection, as its handler sees it.
    class Connection {
    public:
        explicit Connection(int socket, const std::atomic<bool>& stopping)
            : m_socket(socket), m_stopping(stopping)
        {}
        /// The next request's head (through its blank line; a body is not read), or none once
        /// the client has closed the connection.
        std::optional<std::string> readRequestHead();
        /// The next `length` bytes (a body the head announced), or none once the client has
        /// closed the connection before they came.
        std::optional<std::string> readBytes(size_t length);
        /// Sends all of `bytes`; false once the client is gone or the peer stops.
        bool send(std::string_view bytes);
        /// Closes the connection (a FIN after what was sent).
        void close();
        /// The path of a request head ("GET /x HTTP/1.1" → "/x").
        static std::string pathOf(const std::string& head);

    private:
        // Reads what the client sent next into the buffer; false once it has closed the
        // connection or the peer stops.
        bool receiveMore();

        int m_socket;
        const std::atomic<bool>& m_stopping;
        std::string m_buffer;
    };
    using Handler = std::function<void(Connection&)>;

    explicit RawPeer(Handler handler);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    /// "http://127.0.0.1:<port><path>"
    std::string url(std::string_view path) const;
    /// The connections accepted so far.
    size_t connectionCount() const { return m_accepted.load(); }

private:
    void acceptLoop();

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_accepted{0};
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace cf::testing
