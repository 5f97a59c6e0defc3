/*
 * Checks when HTTP read streams share a connection to a test server, judged by the connection id
 * the server logged for each request and by the stream's reuse and reply-bytes properties.
 * persistentGet and persistentStream give a stream the persistent property and a stream id, and
 * requests with equal ids are expected to share a connection. Cases cover differing ids, reply
 * versions and headers that keep or close a connection, connections dropped or closed with no
 * reply or part of one, and streams opened on a thread of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "devserver/WireServer.h"
#include "foundation/InputStream.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "support/RawPeer.h"
#include "support/StreamTesting.h"

using cf::ReadStream;
using cf::testing::persistentGet;
using cf::testing::request;
using cf::testing::run;
using devserver::Reply;

namespace {

// The client port of each request the server logged, in order.
std::vector<int> connectionsOf(const devserver::WireServer& server)
{
    // The list keeps the log's order, so ports[i] belongs to the i-th request; callers assert its
    // size before indexing.
    std::vector<int> ports;
    for (const auto& each : server.requests())
        ports.push_back(each.connectionId);
    return ports;
}

} // namespace

TEST(ConnectionReuse, streams_with_equal_properties_share_a_connection)
{
    devserver::WireServer server;
    server.reply("/a", Reply::text("a"));

    EXPECT_EQ(persistentGet(server.url("/a"), 1).body, "a");
    EXPECT_EQ(persistentGet(server.url("/a"), 1).body, "a");
    // Another stream id is another connection, though host and port are the same.
    EXPECT_EQ(persistentGet(server.url("/a"), 2).body, "a");
    // The first connection still waits for streams of id 1.
    EXPECT_EQ(persistentGet(server.url("/a"), 1).body, "a");

    // Ids 1, 1, 2, 1 are expected to give connections A, A, B, A, and a count of 2 shows that the
    // last request opened no third connection.
    auto ports = connectionsOf(server);
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_NE(ports[2], ports[0]);
    EXPECT_EQ(ports[3], ports[0]);
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST(ConnectionReuse, the_reply_decides_whether_a_connection_is_kept)
{
    devserver::WireServer server;
    // Each case gets the same "x" body and differs only in version and headers, the two things
    // that decide whether the client keeps the connection.
    auto replyWith = [](std::string version, devserver::Fields headers) {
        Reply reply = Reply::text("x");
        reply.version = std::move(version);
        reply.headers = std::move(headers);
        return reply;
    };
    struct Case {
        const char* path;
        Reply reply;
        bool kept;
    };
    // The server leaves every one of these connections open: only the client decides.
    const Case cases[] = {
        {"/plain", replyWith("HTTP/1.1", {}), true},
        {"/keep-alive", replyWith("HTTP/1.1", {{"Keep-Alive", "timeout=15, max=100"}}), true},
        {"/close", replyWith("HTTP/1.1", {{"Connection", "close"}}), false},
        {"/old", replyWith("HTTP/1.0", {}), false},
        {"/old-kept", replyWith("HTTP/1.0", {{"Connection", "keep-alive"}}), true},
    };
    // Each case takes a new stream id (11, 12, and so on), so its first request cannot reuse a
    // connection an earlier case kept; its two requests share a port only if the client kept the
    // first connection.
    int streamID = 10;
    for (const auto& each : cases) {
        server.reply(each.path, each.reply);
        // Clearing the log makes the two entries read below this case's own.
        server.clearLog();
        ++streamID;
        EXPECT_EQ(persistentGet(server.url(each.path), streamID).body, "x") << each.path;
        EXPECT_EQ(persistentGet(server.url(each.path), streamID).body, "x") << each.path;
        auto ports = connectionsOf(server);
        ASSERT_EQ(ports.size(), 2u);
        // Equal ports mean the connection was kept: "/close" and "/old" expect different ports.
        EXPECT_EQ(ports[0] == ports[1], each.kept) << each.path;
    }

    // Without the persistent property no stream keeps or takes a connection.
    server.clearLog();
    // run() on a stream without the persistent property; the two requests are expected on two
    // different connections.
    for (int i = 0; i < 2; ++i)
        run(ReadStream::createForHTTPRequest(*request("GET", server.url("/plain"))));
    auto ports = connectionsOf(server);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0], ports[1]);
}

TEST(ConnectionReuse, a_connection_the_server_dropped_is_replaced)
{
    devserver::WireServer server;
    server.reply("/a", Reply::text("a"));
    EXPECT_EQ(persistentGet(server.url("/a"), 1).body, "a");
    // dropIdleConnections returns how many connections it closed; the one here is the connection
    // that stream id 1 kept.
    EXPECT_EQ(server.dropIdleConnections(), 1u);

    auto again = persistentGet(server.url("/a"), 1);

    // The description is streamed only when the assertion fails, so a null error is never
    // dereferenced.
    ASSERT_FALSE(again.error) << again.error->description();
    EXPECT_EQ(again.body, "a");
    auto ports = connectionsOf(server);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0], ports[1]);
}

TEST(ConnectionReuse, a_request_closed_without_an_answer_is_a_lost_connection)
{
    devserver::WireServer server;
    server.reply("/a", Reply::text("a"));
    server.reply("/drop", Reply::closeWithoutAnswer());
    // Once on a kept connection, once on a fresh one.
    EXPECT_EQ(persistentGet(server.url("/a"), 1).body, "a");
    // Id 1 goes out on the connection "/a" left kept, id 2 on a fresh one; both must end as a lost
    // connection with no head.
    for (int streamID : {1, 2}) {
        auto outcome = persistentGet(server.url("/drop"), streamID);
        ASSERT_TRUE(outcome.error) << streamID;
        EXPECT_EQ(outcome.error->domain(), cf::kErrorDomainCFNetwork);
        EXPECT_EQ(outcome.error->code(), cf::NetworkErrorCode::kNetworkConnectionLost);
        EXPECT_FALSE(outcome.head);
    }
    // A streamed body cannot be sent again on a new connection by the stream itself: the
    // connection is lost all the same, and a new stream may try again.
    EXPECT_EQ(persistentGet(server.url("/a"), 3).body, "a");
    auto message = request("PUT", server.url("/drop"));
    auto stream = ReadStream::createForStreamedHTTPRequest(
        *message, ns::InputStream::inputStreamWithData(ns::Data::fromString("body")));
    stream->setProperty(true, cf::kStreamPropertyHTTPAttemptPersistentConnection);
    stream->setProperty(3, "WRStreamID");
    auto outcome = run(stream);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), cf::kErrorDomainCFNetwork);
    EXPECT_EQ(outcome.error->code(), cf::NetworkErrorCode::kNetworkConnectionLost)
        << outcome.error->description();
    // It went out on the kept connection and got no reply: safe to send again.
    EXPECT_TRUE(stream->propertyForKey(cf::kStreamPropertyConnectionWasReused).boolValue());
    EXPECT_FALSE(stream->propertyForKey(cf::kStreamPropertyReplyBytesReceived).boolValue());
}

TEST(ConnectionReuse, a_reply_cut_inside_its_head_is_a_lost_connection_fresh_or_kept)
{
    // "/ok" gets a whole reply on a connection that stays open; any other path gets the start of
    // a head, then the connection closes.
    // Any byte of a reply counts, a status line without its line end, or its first byte, too.
    const std::string cuts[] = {"HTTP/1.1 200 OK\r\n",
                                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n",
                                "HTTP/1.1 200 OK", "H"};
    // Each cut gets its own peer: its handler answers "/ok" in full, sends only the cut for any
    // other path, and returns, which closes that connection.
    for (const std::string& cut : cuts) {
        cf::testing::RawPeer peer([&](cf::testing::RawPeer::Connection& connection) {
            while (auto head = connection.readRequestHead()) {
                if (cf::testing::RawPeer::Connection::pathOf(*head) != "/ok") {
                    connection.send(cut);
                    return;
                }
                connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            }
        });
        // The fresh case runs first on id 2, which has no connection on this peer; the kept case
        // first gets "/ok" on id 1, so its cut request goes out on that kept connection.
        for (bool kept : {false, true}) {
            SCOPED_TRACE(cut + (kept ? " on a kept connection" : " on a fresh connection"));
            const int streamID = kept ? 1 : 2;
            if (kept) {
                ASSERT_EQ(persistentGet(peer.url("/ok"), streamID).body, "ok");
            }
            auto stream =
                cf::testing::persistentStream(*request("GET", peer.url("/cut")), streamID);
            auto outcome = run(stream);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain(), cf::kErrorDomainCFNetwork);
            EXPECT_EQ(outcome.error->code(), cf::NetworkErrorCode::kNetworkConnectionLost)
                << outcome.error->description();
            // No whole head arrived, so the stream neither ended nor has a status.
            EXPECT_FALSE(outcome.ended);
            EXPECT_EQ(outcome.status(), 0);
            EXPECT_EQ(stream->propertyForKey(cf::kStreamPropertyConnectionWasReused).boolValue(),
                      kept);
            // Part of a reply came: the request must not be sent again by itself.
            EXPECT_TRUE(stream->propertyForKey(cf::kStreamPropertyReplyBytesReceived).boolValue());
        }
    }
}

TEST(ConnectionReuse, a_finished_exchange_says_whether_its_connection_was_kept_and_a_reply_came)
{
    devserver::WireServer server;
    server.reply("/a", Reply::text("a"));
    Reply cut = Reply::text("a body cut short");
    cut.transfer = Reply::Transfer::CutShort;
    server.reply("/cut", cut);
    server.reply("/drop", Reply::closeWithoutAnswer());
    struct Case {
        const char* path;
        int streamID;
        bool reused;
        bool replied;
    };
    // The cases depend on their order: the first "/a" opens id 1's connection, the second and
    // "/cut" reuse it, and "/drop" on id 2 goes out fresh and gets nothing back.
    const Case cases[] = {
        {"/a", 1, false, true},
        {"/a", 1, true, true},
        {"/cut", 1, true, true},
        {"/drop", 2, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.path) + " on connection " + std::to_string(each.streamID));
        auto stream = ReadStream::createForHTTPRequest(*request("GET", server.url(each.path)));
        stream->setProperty(true, cf::kStreamPropertyHTTPAttemptPersistentConnection);
        stream->setProperty(each.streamID, "WRStreamID");
        // Before the stream runs the property has no value, and setProperty refuses it by
        // returning false.
        EXPECT_TRUE(stream->propertyForKey(cf::kStreamPropertyConnectionWasReused).isNil());
        EXPECT_FALSE(stream->setProperty(true, cf::kStreamPropertyConnectionWasReused));
        run(stream);
        EXPECT_EQ(stream->propertyForKey(cf::kStreamPropertyConnectionWasReused).boolValue(),
                  each.reused);
        EXPECT_EQ(stream->propertyForKey(cf::kStreamPropertyReplyBytesReceived).boolValue(),
                  each.replied);
    }
}

TEST(ConnectionReuse, streams_run_on_their_own_threads_share_connections_with_the_network_thread)
{
    devserver::WireServer server;
    server.reply("/a", Reply::text("a"));
    // Read on a thread of its own, whose loop runs only in a private mode while it waits.
    auto getOnOwnThread = [&] {
        std::string body;
        bool ended = false;
        // body and ended are captured by reference; waitUntilFinished below keeps them alive until
        // the thread is done.
        auto worker = ns::Thread::detachNewThread([&] {
            const std::string mode = "test.own-thread";
            auto stream = cf::testing::persistentStream(*request("GET", server.url("/a")), 1);
            stream->setClient(ns::kStreamEventHasBytesAvailable | ns::kStreamEventErrorOccurred |
                                  ns::kStreamEventEndEncountered,
                              [&](ReadStream& read, ns::StreamEvent event) {
                                  uint8_t buffer[64];
                                  if (event == ns::kStreamEventHasBytesAvailable) {
                                      int64_t count = read.read(buffer, sizeof buffer);
                                      body.append(reinterpret_cast<char*>(buffer),
                                                  static_cast<size_t>(std::max<int64_t>(count, 0)));
                                      // Nothing more yet: the thread that fills the stream
                                      // must not wait for itself.
                                      if (!read.hasBytesAvailable() &&
                                          read.streamStatus() == ns::StreamStatus::Open) {
                                          // With nothing buffered and the stream still open, a
                                          // read is expected to return -1 at once instead of
                                          // blocking the thread that must deliver the bytes.
                                          EXPECT_EQ(read.read(buffer, sizeof buffer), -1);
                                      }
                                  } else {
                                      ended = true;
                                  }
                              });
            auto loop = ns::RunLoop::current();
            stream->scheduleInRunLoop(loop, mode);
            stream->openOnCurrentThread();
            // The ten-second limit bounds the loop, so a stream that never ends fails
            // EXPECT_TRUE(ended) instead of hanging.
            auto limit = ns::Date::now().addingTimeInterval(10);
            // Only the private mode runs, so the stream's events must reach this loop through the
            // mode it was scheduled in.
            while (!ended && ns::Date::now().timeIntervalSince(limit) < 0)
                loop->runMode(mode, limit);
            stream->close();
        });
        worker->waitUntilFinished();
        EXPECT_TRUE(ended);
        return body;
    };

    EXPECT_EQ(getOnOwnThread(), "a");
    EXPECT_EQ(persistentGet(server.url("/a"), 1).body, "a");
    EXPECT_EQ(getOnOwnThread(), "a");
    EXPECT_EQ(getOnOwnThread(), "a");

    // All four requests use id 1, three from their own threads and one from persistentGet, and
    // must share one connection: one port throughout and a count of 1.
    auto ports = connectionsOf(server);
    ASSERT_EQ(ports.size(), 4u);
    for (int port : ports)
        EXPECT_EQ(port, ports[0]);
    EXPECT_EQ(server.connectionCount(), 1u);
}
