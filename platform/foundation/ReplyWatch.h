#pragma once

// Platform-internal: whether any byte came back on a connection since a request went out on it.
// curl counts a reply's bytes in whole lines only: a reply cut inside its status line
// ("HTTP/1.1 200 OK", then the connection closed) looks to it like no reply at all, and on a kept
// connection it would send the request once more by itself, to a server that may have acted on it
// already. The kernel counts the segments with bytes in them that a TCP connection receives (a
// FIN carries none); a watch compares that count with the one at the moment the request went
// out. It finds the connection's socket by its two ends among the sockets the HTTP transfers made
// (URL connections and the CF streams), which they register here as curl makes and closes them.
// Any thread; a watch is used by the thread that runs its exchange.

#include <memory>

#include <curl/curl.h>

namespace ns {

class ReplyWatch {
public:
    ReplyWatch() = default;
    ~ReplyWatch();
    ReplyWatch(const ReplyWatch&) = delete;
    ReplyWatch& operator=(const ReplyWatch&) = delete;

    /// Whether a byte came on the watched connection since start(), even one the connection
    /// closed after; false without a watch.
    bool bytesArrived() const;
    /// Ends the watch.
    void stop();
    /// Whether the last watch ended in a refusal of refusesResend().
    bool refusedResend() const { return m_refusedResend; }

    /// curl made `socket` for a new connection of this watch's exchange (a transfer's
    /// CURLOPT_SOCKOPTFUNCTION): false when the socket must not be used, since it would carry the
    /// request again (refusesResend()); otherwise it is registered for watches to find.
    bool connectionMade(curl_socket_t socket);
    /// curl is about to send the request on a connection that stands (a transfer's
    /// CURLOPT_PREREQFUNCTION, with its arguments): false when it must not (refusesResend());
    /// otherwise the watch starts on that connection.
    bool requestGoes(const char* remoteAddress, int remotePort, int localPort);
    /// curl closes a socket it made (a CURLOPT_CLOSESOCKETFUNCTION): it is forgotten and closed.
    static int closeSocket(void* unused, curl_socket_t socket);

    /// What a watch and the socket's registry entry share: the counts at the start and, should
    /// curl close the socket meanwhile (it does so before it sends a request again), at its close.
    struct Counts;

private:
    /// Starts watching the connection from `localPort` to `remoteAddress`:`remotePort`, one the
    /// HTTP transfers made, as a request goes out on it; false (no watch) when it is not known.
    bool start(const char* remoteAddress, int remotePort, int localPort);
    bool isWatching() const { return m_counts != nullptr; }
    /// curl is about to send the request again within the exchange (it made a new socket, or the
    /// request goes out once more): true when it must not, since a byte came on the connection
    /// the request went out on. The watch ends.
    bool refusesResend();

    int m_socket = -1;
    std::shared_ptr<Counts> m_counts;
    bool m_refusedResend = false;
};

} // namespace ns
