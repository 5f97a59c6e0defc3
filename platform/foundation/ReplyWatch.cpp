#include "foundation/ReplyWatch.h"

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/NoDestructor.h"

namespace ns {

namespace {

// A socket's two ends, read once it is connected.
struct Ends {
    bool known = false;
    int localPort = 0;
    int remotePort = 0;
    std::string remoteAddress;
};

struct Entry {
    Ends ends;
    // The watch on the socket, while there is one.
    std::shared_ptr<ReplyWatch::Counts> watched;
};

// The sockets the HTTP transfers made, by descriptor. Its mutex also keeps a watched socket from
// being closed (and its number taken by another) while a watch reads its count.
struct Registry {
    std::mutex mutex;
    std::unordered_map<int, Entry> sockets;
};

Registry& registry()
{
    static NoDestructor<Registry> instance;
    return *instance;
}

// The port and (for the remote end) the printable address of a socket address.
int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

std::string addressOf(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                  sizeof text);
    return text;
}

// Fills `ends` once the socket is connected; false before.
bool readEnds(int socket, Ends& ends)
{
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t localLength = sizeof local;
    socklen_t remoteLength = sizeof remote;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0)
        return false;
    ends = {true, portOf(local), portOf(remote), addressOf(remote)};
    return true;
}

// The segments with bytes in them the TCP connection has received so far (a FIN or a reset
// alone carries none), or none where the kernel does not count them (before Linux 4.6).
std::optional<uint32_t> segmentsWithBytes(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_data_segs_in) + sizeof info.tcpi_data_segs_in)
        return std::nullopt;
    return info.tcpi_data_segs_in;
}

} // namespace

struct ReplyWatch::Counts {
    uint32_t atStart = 0;
    std::optional<uint32_t> atClose;
};

ReplyWatch::~ReplyWatch()
{
    stop();
}

bool ReplyWatch::start(const char* remoteAddress, int remotePort, int localPort)
{
    stop();
    m_refusedResend = false;
    Registry& sockets = registry();
    std::lock_guard lock(sockets.mutex);
    for (auto& [socket, entry] : sockets.sockets) {
        Ends& ends = entry.ends;
        if (!ends.known && !readEnds(socket, ends))
            continue;
        if (ends.localPort != localPort || ends.remotePort != remotePort ||
            ends.remoteAddress != remoteAddress)
            continue;
        auto received = segmentsWithBytes(socket);
        if (!received)
            return false;
        m_socket = socket;
        m_counts = std::make_shared<Counts>(Counts{*received, std::nullopt});
        entry.watched = m_counts;
        return true;
    }
    return false;
}

bool ReplyWatch::bytesArrived() const
{
    if (!m_counts)
        return false;
    Registry& sockets = registry();
    std::lock_guard lock(sockets.mutex);
    auto received = m_counts->atClose ? m_counts->atClose : segmentsWithBytes(m_socket);
    // A count that cannot be read tells nothing for sure: the bytes may have come.
    return !received || *received != m_counts->atStart;
}

void ReplyWatch::stop()
{
    if (!m_counts)
        return;
    Registry& sockets = registry();
    std::lock_guard lock(sockets.mutex);
    if (auto found = sockets.sockets.find(m_socket);
        found != sockets.sockets.end() && found->second.watched == m_counts)
        found->second.watched.reset();
    m_counts.reset();
    m_socket = -1;
}

bool ReplyWatch::refusesResend()
{
    // Only curl sends a request again within one exchange, after the kept connection it went out
    // on closed with no reply that curl could count: a reply cut inside its first line forbids
    // that as much as any other reply byte.
    if (!isWatching())
        return false;
    m_refusedResend = bytesArrived();
    stop();
    return m_refusedResend;
}

bool ReplyWatch::connectionMade(curl_socket_t socket)
{
    if (refusesResend())
        return false;
    Registry& sockets = registry();
    std::lock_guard lock(sockets.mutex);
    sockets.sockets[socket] = Entry{};
    return true;
}

bool ReplyWatch::requestGoes(const char* remoteAddress, int remotePort, int localPort)
{
    if (refusesResend())
        return false;
    if (remoteAddress)
        start(remoteAddress, remotePort, localPort);
    return true;
}

int ReplyWatch::closeSocket(void*, curl_socket_t socket)
{
    Registry& sockets = registry();
    std::lock_guard lock(sockets.mutex);
    if (auto found = sockets.sockets.find(socket); found != sockets.sockets.end()) {
        // The watch reads the count after this close.
        if (found->second.watched)
            found->second.watched->atClose =
                segmentsWithBytes(socket).value_or(found->second.watched->atStart + 1);
        sockets.sockets.erase(found);
    }
    // Closed under the lock: the number is not handed out again while the entry still names it.
    return ::close(socket) == 0 || errno == EINTR ? 0 : 1;
}

} // namespace ns
