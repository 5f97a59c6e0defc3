/*
 * Drives a WireServer over plain TCP sockets so that the exact bytes of each reply can be
 * compared, not what an HTTP client library would make of them. Each test registers replies per
 * path, sends raw requests and then checks the wire bytes together with the server's request log,
 * its connection count or its command to drop idle connections. The replies cover a per-reply HTTP
 * version, chunked and paced bodies, a reply that never comes and a body that is never read.
 */
#include <gtest/gtest.h>

#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devserver/WireServer.h"

using devserver::Reply;
using devserver::WireServer;

namespace {

// A plain client socket: sends bytes, reads until a text appears or the server closes.
class Client {
public:
    explicit Client(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is recorded as a test failure, but the test goes on with that socket.
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~Client() { ::close(m_fd); }

    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE and
    // ending the test process.
    void send(const std::string& bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }
    // Everything up to and including `end`, or up to the close ("" for `end`).
    std::string readUntil(const std::string& end)
    {
        std::string received;
        char buffer[4096];
        // Stops as soon as `end` appears anywhere in what was received, so bytes after it may come
        // back too; recv returning 0 (close) or an error also stops the loop.
        while (end.empty() || received.find(end) == std::string::npos) {
            ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<size_t>(got));
        }
        return received;
    }

private:
    int m_fd;
};

} // namespace

TEST(WireServer, replies_go_out_as_registered_and_connections_stay_until_asked)
{
    WireServer server;
    Reply old = Reply::text("old");
    old.version = "HTTP/1.0";
    server.reply("/old", old);
    Reply chunked = Reply::text("abcdef");
    chunked.transfer = Reply::Transfer::Chunked;
    chunked.chunkCount = 2;
    server.reply("/chunked", chunked);

    Client client(server.port());
    client.send("GET /old HTTP/1.1\r\nHost: x\r\n\r\n");
    // The status line takes the reply's HTTP/1.0, not the request's HTTP/1.1, and no Connection
    // header is sent, so the socket stays open for the next request.
    EXPECT_EQ(client.readUntil("old"),
              "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Length: 3\r\n\r\nold");
    // The same connection serves the next request, chunked, then closes when asked.
    client.send("POST /chunked HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                "Connection: close\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
    // chunkCount 2 splits "abcdef" into two chunks of 3 bytes. The request's Connection: close
    // comes back in the head, and the server's close ends readUntil("").
    EXPECT_EQ(client.readUntil(""), "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                    "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
                                    "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n");

    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    // One connection id for both requests shows that the socket was kept alive. The second body is
    // logged decoded from its chunks as "abc".
    EXPECT_EQ(log[0].connectionId, log[1].connectionId);
    EXPECT_EQ(log[1].body, "abc");
    EXPECT_EQ(log[1].version, "HTTP/1.1");
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(WireServer, a_slow_body_keeps_its_length_and_comes_in_paced_pieces)
{
    WireServer server;
    Reply slow = Reply::text("abcdef");
    // Three pieces of "abcdef" ("ab", "cd", "ef") 200 ms apart. There is no chunked framing, so
    // Content-Length stays 6.
    slow.chunkCount = 3;
    slow.chunkDelay = std::chrono::milliseconds(200);
    server.reply("/slow", slow);

    Client client(server.port());
    client.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string head = client.readUntil("\r\n\r\n");
    EXPECT_NE(head.find("Content-Length: 6\r\n"), std::string::npos);
    // The second piece waits for its turn.
    EXPECT_EQ(head.find("cd"), std::string::npos);
    std::string rest = client.readUntil("ef");
    // The body bytes read along with the head, plus the rest, make up the whole body.
    EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4) + rest, "abcdef");
}

TEST(WireServer, idle_connections_are_dropped_on_command)
{
    WireServer server;
    server.reply("/", Reply::text("x"));
    Client idle(server.port());
    idle.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    idle.readUntil("\r\n\r\nx");
    // A connection that has sent no request yet is not counted as idle, so exactly one is dropped.
    Client fresh(server.port()); // connected, no request yet: not idle

    EXPECT_EQ(server.dropIdleConnections(), 1u);
    // The dropped connection is closed without sending any more bytes.
    EXPECT_EQ(idle.readUntil(""), "");
    fresh.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(fresh.readUntil("\r\n\r\nx").find("200 OK"), std::string::npos);
}

TEST(WireServer, silent_peers_answer_nothing_until_the_client_leaves)
{
    WireServer server;
    // One path whose reply never comes, and one whose body the server never reads.
    server.reply("/silent", Reply::neverAnswer());
    server.neverReadBody("/upload");

    Client silent(server.port());
    silent.send("GET /silent HTTP/1.1\r\nHost: x\r\n\r\n");
    Client upload(server.port());
    upload.send("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\nabc");
    // Both were heard; then the clients leave, and all they ever got back is the close.
    silent.shutdownWrite();
    upload.shutdownWrite();
    EXPECT_EQ(silent.readUntil(""), "");
    EXPECT_EQ(upload.readUntil(""), "");
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    auto uploadEntry = server.requests("/upload").at(0);
    EXPECT_EQ(uploadEntry.method, "POST");
    EXPECT_EQ(uploadEntry.header("Content-Length"), "1000000");
    // The three body bytes sent are not logged, since the body was never read, but the declared
    // length is.
    EXPECT_EQ(uploadEntry.body, "");
}
