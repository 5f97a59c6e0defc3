/*
 * Runs a loopback TCP listener whose accept thread hands each new socket to a thread of its own,
 * which runs the test's handler on a Connection and then shuts the socket down. Connection keeps a
 * buffer, so readRequestHead and readBytes can cut one recv stream into heads and bodies. Every
 * read and send checks the peer's shared stopping flag. The destructor sets that flag and shuts
 * down the listener so accept fails and the acceptor ends. It then shuts down each accepted socket
 * so blocked reads return, and joins the handler threads before closing the descriptors.
 */
#include "support/RawPeer.h"

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cf::testing {

bool RawPeer::Connection::receiveMore()
{
    for (;;) {
        char chunk[65536];
        // One recv appends whatever arrived, at most 64 KiB; callers loop until their delimiter or
        // length is buffered.
        ssize_t count = ::recv(m_socket, chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of zero is the client's orderly close; the stopping check drops bytes that
        // arrive once the destructor has begun.
        if (count <= 0 || m_stopping.load())
            return false;
        m_buffer.append(chunk, static_cast<size_t>(count));
        return true;
    }
}

std::optional<std::string> RawPeer::Connection::readRequestHead()
{
    size_t end;
    while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!receiveMore())
            return std::nullopt;
    }
    // The head keeps its blank line; any bytes after it stay buffered for readBytes or the next
    // head.
    std::string head = m_buffer.substr(0, end + 4);
    m_buffer.erase(0, end + 4);
    return head;
}

std::optional<std::string> RawPeer::Connection::readBytes(size_t length)
{
    while (m_buffer.size() < length) {
        if (!receiveMore())
            return std::nullopt;
    }
    std::string bytes = m_buffer.substr(0, length);
    m_buffer.erase(0, length);
    return bytes;
}

bool RawPeer::Connection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (m_stopping.load())
            return false;
        // MSG_NOSIGNAL makes a write to a vanished client fail with an error instead of raising
        // SIGPIPE; a partial write loops on the rest.
        ssize_t count = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

void RawPeer::Connection::close()
{
    ::shutdown(m_socket, SHUT_RDWR);
}

std::string RawPeer::Connection::pathOf(const std::string& head)
{
    // For "GET /x HTTP/1.1", start is 3 and end is 6, so the substring is the 2 bytes from offset
    // 4, "/x".
    size_t start = head.find(' ');
    size_t end = head.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return head.substr(start + 1, end - start - 1);
}

RawPeer::RawPeer(Handler handler) : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address has port 0, so the system picks a free port; getsockname then reads back which
    // one.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("RawPeer: cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

RawPeer::~RawPeer()
{
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
        // The acceptor is already joined, so the lists no longer grow; the threads are joined
        // outside the lock.
        threads.swap(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
    for (int socket : m_sockets)
        ::close(socket);
    ::close(m_listener);
}

std::string RawPeer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void RawPeer::acceptLoop()
{
    for (;;) {
        int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Holding the lock while checking the flag ensures no socket or thread is added after the
        // destructor has taken the lists.
        std::lock_guard lock(m_mutex);
        if (m_stopping.load()) {
            ::close(socket);
            return;
        }
        ++m_accepted;
        m_sockets.push_back(socket);
        m_threads.emplace_back([this, socket] {
            Connection connection(socket, m_stopping);
            m_handler(connection);
            connection.close();
        });
    }
}

} // namespace cf::testing
