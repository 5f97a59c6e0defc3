/*
 * Tests the URL connection against a local development server: delivery of delegate messages and
 * the thread they arrive on, request headers and bodies as the server logged them, large, chunked
 * and gzip replies, redirects, failures mapped to URL error codes, replies cut off inside their
 * head, cancellation, authentication challenges, streamed bodies, file URLs, the queue-based
 * asynchronous call and TLS certificate checks. Recorder is the delegate: it logs each message
 * kind with its thread and keeps response, body, sent counts and error behind one mutex, while
 * done is atomic so the main loop can poll it. The fixture's load starts a connection with a fresh
 * Recorder and pumps the main loop until done. The server logs each request it received, so tests
 * check both what was delivered and what was sent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devserver/Server.h"
#include "devserver/WireServer.h"
#include "foundation/Base64.h"
#include "foundation/InputStream.h"
#include "foundation/OperationQueue.h"
#include "foundation/Perform.h"
#include "foundation/RunLoop.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/Thread.h"
#include "foundation/URLAuthenticationChallenge.h"
#include "foundation/URLConnection.h"
#include "foundation/URLCredentialStorage.h"
#include "foundation/URLError.h"
#include "foundation/URLResponse.h"
#include "testmain/Testing.h"

using devserver::Reply;
using ns::Data;
using ns::MutableURLRequest;
using ns::URL;
using ns::URLConnection;
using ns::URLRequest;
using ns::URLResponse;
using ns::testing::runMainLoopUntil;

namespace {

// Records every message of one connection, with the thread it came on.
class Recorder : public ns::URLConnectionDelegate {
public:
    // One delegate message: its kind and the thread it was delivered on.
    struct Message {
        std::string kind;
        std::thread::id thread;
    };

    // Records each redirect's target and the redirect response's status, 0 when it is not HTTP;
    // returning the request lets the connection follow it, while nullopt refuses and the redirect
    // response is then delivered as the final response.
    std::optional<URLRequest>
    connectionWillSendRequest(const std::shared_ptr<URLConnection>&, const URLRequest& request,
                              const std::shared_ptr<const URLResponse>& redirectResponse) override
    {
        note("redirect");
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(redirectResponse);
        std::lock_guard lock(mutex);
        redirects.emplace_back(request.URL()->absoluteString(), http ? http->statusCode() : 0);
        if (refuseRedirects)
            return std::nullopt;
        return request;
    }
    // With no handler set the delegate declines every protection space, so challenges are not
    // passed to it.
    bool connectionCanAuthenticateAgainstProtectionSpace(const std::shared_ptr<URLConnection>&,
                                                         const ns::URLProtectionSpace&) override
    {
        return bool(onChallenge);
    }
    void connectionDidReceiveAuthenticationChallenge(
        const std::shared_ptr<URLConnection>&,
        const std::shared_ptr<ns::URLAuthenticationChallenge>& challenge) override
    {
        note("challenge");
        // The handler must answer through the challenge's sender, as the authentication test does.
        onChallenge(*challenge);
    }
    // Called as body bytes go out; summing each step's bytes lets tests compare the sum with the
    // last running total.
    void connectionDidSendBodyData(const std::shared_ptr<URLConnection>&, int64_t bytesWritten,
                                   int64_t totalBytesWritten, int64_t totalExpected) override
    {
        note("sent");
        std::lock_guard lock(mutex);
        sentSteps += bytesWritten;
        lastTotalSent = totalBytesWritten;
        expectedToSend = totalExpected;
    }
    void connectionDidReceiveResponse(const std::shared_ptr<URLConnection>&,
                                      const std::shared_ptr<const URLResponse>& received) override
    {
        note("response");
        std::lock_guard lock(mutex);
        response = received;
    }
    void connectionDidReceiveData(const std::shared_ptr<URLConnection>& connection,
                                  const Data& data) override
    {
        note("data");
        {
            std::lock_guard lock(mutex);
            body.append(data);
            ++chunks;
        }
        // Cancelling from inside the data callback lets tests check that no message follows the
        // first chunk.
        if (cancelOnData)
            connection->cancel();
    }
    void connectionDidFinishLoading(const std::shared_ptr<URLConnection>&) override
    {
        note("finish");
        // done is what load and runMainLoopUntil poll; it is set after the finishing message is
        // noted.
        done = true;
    }
    void connectionDidFailWithError(const std::shared_ptr<URLConnection>&,
                                    const ns::Error& failure) override
    {
        note("fail");
        {
            std::lock_guard lock(mutex);
            error = failure;
        }
        done = true;
    }

    // Gives message kinds in order, folding runs of consecutive "data" into one so expectations
    // don't depend on how many chunks a body came in; other kinds are kept even when repeated.
    // Example: response, data, data, finish becomes response, data, finish.
    std::vector<std::string> kinds() const
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> result;
        for (const auto& message : messages) {
            if (result.empty() || result.back() != message.kind || message.kind != "data")
                result.push_back(message.kind);
        }
        return result;
    }
    size_t messageCount() const
    {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    // Null when no response has arrived or it is not an HTTP response, as for file URLs.
    std::shared_ptr<const ns::HTTPURLResponse> http() const
    {
        std::lock_guard lock(mutex);
        return std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
    }

    // Guards the recorded fields; done is atomic instead, and the flags and handler at the end are
    // set by the test before the connection starts.
    mutable std::mutex mutex;
    std::vector<Message> messages;
    // Each redirect the connection asked about: target URL and status.
    std::vector<std::pair<std::string, int>> redirects;
    std::shared_ptr<const URLResponse> response;
    // Every data message appended in order of arrival.
    Data body;
    // Number of data messages.
    size_t chunks = 0;
    // Set only by a failure message.
    std::optional<ns::Error> error;
    int64_t sentSteps = 0;
    int64_t lastTotalSent = 0;
    // The running total and expected total from the last send message; the expected total is -1
    // when the body length is not known.
    int64_t expectedToSend = 0;
    std::atomic<bool> done{false};
    bool refuseRedirects = false;
    bool cancelOnData = false;
    // When set, the delegate accepts challenges and hands each one here.
    std::function<void(const ns::URLAuthenticationChallenge&)> onChallenge;

private:
    // Stamps the message with the calling thread's id, so tests can check where each one arrived.
    void note(const char* kind)
    {
        std::lock_guard lock(mutex);
        messages.push_back({kind, std::this_thread::get_id()});
    }
};

class URLConnectionTest : public ::testing::Test {
protected:
    // server.url turns a path into a full URL on the local server's port.
    URLRequest get(std::string_view path)
    {
        return URLRequest(URL::URLWithString(server.url(path)));
    }

    // Loads `request` with a new recorder on the main thread until it ends.
    std::shared_ptr<Recorder> load(const URLRequest& request)
    {
        auto recorder = std::make_shared<Recorder>();
        URLConnection::make(request, recorder);
        // Pumps the main loop, where messages arrive unless the connection is scheduled elsewhere,
        // until a finish or fail sets done.
        runMainLoopUntil([&] { return recorder->done.load(); });
        return recorder;
    }

    devserver::Server server;
};

// A port on which nothing listens: bound for a moment, then let go.
int refusedPort()
{
    // A zeroed address has port zero, so bind lets the system pick a free loopback port;
    // getsockname reads which, and closing leaves nothing listening there.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST_F(URLConnectionTest, get_round_trip_delivers_head_body_and_end_on_the_main_thread)
{
    // 12 is the byte length of the JSON body, the Content-Length the response must report.
    server.reply("/hello", Reply::json("{\"status\":1}"));
    auto recorder = load(get("/hello?x=1"));

    // kinds folds repeated data messages, so this holds however many chunks the body came in.
    EXPECT_EQ(recorder->kinds(), (std::vector<std::string>{"response", "data", "finish"}));
    // Every message, not only the kinds, must arrive on the thread that created the connection.
    for (const auto& message : recorder->messages)
        EXPECT_EQ(message.thread, std::this_thread::get_id());
    auto response = recorder->http();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(response->MIMEType(), "application/json");
    EXPECT_EQ(response->expectedContentLength(), 12);
    // The response URL keeps the query the request carried.
    EXPECT_EQ(response->URL().absoluteString(), server.url("/hello?x=1"));
    EXPECT_EQ(recorder->body.toString(), "{\"status\":1}");

    auto log = server.requests("/hello");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].query, "x=1");
    // The connection adds an Accept-Encoding header of its own, but no Content-Type or
    // Authorization for a plain GET.
    EXPECT_EQ(log[0].header("Accept-Encoding"), "gzip, deflate");
    EXPECT_FALSE(log[0].header("Content-Type"));
    EXPECT_FALSE(log[0].header("Authorization"));
}

TEST_F(URLConnectionTest, form_post_sends_exactly_the_request_headers_and_fields)
{
    server.reply("/user_register/login/", Reply::json("{\"status\":0}"));
    MutableURLRequest request(URL::URLWithString(server.url("/user_register/login/")));
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
    request.setValue("zh-Hans, en, en-us;q=0.8", "Accept-Language");
    request.setValue("Quorvane/1.0 (iPhone; iOS 6.1; Scale/2.00)", "User-Agent");
    // The body is sent as given, already form-encoded; it is 39 bytes, the count expected in
    // Content-Length and in both sent totals.
    request.setHTTPBody(Data::fromString("name=%E4%B8%AD%20x&value=1%2E5&tags[]=a"));
    request.setTimeoutInterval(30);
    auto recorder = load(request);
    ASSERT_FALSE(recorder->error) << recorder->error->description();
    EXPECT_EQ(recorder->body.toString(), "{\"status\":0}");
    EXPECT_EQ(recorder->lastTotalSent, 39);
    // The sum of the sent steps and the last running total agree on the whole body.
    EXPECT_EQ(recorder->sentSteps, 39);

    auto log = server.requests("/user_register/login/");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(log[0].header("Accept-Language"), "zh-Hans, en, en-us;q=0.8");
    EXPECT_EQ(log[0].header("User-Agent"), "Quorvane/1.0 (iPhone; iOS 6.1; Scale/2.00)");
    EXPECT_EQ(log[0].header("Content-Length"), "39");
    // The body goes with its length in one request: no Expect header to wait on and no chunked
    // framing.
    EXPECT_FALSE(log[0].header("Expect"));
    EXPECT_FALSE(log[0].header("Transfer-Encoding"));
    EXPECT_EQ(log[0].body, "name=%E4%B8%AD%20x&value=1%2E5&tags[]=a");
    // The fields as the server decoded them: %E4%B8%AD becomes 中, %20 a space and %2E a dot.
    devserver::Fields fields{{"name", "中 x"}, {"value", "1.5"}, {"tags[]", "a"}};
    EXPECT_EQ(log[0].formFields, fields);

    // Without a body: an empty POST with no type of its own.
    MutableURLRequest empty(URL::URLWithString(server.url("/user_register/login/")));
    empty.setHTTPMethod("POST");
    load(empty);
    auto second = server.requests("/user_register/login/").back();
    EXPECT_EQ(second.header("Content-Length"), "0");
    EXPECT_FALSE(second.header("Content-Type"));
}

TEST_F(URLConnectionTest, a_large_reply_arrives_in_several_chunks)
{
    // A megabyte of repeating letters a to z, so a lost or reordered chunk would change the
    // content.
    std::string megabyte(1 << 20, '\0');
    for (size_t i = 0; i < megabyte.size(); ++i)
        megabyte[i] = static_cast<char>('a' + i % 26);
    Reply reply = Reply::text(megabyte);
    reply.contentType = "application/octet-stream";
    server.reply("/big", reply);

    auto recorder = load(get("/big"));
    ASSERT_FALSE(recorder->error);
    // More than one data message shows the body is handed on in pieces as it arrives.
    EXPECT_GT(recorder->chunks, 1u);
    // 1 << 20 is 1048576 bytes, the length the server declared.
    EXPECT_EQ(recorder->response->expectedContentLength(), 1 << 20);
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing a megabyte.
    EXPECT_TRUE(recorder->body.toString() == megabyte);
}

TEST_F(URLConnectionTest, follows_a_redirect_and_asks_the_delegate_first)
{
    // Reply::redirect sends a 302 unless given another status, as the recorded redirect shows.
    server.reply("/old", Reply::redirect("/new?from=old"));
    server.reply("/new", Reply::text("arrived"));
    MutableURLRequest request(URL::URLWithString(server.url("/old")));
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(Data::fromString("a=1"));
    auto recorder = load(request);

    ASSERT_EQ(recorder->redirects.size(), 1u);
    // The relative Location is resolved against the server's URL, with its query kept.
    EXPECT_EQ(recorder->redirects[0].first, server.url("/new?from=old"));
    EXPECT_EQ(recorder->redirects[0].second, 302);
    // The POST body goes out before the 302 comes back, so "sent" comes before "redirect".
    EXPECT_EQ(recorder->kinds(),
              (std::vector<std::string>{"sent", "redirect", "response", "data", "finish"}));
    EXPECT_EQ(recorder->body.toString(), "arrived");
    // After the redirect the response names the URL it actually came from.
    EXPECT_EQ(recorder->response->URL().absoluteString(), server.url("/new?from=old"));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    // After a 302 the platform goes on with GET and drops the body.
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].path, "/new");
    // The follow-up GET carries no Content-Type from the original POST.
    EXPECT_FALSE(log[1].header("Content-Type"));

    // A delegate that answers none gets the redirect response itself.
    auto refusing = std::make_shared<Recorder>();
    refusing->refuseRedirects = true;
    URLConnection::make(get("/old"), refusing);
    runMainLoopUntil([&] { return refusing->done.load(); });
    // With the redirect refused, the 302 itself is the final response, Location header included.
    ASSERT_TRUE(refusing->http());
    EXPECT_EQ(refusing->http()->statusCode(), 302);
    EXPECT_EQ(refusing->http()->valueForHTTPHeaderField("location"), "/new?from=old");
    // Still only the one request for /new from the first load: the refused redirect was not
    // followed.
    EXPECT_EQ(server.requests("/new").size(), 1u);
}

TEST_F(URLConnectionTest, failures_end_in_the_platform_error_with_the_right_code)
{
    // Thirty seconds is far past the short time-out, so only the time-out can end this case.
    Reply late = Reply::text("too late");
    late.delay = std::chrono::seconds(30);
    server.reply("/late", late);
    // The server closes the socket without writing any reply.
    server.reply("/close", Reply::closeWithoutAnswer());
    // The engine's time-outs follow real time even while the clock service stands still.
    ns::testing::ManualClock clock;

    // Only the late reply waits out its short time-out; the others fail on their own, and a
    // loaded machine's name lookup may take longer than that time-out.
    constexpr double kShort = 0.3;
    // The long time-out only keeps the time-out out of the way for the cases that fail by
    // themselves.
    constexpr double kGenerous = 20;
    struct Case {
        std::string url;
        int code;
        double timeout;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(refusedPort()) + "/x",
         ns::URLErrorCode::kCannotConnectToHost, kGenerous},
        {server.url("/late"), ns::URLErrorCode::kTimedOut, kShort},
        {server.url("/close"), ns::URLErrorCode::kNetworkConnectionLost, kGenerous},
        {"http://no-such-host.invalid/x", ns::URLErrorCode::kCannotFindHost, kGenerous},
        {"ftp://127.0.0.1/x", ns::URLErrorCode::kUnsupportedURL, kGenerous},
    };
    // Each case must end with a URL-domain error that names the failing URL in its user info, and
    // with no other message.
    for (const auto& c : cases) {
        // The time-out goes in through the constructor together with the default cache policy.
        URLRequest request(URL::URLWithString(c.url),
                           ns::URLRequestCachePolicy::UseProtocolCachePolicy, c.timeout);
        auto recorder = load(request);
        ASSERT_TRUE(recorder->error) << c.url;
        EXPECT_EQ(recorder->error->domain(), ns::kURLErrorDomain);
        EXPECT_EQ(recorder->error->code(), c.code)
            << c.url << ": " << recorder->error->description();
        EXPECT_EQ(recorder->error->userInfo()[ns::kURLErrorFailingURLStringErrorKey].stringValue(),
                  c.url);
        EXPECT_EQ(recorder->kinds(), std::vector<std::string>{"fail"}) << c.url;
    }
}

TEST_F(URLConnectionTest, a_reply_cut_inside_its_head_is_a_lost_connection_sent_once)
{
    // curl counts no reply until a whole line has come: on a kept connection it would send a
    // post cut inside its status line once more by itself, to a server that has acted on it
    // already. A head cut after its first lines ends without a complaint from curl.
    struct Case {
        const char* what;
        Reply::Transfer cut;
        bool kept;
    } cases[] = {
        {"status line, fresh connection", Reply::Transfer::CutInStatusLine, false},
        {"status line, kept connection", Reply::Transfer::CutInStatusLine, true},
        {"head, fresh connection", Reply::Transfer::CutInHead, false},
        {"head, kept connection", Reply::Transfer::CutInHead, true},
    };
    // For each kind of cut, kept first runs a successful request so the cut POST goes over that
    // open connection.
    for (const auto& [what, transfer, kept] : cases) {
        SCOPED_TRACE(what);
        // The wire server controls the reply byte by byte, so its head can be cut mid-line; each
        // case gets its own server and so its own connections.
        devserver::WireServer wire;
        wire.reply("/ok", Reply::text("ok"));
        Reply cut;
        cut.transfer = transfer;
        wire.reply("/cut", cut);
        if (kept) {
            // A load that succeeds first leaves a connection open for reuse.
            auto first = load(URLRequest(URL::URLWithString(wire.url("/ok"))));
            ASSERT_FALSE(first->error) << first->error->description();
        }
        MutableURLRequest post(URL::URLWithString(wire.url("/cut")));
        post.setHTTPMethod("POST");
        post.setHTTPBody(Data::fromString("a=1"));
        auto recorder = load(post);

        auto posts = wire.requests("/cut");
        // Exactly one POST reached the server: the connection did not send it again after the cut.
        ASSERT_EQ(posts.size(), 1u);
        if (kept) {
            // The same connection id shows the POST went over the kept connection.
            EXPECT_EQ(posts[0].connectionId, wire.requests("/ok")[0].connectionId);
        }
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->domain(), ns::kURLErrorDomain);
        EXPECT_EQ(recorder->error->code(), ns::URLErrorCode::kNetworkConnectionLost)
            << recorder->error->description();
        // A head that never completed yields no response message.
        EXPECT_FALSE(recorder->response);
    }
}

TEST_F(URLConnectionTest, cancel_mid_reply_delivers_no_further_message)
{
    // 64 KiB sent as 64 chunks 10 ms apart, about 0.64 s, long enough for the cancel in the first
    // data callback to land mid-reply.
    Reply slow = Reply::text(std::string(64 * 1024, 's'));
    slow.transfer = Reply::Transfer::Chunked;
    slow.chunkCount = 64;
    slow.chunkDelay = std::chrono::milliseconds(10);
    server.reply("/slow", slow);

    auto recorder = std::make_shared<Recorder>();
    recorder->cancelOnData = true;
    URLConnection::make(get("/slow"), recorder);
    // Pumps until the first chunk, whose callback cancels the connection.
    runMainLoopUntil([&] { return recorder->chunks > 0; });
    // The server notices the closed connection when it next writes; by then anything the
    // network thread had still queued would have been delivered.
    runMainLoopUntil([&] { return server.abortedReplies() > 0; });
    ns::testing::drainMainLoop();
    EXPECT_EQ(recorder->kinds(), (std::vector<std::string>{"response", "data"}));
    // Only the one data message arrived before the cancel took effect.
    EXPECT_EQ(recorder->chunks, 1u);

    // Cancelled before it starts: nothing is sent at all.
    auto idle = std::make_shared<Recorder>();
    // Made without starting; cancelled before start, the connection sends nothing, and the second
    // cancel adds no message.
    auto connection = URLConnection::make(get("/slow"), idle, ns::StartImmediately::No);
    connection->cancel();
    connection->start();
    connection->cancel();
    ns::testing::drainMainLoop();
    EXPECT_EQ(idle->messageCount(), 0u);
    // The log still holds only the request from the first connection.
    EXPECT_EQ(server.requests("/slow").size(), 1u);
}

TEST_F(URLConnectionTest, a_connection_scheduled_on_a_worker_gets_every_message_there)
{
    // A 307 redirect keeps the method and body, unlike the 302 above.
    server.reply("/moved", Reply::redirect("/upload", 307));
    server.reply("/upload", Reply::json("{\"ok\":true}"));
    auto worker = ns::Thread::startThreadWithRunLoop("test.url");
    // Atomic because it is written on the worker and read on the main thread.
    std::atomic<std::thread::id> workerId{};
    // The waiting perform records the worker's thread id and shows its run loop is turning before
    // the connection is scheduled there.
    ns::performOnThread(
        worker, [&] { workerId = std::this_thread::get_id(); }, ns::WaitUntilDone::Yes);

    MutableURLRequest request(URL::URLWithString(server.url("/moved")));
    request.setHTTPMethod("PUT");
    request.setValue("application/octet-stream", "Content-Type");
    request.setHTTPBody(Data(std::vector<uint8_t>(200000, 7)));
    auto recorder = std::make_shared<Recorder>();
    auto connection = URLConnection::make(request, recorder, ns::StartImmediately::No);
    // Scheduled on the worker's run loop before start, so every message is delivered on that
    // thread; the main loop below is pumped only to poll done.
    connection->scheduleInRunLoop(worker->runLoop(), ns::kDefaultRunLoopMode);
    connection->start();
    runMainLoopUntil([&] { return recorder->done.load(); });

    // The messages were written on the worker, so they are read under the lock.
    std::lock_guard lock(recorder->mutex);
    ASSERT_FALSE(recorder->error);
    std::set<std::string> kinds;
    for (const auto& message : recorder->messages) {
        kinds.insert(message.kind);
        EXPECT_EQ(message.thread, workerId.load()) << message.kind;
    }
    // A set of kinds, since the 200000-byte body can give any number of send and data messages.
    EXPECT_EQ(kinds, (std::set<std::string>{"sent", "redirect", "response", "data", "finish"}));
    // 307 repeats the method and the body.
    auto log = server.requests("/upload");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "PUT");
    EXPECT_EQ(log[0].body.size(), 200000u);
    // The last running total equals the body size.
    EXPECT_EQ(recorder->lastTotalSent, 200000);
    // currentRequest follows the redirect, so it names the target rather than the original URL.
    EXPECT_EQ(connection->currentRequest().URL()->absoluteString(), server.url("/upload"));
    // Cancelling ends the worker's run loop.
    worker->cancel();
}

TEST_F(URLConnectionTest, gzip_and_chunked_bodies_arrive_decoded)
{
    Reply gzip = Reply::json("{\"zipped\":\"yes\"}");
    gzip.transfer = Reply::Transfer::Gzip;
    server.reply("/gzip", gzip);
    Reply chunked = Reply::json("[1,2,3,4,5,6,7,8]");
    chunked.transfer = Reply::Transfer::Chunked;
    server.reply("/chunked", chunked);
    server.reply("/notjson", Reply::json("<html>oops</html>"));

    auto zipped = load(get("/gzip"));
    EXPECT_EQ(zipped->body.toString(), "{\"zipped\":\"yes\"}");
    // The body arrives decoded while the response still shows its Content-Encoding header.
    EXPECT_EQ(zipped->http()->valueForHTTPHeaderField("Content-Encoding"), "gzip");
    auto pieces = load(get("/chunked"));
    EXPECT_EQ(pieces->body.toString(), "[1,2,3,4,5,6,7,8]");
    // A chunked reply carries no Content-Length, so the expected length is kUnknownLength.
    EXPECT_EQ(pieces->response->expectedContentLength(), URLResponse::kUnknownLength);
    auto html = load(get("/notjson"));
    // A body labelled JSON that is not JSON is passed on unchanged: the connection does not parse
    // it.
    EXPECT_EQ(html->body.toString(), "<html>oops</html>");
}

TEST_F(URLConnectionTest, answers_basic_challenges_from_the_url_storage_or_delegate)
{
    // Basic credentials are user:password in base64 after "Basic ".
    auto expected = "Basic " + ns::base64::encode(std::string_view("joe:secret"));
    // Grants access only for the exact header; anything else gets a 401 with a Basic challenge for
    // realm "vault".
    server.handle("/private", [expected](const devserver::LoggedRequest& request) {
        if (request.header("Authorization") == expected)
            return Reply::text("welcome");
        Reply refused = Reply::text("who are you?", 401);
        refused.headers.emplace_back("WWW-Authenticate", "Basic realm=\"vault\"");
        return refused;
    });
    std::string hostPort = "127.0.0.1:" + std::to_string(server.port());

    // The URL's user and password answer the first challenge.
    auto fromURL =
        load(URLRequest(URL::URLWithString("http://joe:secret@" + hostPort + "/private")));
    EXPECT_EQ(fromURL->body.toString(), "welcome");
    auto log = server.requests("/private");
    // Two requests: the first, without credentials, draws the 401 and the retry carries them.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].header("Authorization")); // nothing is sent before the challenge
    EXPECT_EQ(log[1].header("Authorization"), expected);

    // The storage's default credential for the space, when the URL names no user.
    ns::URLProtectionSpace space("127.0.0.1", server.port(), "http", "vault",
                                 ns::kURLAuthenticationMethodHTTPBasic);
    // The space is built from the same host, port, scheme, realm and method the server's challenge
    // presents.
    auto& storage = ns::URLCredentialStorage::sharedCredentialStorage();
    storage.setDefaultCredential(
        ns::URLCredential("joe", "secret", ns::URLCredentialPersistence::ForSession), space);
    EXPECT_EQ(load(get("/private"))->body.toString(), "welcome");
    // Clearing the storage keeps the stored credential from answering the cases below.
    storage.removeAllCredentials();

    // Without any credential the 401 reply itself is the answer.
    auto unanswered = load(get("/private"));
    // With nothing to answer the challenge, the 401 is delivered as a normal response with its
    // body.
    EXPECT_EQ(unanswered->http()->statusCode(), 401);
    EXPECT_EQ(unanswered->body.toString(), "who are you?");

    // A delegate that answers: a wrong credential, then a second challenge it cancels.
    auto delegate = std::make_shared<Recorder>();
    std::vector<int> failureCounts;
    // Called once per challenge: the first answer is a wrong password, which draws a second
    // challenge with previousFailureCount 1, and that one is cancelled.
    delegate->onChallenge = [&](const ns::URLAuthenticationChallenge& challenge) {
        failureCounts.push_back(challenge.previousFailureCount());
        EXPECT_EQ(challenge.protectionSpace().realm(), "vault");
        EXPECT_EQ(challenge.protectionSpace(), space);
        auto http =
            std::dynamic_pointer_cast<const ns::HTTPURLResponse>(challenge.failureResponse());
        EXPECT_EQ(http->statusCode(), 401);
        if (challenge.previousFailureCount() == 0)
            challenge.sender()->useCredential(
                ns::URLCredential("joe", "wrong", ns::URLCredentialPersistence::None), challenge);
        else
            challenge.sender()->cancelAuthenticationChallenge(challenge);
    };
    URLConnection::make(get("/private"), delegate);
    runMainLoopUntil([&] { return delegate->done.load(); });
    EXPECT_EQ(failureCounts, (std::vector<int>{0, 1}));
    ASSERT_TRUE(delegate->error);
    // Cancelling the challenge ends the load with a user-cancelled-authentication error.
    EXPECT_EQ(delegate->error->code(), ns::URLErrorCode::kUserCancelledAuthentication);
}

TEST_F(URLConnectionTest, streams_a_body_from_an_input_stream)
{
    // The echo handler returns the request body, so the reply can be compared with the payload.
    server.handle(
        "/echo", [](const devserver::LoggedRequest& request) { return Reply::text(request.body); });
    std::string payload(100000, 'p');
    // The same upload runs twice, once with a stated length and once without.
    for (bool withLength : {true, false}) {
        MutableURLRequest request(URL::URLWithString(server.url("/echo")));
        request.setHTTPMethod("POST");
        request.setValue("text/plain", "Content-Type");
        if (withLength)
            request.setValue(std::to_string(payload.size()), "Content-Length");
        // A body stream instead of a body, so without the header the connection cannot know the
        // size in advance.
        request.setHTTPBodyStream(ns::InputStream::inputStreamWithData(Data::fromString(payload)));
        auto recorder = load(request);
        ASSERT_FALSE(recorder->error);
        EXPECT_TRUE(recorder->body.toString() == payload);
        // Chunked, the count includes the chunks' framing.
        EXPECT_GE(recorder->lastTotalSent, 100000);
        auto sent = server.requests("/echo").back();
        // Without a length the body goes in chunks.
        EXPECT_EQ(sent.header("Transfer-Encoding").has_value(), !withLength);
        // The expected total is the stated length, or -1 when the length was not given.
        EXPECT_EQ(recorder->expectedToSend, withLength ? 100000 : -1);
    }
}

TEST_F(URLConnectionTest, file_urls_answer_with_a_plain_response)
{
    // A temporary file whose 11-byte JSON content the file URL must serve.
    auto path = std::filesystem::path(ns::Sandbox::temporaryDirectory()) / "url-test.json";
    {
        std::ofstream file(path, std::ios::binary);
        file << "{\"local\":1}";
    }
    auto recorder = load(URLRequest(URL::fileURLWithPath(path.string())));
    ASSERT_FALSE(recorder->error);
    ASSERT_TRUE(recorder->response);
    EXPECT_FALSE(recorder->http()); // not HTTP: the HTTP libraries count it as 200
    EXPECT_EQ(recorder->response->MIMEType(), "application/json");
    EXPECT_EQ(recorder->response->expectedContentLength(), 11);
    EXPECT_EQ(recorder->body.toString(), "{\"local\":1}");
    std::filesystem::remove(path);

    // Once the file is removed the same URL ends in an error instead of an empty body.
    auto missing = load(URLRequest(URL::fileURLWithPath(path.string())));
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->code(), ns::URLErrorCode::kFileDoesNotExist);
}

TEST_F(URLConnectionTest, send_asynchronous_request_completes_on_the_queue)
{
    server.reply("/news/tag_list/", Reply::json("{\"tags\":[]}"));
    // The completion handler runs on this queue, off the main thread, so the results are shared
    // under a mutex.
    auto queue = ns::OperationQueue::make();
    std::mutex mutex;
    std::optional<std::string> body;
    int status = 0;
    std::optional<ns::Error> failure;
    std::atomic<bool> done{false};
    std::atomic<bool> onMain{true};
    MutableURLRequest request(URL::URLWithString(server.url("/news/tag_list/")));
    request.setHTTPMethod("POST");
    request.setHTTPBody(Data::fromString("token=t&app_type=Quorvane"));
    // The handler gets response, data and error together; on success data holds the whole body and
    // error is empty.
    URLConnection::sendAsynchronousRequest(
        request, queue,
        [&](std::shared_ptr<const URLResponse> response, std::optional<Data> data,
            std::optional<ns::Error> error) {
            std::lock_guard lock(mutex);
            onMain = ns::Thread::isMainThread();
            if (auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response))
                status = http->statusCode();
            if (data)
                body = data->toString();
            failure = error;
            done = true;
        });
    // Pumps the main loop while polling done; the handler itself runs on the queue's thread.
    runMainLoopUntil([&] { return done.load(); });
    std::lock_guard lock(mutex);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "{\"tags\":[]}");
    EXPECT_FALSE(failure);
    // The request named no type, and none was sent.
    auto sent = server.requests("/news/tag_list/").at(0);
    EXPECT_EQ(sent.body, "token=t&app_type=Quorvane");
    // No Content-Type was added, even for a POST with a body.
    EXPECT_FALSE(sent.header("Content-Type"));
}

TEST_F(URLConnectionTest, tls_certificates_are_verified)
{
    // A server whose certificate no trusted root signed.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    httplib::SSLServer tls(certificate, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    tls.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    // Binds to a free loopback port and listens on its own thread; the loop waits until the server
    // runs before the request is made.
    int port = tls.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { tls.listen_after_bind(); });
    while (!tls.is_running())
        std::this_thread::yield();

    auto recorder =
        load(URLRequest(URL::URLWithString("https://127.0.0.1:" + std::to_string(port) + "/")));
    // The server is stopped once the load has ended, whichever way it ended.
    tls.stop();
    listener.join();
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), ns::URLErrorCode::kServerCertificateUntrusted)
        << recorder->error->description();
    // No body bytes were delivered before the certificate check failed.
    EXPECT_EQ(recorder->body.length(), 0u);
}
