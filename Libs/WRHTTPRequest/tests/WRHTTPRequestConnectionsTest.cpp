/*
 * Tests when WRHTTPRequest keeps a connection and hands it to a later request to the same origin.
 * The cases cover the reply's HTTP version and its Connection and Keep-Alive headers, idle expiry
 * on a manual clock, one connection record per concurrent request, how the port is written in the
 * URL, POSTs opting out, and when a broken attempt is sent again. Each case starts its own local
 * server: a WireServer, or a RawPeer that writes bytes verbatim. The fixture's helpers run
 * requests to completion on the main loop. Tests then compare the connection IDs that requests
 * report with the connections the server counted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Libs/WRHTTPRequest/WRFormDataRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "cfnetwork/NetworkErrors.h"
#include "foundation/Testing.h"
#include "support/RawPeer.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using devserver::Fields;
using devserver::LoggedRequest;
using devserver::Reply;
using ns::testing::runMainLoopUntil;
using wrtest::RecordingDelegate;

namespace {

class WRHTTPRequestConnections : public ::testing::Test {
protected:
    // Drains the shared queue after every test, so each test ends with that queue empty.
    void TearDown() override { wrtest::drainSharedQueue(); }

    // Runs a GET of `path` on `server` to its end.
    static std::shared_ptr<WRHTTPRequest> get(const devserver::WireServer& server,
                                              const std::string& path,
                                              std::shared_ptr<RecordingDelegate> delegate = {})
    {
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(server, path));
        // When the caller passed no delegate, the empty pointer is set as it is.
        request->setDelegate(delegate);
        run(request);
        return request;
    }

    static void run(const std::shared_ptr<WRHTTPRequest>& request)
    {
        request->startAsynchronous();
        // A false return from runMainLoopUntil becomes a recorded failure, but the request is
        // still handed back so the test can inspect it.
        EXPECT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
        // Drains the main loop after the request finishes, so callbacks posted on completion have
        // run before the test reads the request or starts another one.
        ns::testing::drainMainLoop();
    }

    // Whether the last two requests `server` logged came over one connection.
    static bool lastTwoShareAConnection(const devserver::WireServer& server)
    {
        // With fewer than two logged requests, the size guard returns false instead of indexing
        // outside the log.
        auto log = server.requests();
        return log.size() >= 2 &&
               log[log.size() - 1].connectionId == log[log.size() - 2].connectionId;
    }
};

// Every reply shares the body "kept?", so the cases differ only in their status-line version and
// headers.
Reply replyWith(std::string version, Fields headers)
{
    Reply reply = Reply::text("kept?");
    reply.version = std::move(version);
    reply.headers = std::move(headers);
    return reply;
}

} // namespace

TEST_F(WRHTTPRequestConnections, the_reply_head_decides_whether_the_next_request_reuses_it)
{
    struct Case {
        const char* name;
        Reply reply;
        bool reused;
    };
    // The max=6 and max=5 rows pin the boundary: a Keep-Alive max of 6 still lets the connection
    // be reused, and 5 does not. HTTP/1.0 is not reused unless it sends Connection: keep-alive.
    const Case cases[] = {
        {"HTTP/1.1, no headers", replyWith("HTTP/1.1", {}), true},
        {"timeout=15, max=100", replyWith("HTTP/1.1", {{"Keep-Alive", "timeout=15, max=100"}}),
         true},
        {"max=6", replyWith("HTTP/1.1", {{"Keep-Alive", "timeout=15, max=6"}}), true},
        {"max=5", replyWith("HTTP/1.1", {{"Keep-Alive", "timeout=15, max=5"}}), false},
        {"close", replyWith("HTTP/1.1", {{"Connection", "close"}}), false},
        {"HTTP/1.0", replyWith("HTTP/1.0", {}), false},
        {"HTTP/1.0 keep-alive", replyWith("HTTP/1.0", {{"Connection", "keep-alive"}}), true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh server per case makes the two gets its only traffic, so connectionCount is 1
        // when the connection was reused and 2 when it was not.
        devserver::WireServer server;
        server.reply("/c", each.reply);
        auto first = get(server, "/c");
        auto second = get(server, "/c");
        ASSERT_FALSE(first->error());
        ASSERT_FALSE(second->error());
        // The first request's own verdict, the server's count, the server log and the IDs the
        // requests report must all agree.
        EXPECT_EQ(first->connectionCanBeReused(), each.reused);
        EXPECT_EQ(server.connectionCount(), each.reused ? 1u : 2u);
        EXPECT_EQ(lastTwoShareAConnection(server), each.reused);
        EXPECT_EQ(first->connectionID() == second->connectionID(), each.reused);
    }
}

TEST_F(WRHTTPRequestConnections, an_idle_connection_expires_after_the_servers_time_out_or_60_s)
{
    struct Case {
        const char* keepAlive; // nullptr: no header
        double idle;
        bool reused;
    };
    // timeout=15 keeps the connection after 14.9 s idle and drops it after 15.1 s. With no header,
    // the 60 s default applies. With max ahead of timeout in the header, the test expects no reuse
    // even at 0 s idle.
    const Case cases[] = {
        {"timeout=15, max=100", 14.9, true},
        {"timeout=15, max=100", 15.1, false},
        {"max=100, timeout=15", 0, false},
        {nullptr, 59.9, true},
        {nullptr, 60.1, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.keepAlive ? each.keepAlive : "no Keep-Alive") + " after " +
                     std::to_string(each.idle) + " s");
        ns::testing::ManualClock clock;
        devserver::WireServer server;
        Fields headers;
        if (each.keepAlive)
            headers.emplace_back("Keep-Alive", each.keepAlive);
        server.reply("/c", replyWith("HTTP/1.1", headers));
        auto first = get(server, "/c");
        // The manual clock moves time forward by the given seconds without waiting.
        clock.advance(each.idle);
        auto second = get(server, "/c");
        EXPECT_FALSE(second->error());
        EXPECT_EQ(server.connectionCount(), each.reused ? 1u : 2u);
        EXPECT_EQ(first->connectionID() == second->connectionID(), each.reused);
    }
}

TEST_F(WRHTTPRequestConnections, requests_at_once_get_a_record_each_and_the_next_takes_the_last)
{
    devserver::WireServer server;
    Reply slow = Reply::text("slow");
    // The 150 ms delay keeps the first connection busy when the second request starts, so the
    // second must open its own connection and get its own record.
    slow.delay = std::chrono::milliseconds(150);
    server.reply("/slow", slow);
    auto first = WRHTTPRequest::requestWithURL(wrtest::urlOf(server, "/slow"));
    auto second = WRHTTPRequest::requestWithURL(wrtest::urlOf(server, "/slow"));
    first->startAsynchronous();
    second->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return first->isFinished() && second->isFinished(); }));
    // Both IDs must be set first, or the comparisons below would say nothing about records.
    ASSERT_TRUE(first->connectionID() && second->connectionID());
    EXPECT_NE(first->connectionID(), second->connectionID());
    EXPECT_EQ(server.connectionCount(), 2u);

    auto third = get(server, "/slow");
    // The third request runs after both have finished. It takes the larger ID, the record made
    // last, and opens no new connection, so the count stays at 2.
    EXPECT_EQ(third->connectionID(), std::max(first->connectionID(), second->connectionID()));
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST_F(WRHTTPRequestConnections, a_url_without_a_port_and_one_naming_80_never_share_a_record)
{
    // Through a proxy that answers for every origin: nothing needs to listen on port 80.
    devserver::WireServer::Options options;
    options.proxy = true;
    // The gate answers every proxied request with "origin", whatever the target host and port.
    options.proxyGate = [](const LoggedRequest&) { return std::optional(Reply::text("origin")); };
    devserver::WireServer proxy(options);
    auto viaProxy = [&](const std::string& url) {
        auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(url));
        request->setProxyHost("127.0.0.1");
        request->setProxyPort(proxy.port());
        run(request);
        EXPECT_EQ(request->responseString(), "origin");
        return request;
    };
    auto noPort = viaProxy("http://127.0.0.1/a");
    auto port80 = viaProxy("http://127.0.0.1:80/a");
    auto noPortAgain = viaProxy("http://127.0.0.1/b");
    // The URL without a port and the one naming :80 get different records. The second portless
    // URL, whose path differs, reuses the first portless record, so the path is not part of the
    // key.
    EXPECT_NE(noPort->connectionID(), port80->connectionID());
    EXPECT_EQ(noPortAgain->connectionID(), noPort->connectionID());
}

TEST_F(WRHTTPRequestConnections, a_post_takes_no_part_unless_turned_on_again)
{
    devserver::WireServer server;
    server.reply("/form", Reply::text("posted"));
    auto post = [&](bool persistentAgain) {
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(server, "/form"));
        request->setRequestMethod("POST");
        request->appendPostData(ns::Data::fromString("a=1"));
        if (persistentAgain)
            request->setShouldAttemptPersistentConnection(true);
        run(request);
        EXPECT_FALSE(request->error());
        return request;
    };
    // A plain POST reports no connection ID, and each one opens a connection of its own, so two
    // posts make two connections.
    EXPECT_FALSE(post(false)->connectionID());
    EXPECT_FALSE(post(false)->connectionID());
    EXPECT_EQ(server.connectionCount(), 2u);

    // With persistence turned back on, the first of these posts opens the third connection and the
    // second reuses it.
    auto kept = post(true);
    auto reusing = post(true);
    EXPECT_TRUE(kept->connectionID());
    EXPECT_EQ(reusing->connectionID(), kept->connectionID());
    EXPECT_EQ(server.connectionCount(), 3u);
}

TEST_F(WRHTTPRequestConnections, only_an_unanswered_attempt_on_a_kept_connection_goes_again)
{
    // The server sees every attempt; an attempt is sent again only when the server cannot have
    // acted on it: it went out on a connection kept from an earlier request and no byte of
    // reply came.
    enum class Attempt { GetOnKeptConnection, GetOnFreshConnection, FormPost };
    struct Case {
        const char* what;
        Attempt attempt;
        Reply::Transfer breaks;
        size_t serverSees;
        bool succeeds;
    };
    const Case cases[] = {
        {"kept, before any reply byte", Attempt::GetOnKeptConnection,
         Reply::Transfer::CloseWithoutAnswer, 2, true},
        {"fresh, before any reply byte", Attempt::GetOnFreshConnection,
         Reply::Transfer::CloseWithoutAnswer, 1, false},
        {"kept, after the status line (the head and half the body)", Attempt::GetOnKeptConnection,
         Reply::Transfer::CutShort, 1, false},
        {"a form post cut short", Attempt::FormPost, Reply::Transfer::CutShort, 1, false},
        {"a form post reset", Attempt::FormPost, Reply::Transfer::ResetWithoutAnswer, 1, false},
        {"a form post without a reply", Attempt::FormPost, Reply::Transfer::CloseWithoutAnswer, 1,
         false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        devserver::WireServer server;
        std::atomic<int> hits{0};
        // The first hit gets the broken reply and any later hit gets "second time". A resend
        // therefore shows as success, and the server log holds 2 requests.
        server.handle("/flaky", [&](const LoggedRequest&) {
            if (++hits > 1)
                return Reply::text("second time");
            Reply broken = Reply::text("a reply that breaks off");
            broken.transfer = each.breaks;
            return broken;
        });
        server.reply("/ok", Reply::text("ok"));
        // Only the kept case first fetches /ok, which leaves an open connection for /flaky to go
        // out on.
        if (each.attempt == Attempt::GetOnKeptConnection)
            get(server, "/ok");

        auto delegate = std::make_shared<RecordingDelegate>();
        std::shared_ptr<WRHTTPRequest> request;
        // The form post keeps the POST default of no persistent connection, so it always goes out
        // on a fresh connection.
        if (each.attempt == Attempt::FormPost) {
            auto post = WRFormDataRequest::requestWithURL(wrtest::urlOf(server, "/flaky"));
            post->setPostValue("hello", "message");
            request = post;
            request->setDelegate(delegate);
            run(request);
        } else {
            request = get(server, "/flaky", delegate);
        }
        // serverSees is 2 only where the attempt was sent again.
        EXPECT_EQ(server.requests("/flaky").size(), each.serverSees);
        if (each.succeeds) {
            EXPECT_FALSE(request->error());
            EXPECT_EQ(request->responseString(), "second time");
            EXPECT_EQ(delegate->count("finished"), 1u);
            continue;
        }
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), WRConnectionFailureErrorType);
        EXPECT_EQ(request->error()->localizedDescription(), "A connection failure occurred");
        EXPECT_EQ(delegate->count("failed"), 1u);
        EXPECT_EQ(delegate->count("finished"), 0u);
        // A failed connection is not offered again.
        auto after = get(server, "/ok");
        EXPECT_FALSE(after->error());
        EXPECT_NE(after->connectionID(), request->connectionID());
    }
}

TEST_F(WRHTTPRequestConnections, a_reply_cut_inside_its_head_fails_and_is_not_sent_again)
{
    using cf::testing::RawPeer;
    // Any byte of a reply counts, a status line without its line end, or its first byte, too.
    const std::string cuts[] = {"HTTP/1.1 200 OK\r\n",
                                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n",
                                "HTTP/1.1 200 OK", "H"};
    for (const std::string& cut : cuts) {
        std::atomic<int> cutRequests{0};
        // Any path other than /cut gets a complete 2-byte reply and the loop reads again, so that
        // connection stays available for reuse. For /cut, the peer sends the cut bytes and stops
        // serving the connection.
        RawPeer peer([&](RawPeer::Connection& connection) {
            while (auto head = connection.readRequestHead()) {
                if (RawPeer::Connection::pathOf(*head) == "/cut") {
                    ++cutRequests;
                    connection.send(cut);
                    return;
                }
                connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            }
        });
        // A post goes on a kept connection only when its caller turned reuse on again.
        struct Attempt {
            const char* what;
            bool kept;
            bool post;
        } attempts[] = {{"a get on a fresh connection", false, false},
                        {"a get on a kept connection", true, false},
                        {"a post on a kept connection", true, true}};
        for (const auto& [what, kept, post] : attempts) {
            SCOPED_TRACE(cut + ": " + what);
            // The counter is reset for each attempt because one peer serves all three attempts for
            // a given cut.
            cutRequests = 0;
            // Kept attempts first fetch /ok, which leaves a connection for the /cut request to
            // use.
            if (kept) {
                auto first =
                    WRHTTPRequest::requestWithURL(*ns::URL::URLWithString(peer.url("/ok")));
                run(first);
                ASSERT_EQ(first->responseString(), "ok");
            }
            const size_t connectionsBefore = peer.connectionCount();
            auto delegate = std::make_shared<RecordingDelegate>();
            auto request = WRHTTPRequest::requestWithURL(*ns::URL::URLWithString(peer.url("/cut")));
            request->setDelegate(delegate);
            if (post) {
                request->setRequestMethod("POST");
                request->appendPostData(ns::Data::fromString("a=1"));
                // The post turns reuse back on, so it goes out on the kept connection like the get
                // does.
                request->setShouldAttemptPersistentConnection(true);
            }
            run(request);
            // Kept attempts must open no new connection, and the fresh attempt must open exactly
            // one.
            EXPECT_EQ(peer.connectionCount() - connectionsBefore, kept ? 0u : 1u);
            // A count of exactly one shows the attempt was not sent again, even on a kept
            // connection.
            EXPECT_EQ(cutRequests.load(), 1);
            ASSERT_TRUE(request->error());
            EXPECT_EQ(request->error()->code(), WRConnectionFailureErrorType);
            EXPECT_EQ(request->error()->localizedDescription(), "A connection failure occurred");
            // The status stays 0 because no complete reply head was read.
            EXPECT_EQ(request->responseStatusCode(), 0);
            EXPECT_EQ(delegate->count("failed"), 1u);
            EXPECT_EQ(delegate->count("finished"), 0u);
        }
    }
}
