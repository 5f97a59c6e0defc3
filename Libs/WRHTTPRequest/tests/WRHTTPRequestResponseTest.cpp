/*
 * Checks how a request reads its reply from a local test server: status, headers, body and length,
 * redirects after a post, cookies, certificate checks, gzip inflation under a size limit, resumed
 * downloads and charset decoding. Each test registers replies on the fixture's server and builds
 * requests through make, so the fixture's recording delegate hears their notices. It drives them
 * with run, which spins the main loop until the request is finished and then drains it. Assertions
 * read the request's accessors, the delegate's notice sequence and the server's log of what
 * arrived. Tests that want a fresh notice record replace m_delegate before calling make.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "Libs/WRHTTPRequest/WRFormDataRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "cfnetwork/NetworkErrors.h"
#include "foundation/FileManager.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/StringEncoding.h"
#include "foundation/Thread.h"
#include "support/RequestTesting.h"
#include "support/WaitWatching.h"
#include "testmain/Testing.h"

using devserver::LoggedRequest;
using devserver::Reply;
using ns::testing::runMainLoopUntil;
using wrtest::RecordingDelegate;

namespace {

// One sentence, repeated by longText to build a body that is long and compresses well.
const std::string kText = "The quick brown fox jumps over the lazy dog. ";

// Builds 400 numbered lines of kText: 400 × 45 sentence bytes, plus 1090 digit bytes for 0..399,
// plus 400 newlines, comes to 19490 bytes. The repetition is what lets the gzip tests expect
// totalBytesRead to stay below text.size().
std::string longText()
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += kText + std::to_string(i) + "\n";
    return text;
}

class WRHTTPRequestResponse : public ::testing::Test {
protected:
    // Runs before the server and delegate members are destroyed, so queued request work is drained
    // while they still exist.
    void TearDown() override { wrtest::drainSharedQueue(); }

    // Gives the request whichever delegate m_delegate holds at this moment, which is why tests
    // replace m_delegate before calling make and not after.
    std::shared_ptr<WRHTTPRequest> make(const std::string& path)
    {
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(m_server, path));
        request->setDelegate(m_delegate);
        return request;
    }

    // Runs `request` on the shared queue until it has finished and its notices have arrived.
    void run(const std::shared_ptr<WRHTTPRequest>& request)
    {
        request->startAsynchronous();
        // An ASSERT in this void helper returns only from run, not from the test, so a timeout is
        // reported while the caller carries on.
        ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
        // The finished flag can be seen before the main thread has handled every posted notice;
        // draining delivers them so that sequence() and notices() are complete.
        ns::testing::drainMainLoop();
    }

    // Local server: replies are registered per path, and every request it receives is logged for
    // requests(path); clearLog resets that log.
    devserver::WireServer m_server;
    // Records each notice in order, with its name and whether it came on the main thread;
    // sequence() joins the names with spaces.
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
};

std::string fileText(const std::string& path)
{
    auto data = ns::FileManager::defaultManager().contentsAtPath(path);
    return data ? std::string(data->bytes(), data->bytes() + data->length()) : "<none>";
}

void writeFile(const std::string& path, const std::string& text)
{
    // Like run, this ASSERT ends only the helper when the file cannot be created.
    ASSERT_TRUE(
        ns::FileManager::defaultManager().createFileAtPath(path, ns::Data::fromString(text)));
}

// Confirms each redirect itself: the request waits for its word.
class ConfirmingDelegate : public RecordingDelegate {
public:
    // Claiming WillRedirectToURL, on top of whatever the base records, is what makes the request
    // stop at a redirect and wait for redirectToURL.
    bool respondsTo(Method method) const override
    {
        return method == Method::WillRedirectToURL || RecordingDelegate::respondsTo(method);
    }
    // Only notes the proposed URL and gives no answer; the test itself answers later through
    // redirectToURL.
    void requestWillRedirectToURL(WRHTTPRequest&, const ns::URL& newURL) override
    {
        proposed = newURL;
    }
    // Empty until the request asks; tests poll it to learn that the redirect is waiting.
    std::optional<ns::URL> proposed;
};

} // namespace

// The same reply is read three ways: asynchronously, synchronously on the main thread, and
// synchronously on a worker thread. Every mode must give the same notice order and the same
// accessor values.
TEST_F(WRHTTPRequestResponse, a_reply_is_read_alike_async_and_sync_with_notices_in_order_on_main)
{
    Reply hello = Reply::text("Hello, world");
    hello.headers = {{"X-Answer", "42"}};
    m_server.reply("/hello", hello);

    enum class Mode { Async, SyncOnMain, SyncOnWorker };
    for (Mode mode : {Mode::Async, Mode::SyncOnMain, Mode::SyncOnWorker}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // A fresh delegate for each mode, so the sequence checked below holds only this mode's
        // notices.
        m_delegate = std::make_shared<RecordingDelegate>();
        auto request = make("/hello");
        if (mode == Mode::Async) {
            run(request);
        } else if (mode == Mode::SyncOnMain) {
            request->startSynchronous();
            // On the main thread the delegate hears everything before the call returns.
            EXPECT_EQ(m_delegate->sequence(), "started headers finished");
        } else {
            // Atomic because the worker writes it and the main-loop predicate reads it.
            std::atomic<bool> returned{false};
            auto worker = ns::Thread::detachNewThread([&] {
                request->startSynchronous();
                returned = true;
            });
            // Spins the main loop instead of blocking on the worker, so notices posted to the main
            // thread can be delivered while the worker is inside startSynchronous.
            ASSERT_TRUE(runMainLoopUntil([&] { return returned.load(); }));
            // Joins the worker before the loop moves on, since its lambda holds references to this
            // iteration's request and flag.
            worker->waitUntilFinished();
            ns::testing::drainMainLoop();
        }
        EXPECT_EQ(m_delegate->sequence(), "started headers finished");
        // In all three modes, worker included, every notice must have been delivered on the main
        // thread.
        for (const auto& notice : m_delegate->notices())
            EXPECT_TRUE(notice.onMainThread) << notice.name;
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseStatusCode(), 200);
        EXPECT_EQ(request->responseStatusMessage(), "HTTP/1.1 200 OK");
        EXPECT_EQ(request->responseHeaders()->get("X-Answer").stringValue(), "42");
        EXPECT_EQ(request->responseString(), "Hello, world");
        // 12 is the byte count of "Hello, world"; with a plain reply, both the announced length
        // and the bytes read equal it.
        EXPECT_EQ(request->contentLength(), 12u);
        EXPECT_EQ(request->totalBytesRead(), 12u);
        EXPECT_TRUE(request->isFinished());
        EXPECT_FALSE(request->isExecuting());
    }
}

TEST_F(WRHTTPRequestResponse, content_length_is_read_as_decimal_or_not_at_all)
{
    struct Case {
        const char* announced;
        uint64_t contentLength;
        bool accurate;
    };
    // The body goes in chunks, so that the announced length is all the client has to go by.
    // A length no body has must not make the request set room aside for it; one beyond 64 bits
    // is no length at all.
    const Case cases[] = {{"16", 16, true},
                          {"010", 10, true},
                          {"0x10", 16, false},
                          {"99999999999999999", 99999999999999999, true},
                          {"99999999999999999999", 16, false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.announced);
        Reply reply = Reply::text("0123456789abcdef");
        // Chunked framing means the Content-Length header does not delimit the body; it is read
        // only as the announced size.
        reply.transfer = Reply::Transfer::Chunked;
        reply.headers = {{"Content-Length", each.announced}};
        // Re-registering the path each round replaces the previous case's reply.
        m_server.reply("/length", reply);
        auto request = make("/length");
        run(request);
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseString(), "0123456789abcdef");
        EXPECT_EQ(request->contentLength(), each.contentLength);
        EXPECT_EQ(request->showAccurateProgress(), each.accurate);
    }
}

TEST_F(WRHTTPRequestResponse, redirects_after_a_post_keep_or_drop_its_method_body_and_headers)
{
    struct Case {
        int status;
        bool rfc2616;
        const char* followedWith; // nullptr: not followed
    };
    // Without RFC 2616 behaviour, 301, 302 and 303 turn the POST into a GET, while 307 and 308
    // keep it. With it, 301 and 302 keep POST and 303 still switches to GET. A 305 is never
    // followed.
    const Case cases[] = {{301, false, "GET"},  {302, false, "GET"},  {303, false, "GET"},
                          {307, false, "POST"}, {308, false, "POST"}, {301, true, "POST"},
                          {302, true, "POST"},  {303, true, "GET"},   {305, false, nullptr}};
    // Each case runs twice: once with the body held in memory and once streamed from a temporary
    // file.
    for (bool fromDisk : {false, true}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::to_string(each.status) + (each.rfc2616 ? " (RFC 2616)" : "") +
                         (fromDisk ? ", body streamed from disk" : ""));
            // Clears the log so that the counts of /from and /to below see only this case's
            // traffic.
            m_server.clearLog();
            m_server.reply("/from", Reply::redirect("/to", each.status));
            m_server.reply("/to", Reply::text("arrived"));
            // Fresh delegate, so the notice sequence is this case's alone.
            m_delegate = std::make_shared<RecordingDelegate>();
            auto request = make("/from");
            request->setShouldUseRFC2616RedirectBehaviour(each.rfc2616);
            request->setShouldStreamPostDataFromDisk(fromDisk);
            // X-Custom travels with the body: it is expected on the second leg only when POST is
            // kept. Accept and User-Agent are expected on both kinds of follow-up.
            request->addRequestHeader("X-Custom", "kept?");
            request->addRequestHeader("Accept", "text/plain");
            request->setUserAgentString("Agent/1");
            request->appendPostData(ns::Data::fromString("a=1"));
            run(request);
            EXPECT_FALSE(request->error());
            // The body file the library wrote goes with the request, whatever came of it.
            EXPECT_EQ(wrtest::temporaryBodyFiles(), std::vector<std::string>());
            // Exactly one hit on /from: the first leg is never re-sent, whatever the redirect
            // status.
            ASSERT_EQ(m_server.requests("/from").size(), 1u);
            EXPECT_EQ(m_server.requests("/from")[0].body, "a=1");
            auto arrived = m_server.requests("/to");
            // Not followed: the request ends on the redirect itself, and its status code is the
            // 305.
            if (!each.followedWith) {
                EXPECT_TRUE(arrived.empty());
                EXPECT_EQ(request->responseStatusCode(), each.status);
                EXPECT_EQ(m_delegate->count("redirected"), 0u);
                continue;
            }
            ASSERT_EQ(arrived.size(), 1u);
            EXPECT_EQ(request->responseString(), "arrived");
            EXPECT_EQ(request->url(), wrtest::urlOf(m_server, "/to"));
            EXPECT_EQ(request->originalURL(), wrtest::urlOf(m_server, "/from"));
            // The redirected notice comes before the first leg's headers notice; the second leg
            // then gets its own started and headers notices before a single finished.
            EXPECT_EQ(m_delegate->sequence(),
                      "started redirected headers started headers finished");
            const LoggedRequest& sent = arrived[0];
            EXPECT_EQ(sent.method, each.followedWith);
            EXPECT_EQ(sent.header("User-Agent"), "Agent/1");
            EXPECT_EQ(sent.header("Accept"), "text/plain");
            // A kept POST re-sends the three bytes of "a=1", so Content-Length is "3" and the
            // custom header goes too.
            if (std::string(each.followedWith) == "POST") {
                EXPECT_EQ(sent.body, "a=1");
                EXPECT_EQ(sent.header("Content-Length"), "3");
                EXPECT_EQ(sent.header("X-Custom"), "kept?");
            } else {
                // On a switch to GET, the body, its length header and the custom header are all
                // dropped.
                EXPECT_EQ(sent.body, "");
                EXPECT_FALSE(sent.header("X-Custom"));
                EXPECT_FALSE(sent.header("Content-Length"));
            }
        }
    }
}

TEST_F(WRHTTPRequestResponse, a_form_with_a_file_part_is_sent_whole_again_after_a_307_or_308)
{
    // A photo post of the chat: a field and a file part, its body written to a file and
    // streamed from there on every leg; a redirect to another server sends it there.
    devserver::WireServer other;
    other.reply("/to", Reply::text("arrived"));
    const std::string photo = ns::temporaryDirectory() + "photo.jpg";
    // A 23 KiB file (23552 bytes) becomes the file part; its bytes must reach the first leg
    // unchanged.
    writeFile(photo, std::string(23 * 1024, '\xff'));
    struct Case {
        int status;
        bool sameServer;
        const char* followedWith;
    };
    const Case cases[] = {{307, true, "POST"},  {308, true, "POST"}, {307, false, "POST"},
                          {308, false, "POST"}, {302, true, "GET"},  {303, false, "GET"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(std::to_string(each.status) + (each.sameServer ? "" : " to another server"));
        m_server.clearLog();
        other.clearLog();
        // The server that should receive the second leg: m_server, or the other server when the
        // case sends it elsewhere.
        devserver::WireServer& target = each.sameServer ? m_server : other;
        m_server.reply("/to", Reply::text("arrived"));
        // The Location is the target's full URL, so a cross-server case really moves to another
        // port.
        m_server.reply("/post", Reply::redirect(target.url("/to"), each.status));
        // Built directly rather than through make, so no delegate is attached; only the server
        // logs and the accessors are checked.
        auto request = WRFormDataRequest::requestWithURL(wrtest::urlOf(m_server, "/post"));
        request->setPostValue("hello", "message");
        request->addFile(photo, "picture");
        run(request);
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseString(), "arrived");
        ASSERT_EQ(m_server.requests("/post").size(), 1u);
        ASSERT_EQ(target.requests("/to").size(), 1u);
        // Copies, because the logs are read again and may be cleared in the next round.
        const LoggedRequest first = m_server.requests("/post")[0];
        const LoggedRequest second = target.requests("/to")[0];
        EXPECT_EQ(second.method, each.followedWith);
        // Two parts, the text field and the file; index 1 is the file, of 23 × 1024 bytes.
        ASSERT_EQ(first.parts.size(), 2u);
        EXPECT_EQ(first.parts[1].content.size(), 23u * 1024);
        if (std::string(each.followedWith) == "POST") {
            // The re-posted body must match the first byte for byte, boundary included, and its
            // length header must match that size.
            EXPECT_EQ(second.body, first.body);
            EXPECT_EQ(second.header("Content-Length"), std::to_string(first.body.size()));
        } else {
            EXPECT_EQ(second.body, "");
        }
        // Every temporary body file must be gone once the request ends, on every leg and for every
        // status.
        EXPECT_EQ(wrtest::temporaryBodyFiles(), std::vector<std::string>());
    }
}

TEST_F(WRHTTPRequestResponse, a_307_sends_the_cookie_it_set_once_with_the_stored_ones)
{
    // Puts a=1 in the shared cookie store before any request, scoped to the test server's host and
    // every path.
    ns::HTTPCookieStorage::sharedHTTPCookieStorage().setCookie(
        *ns::HTTPCookie::cookieWithProperties(ns::Dictionary{{ns::kHTTPCookieName, "a"},
                                                             {ns::kHTTPCookieValue, "1"},
                                                             {ns::kHTTPCookieDomain, "127.0.0.1"},
                                                             {ns::kHTTPCookiePath, "/"}}));
    Reply redirect = Reply::redirect("/kept", 307);
    // The cookie is set by the 307 itself, so the second leg must pick it up before it is sent.
    redirect.headers.emplace_back("Set-Cookie", "k=v; Path=/");
    m_server.reply("/temporary", redirect);
    m_server.reply("/kept", Reply::text("ok"));
    auto request = make("/temporary");
    request->appendPostData(ns::Data::fromString("x=y"));
    run(request);
    ASSERT_EQ(m_server.requests("/kept").size(), 1u);
    // The first leg carries only the stored cookie.
    EXPECT_EQ(m_server.requests("/temporary")[0].header("Cookie"), "a=1");
    // The second leg carries the stored cookie and the new one, each exactly once, in that order;
    // the body is re-posted as well.
    EXPECT_EQ(m_server.requests("/kept")[0].header("Cookie"), "a=1; k=v");
    EXPECT_EQ(m_server.requests("/kept")[0].body, "x=y");
}

TEST_F(WRHTTPRequestResponse, five_redirects_by_any_location_are_followed_and_a_sixth_fails)
{
    // Each hop names the next by a path of its own form: absolute, bare relative, whole URL.
    m_server.handlePrefix("/hop", [this](const LoggedRequest& request) {
        // The hop number is the path after its four-character "/hop" prefix: "/hop3" gives 3.
        int hop = std::stoi(request.path.substr(4));
        // Stops redirecting once the hop equals the query's end value, and answers with text.
        if (request.queryField("end") && hop == std::stoi(*request.queryField("end")))
            return Reply::text("landed at " + std::to_string(hop));
        // Carries the whole query onward, so that end survives every hop.
        std::string next = "hop" + std::to_string(hop + 1) + "?" + request.query;
        // Cycles through Location forms. From /hop0 it gives "/hop1?end=5". From /hop1 it gives
        // "hop2?end=5", which resolves beside /hop1 to /hop2. From /hop2 it gives the full URL of
        // /hop3.
        switch (hop % 3) {
        case 0: return Reply::redirect("/" + next);
        case 1: return Reply::redirect(next);
        default: return Reply::redirect(m_server.url("/" + next));
        }
    });
    auto five = make("/hop0?end=5");
    run(five);
    EXPECT_FALSE(five->error());
    EXPECT_EQ(five->responseString(), "landed at 5");
    // Going from hop0 to hop5 takes five redirects, which is still allowed.
    EXPECT_EQ(five->redirectCount(), 5);

    // Fresh delegate, so the failed and finished counts below belong to the second request alone.
    m_delegate = std::make_shared<RecordingDelegate>();
    auto six = make("/hop0?end=6");
    run(six);
    ASSERT_TRUE(six->error());
    EXPECT_EQ(six->error()->code(), WRTooMuchRedirectionErrorType);
    EXPECT_EQ(m_delegate->count("failed"), 1u);
    EXPECT_EQ(m_delegate->count("finished"), 0u);
    // The sixth Location is refused before it is requested: /hop6 never reaches the server.
    EXPECT_TRUE(m_server.requests("/hop6").empty());
}

TEST_F(WRHTTPRequestResponse, a_confirming_delegate_holds_the_redirect_until_it_names_the_target)
{
    m_server.reply("/ask", Reply::redirect("/proposed"));
    m_server.reply("/proposed", Reply::text("proposed"));
    m_server.reply("/chosen", Reply::text("chosen"));
    auto delegate = std::make_shared<ConfirmingDelegate>();
    auto request = make("/ask");
    request->setDelegate(delegate);
    request->startAsynchronous();
    // Waits until the request has asked the delegate about the redirect.
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->proposed.has_value(); }));
    EXPECT_EQ(*delegate->proposed, wrtest::urlOf(m_server, "/proposed"));
    // Syncing with the network thread and draining the main loop gives the request every chance to
    // move on by itself; it must still be unfinished.
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    EXPECT_FALSE(request->isFinished());
    EXPECT_EQ(delegate->count("finished"), 0u);

    // The first answer counts; a second one, given before the request went on, changes nothing.
    request->redirectToURL(wrtest::urlOf(m_server, "/chosen"));
    request->redirectToURL(wrtest::urlOf(m_server, "/proposed"));
    ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    EXPECT_EQ(request->responseString(), "chosen");
    EXPECT_TRUE(m_server.requests("/proposed").empty());
    EXPECT_EQ(m_server.requests("/chosen").size(), 1u);
    EXPECT_EQ(delegate->count("finished"), 1u);

    // Cancelled while it waits: it ends at once with error 4, and a late answer does nothing.
    auto cancelled = make("/ask");
    auto waiting = std::make_shared<ConfirmingDelegate>();
    cancelled->setDelegate(waiting);
    cancelled->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return waiting->proposed.has_value(); }));
    // Cancelled while the redirect waits for an answer.
    cancelled->cancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return cancelled->isFinished(); }));
    // This answer comes after the request has finished, so it must not start a new fetch.
    cancelled->redirectToURL(wrtest::urlOf(m_server, "/chosen"));
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    EXPECT_EQ(cancelled->error()->code(), WRRequestCancelledErrorType);
    EXPECT_EQ(waiting->count("failed"), 1u);
    EXPECT_EQ(waiting->count("finished"), 0u);
    // Still one: the hit on /chosen comes from the first part of the test, and the late answer
    // added none.
    EXPECT_EQ(m_server.requests("/chosen").size(), 1u);
}

TEST_F(WRHTTPRequestResponse, a_redirect_whose_confirming_delegate_is_gone_is_followed)
{
    m_server.reply("/ask", Reply::redirect("/proposed"));
    m_server.reply("/proposed", Reply::text("proposed"));
    auto delegate = std::make_shared<ConfirmingDelegate>();
    auto request = make("/ask");
    request->setDelegate(delegate);
    request->startAsynchronous();
    // The request thread reads the redirect and posts the question; the main thread has not
    // run it yet when the delegate's owner lets go.
    ASSERT_TRUE(wrtest::runRequestThreadUntilComplete(request));
    // Drops the test's reference to the delegate. The test expects the request to follow the
    // proposed redirect without any answer being given.
    delegate.reset();

    // Either lets the request finish or cancels it; the test asserts that it finished cleanly.
    ASSERT_TRUE(wrtest::finishOrCancel(request));
    EXPECT_FALSE(request->error());
    EXPECT_EQ(request->responseString(), "proposed");
}

TEST_F(WRHTTPRequestResponse, a_self_signed_certificate_fails_with_the_ssl_text_unless_unchecked)
{
    devserver::WireServer::Options options;
    options.tls = true;
    // A TLS server, which the checks below expect to fail certificate validation unless validation
    // is turned off.
    devserver::WireServer secure(options);
    secure.reply("/secret", Reply::text("secret"));

    // No delegate is attached; only the error and the response are checked.
    auto checked = WRHTTPRequest::requestWithURL(wrtest::urlOf(secure, "/secret"));
    run(checked);
    ASSERT_TRUE(checked->error());
    EXPECT_EQ(checked->error()->code(), WRConnectionFailureErrorType);
    EXPECT_EQ(checked->error()->localizedDescription(),
              "A connection failure occurred: SSL problem (Possible causes may include a "
              "bad/expired/self-signed certificate, clock set to wrong date)");
    ASSERT_TRUE(checked->error()->underlyingError());
    // The underlying error comes from the OSStatus domain and is kept under the request's own
    // connection-failure error.
    EXPECT_EQ(checked->error()->underlyingError()->domain(), cf::kOSStatusErrorDomain);

    auto unchecked = WRHTTPRequest::requestWithURL(wrtest::urlOf(secure, "/secret"));
    // Turning certificate validation off is the only change between the two requests.
    unchecked->setValidatesSecureCertificate(false);
    run(unchecked);
    EXPECT_FALSE(unchecked->error());
    EXPECT_EQ(unchecked->responseString(), "secret");
}

TEST_F(WRHTTPRequestResponse, gzip_bodies_arrive_inflated_once_in_memory_and_in_new_files)
{
    const std::string text = longText();
    Reply gzip = Reply::text(text);
    // The server sends the text gzip-compressed and marks the body with the matching
    // Content-Encoding.
    gzip.transfer = Reply::Transfer::Gzip;
    m_server.reply("/gzip", gzip);
    Reply empty = Reply::text("");
    // A gzip-labelled body with no bytes at all: not even a gzip header.
    empty.headers = {{"Content-Encoding", "gzip"}};
    m_server.reply("/empty", empty);
    struct Case {
        bool toFile;
        bool waitToInflate;
    };
    for (const Case each :
         {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(each.toFile ? "file" : "memory") +
                     (each.waitToInflate ? ", at the end" : ", on arrival"));
        auto request = make("/gzip");
        request->setShouldWaitToInflateCompressedResponses(each.waitToInflate);
        const std::string destination = ns::temporaryDirectory() + "body.txt";
        // Removes any earlier result, so that fileText reflects this round alone; the error
        // out-parameter is not wanted.
        ns::FileManager::defaultManager().removeItemAtPath(destination, nullptr);
        if (each.toFile)
            request->setDownloadDestinationPath(destination);
        run(request);
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_TRUE(request->isResponseCompressed());
        // totalBytesRead counts compressed bytes, so it stays under the 19490-byte inflated text.
        EXPECT_LT(request->totalBytesRead(), text.size());
        if (each.toFile) {
            EXPECT_EQ(fileText(destination), text);
            // Both temporary paths are cleared once the inflated body has been moved to its
            // destination.
            EXPECT_TRUE(request->temporaryFileDownloadPath().empty());
            EXPECT_TRUE(request->temporaryUncompressedDataDownloadPath().empty());
        } else {
            // Inflated once and kept: a limit set afterwards, which a second inflation would
            // run into, changes nothing.
            request->setMaxInflatedResponseLength(1);
            EXPECT_EQ(request->responseString(), text);
            EXPECT_EQ(request->responseString(), text);
        }

        // An empty body is an empty body, not a broken stream.
        auto nothing = make("/empty");
        nothing->setShouldWaitToInflateCompressedResponses(each.waitToInflate);
        run(nothing);
        EXPECT_FALSE(nothing->error());
        // value_or substitutes the one-byte "x" when there is no data at all, so this passes only
        // when data is present and empty.
        EXPECT_EQ(nothing->responseData().value_or(ns::Data::fromString("x")).length(), 0u);
    }

    // A body inflated on arrival is moved into place without removing what is there: an
    // older download stays, and the request fails with the move's error.
    const std::string older = ns::temporaryDirectory() + "older.txt";
    writeFile(older, "an older download");
    auto request = make("/gzip");
    request->setShouldWaitToInflateCompressedResponses(false);
    // The destination already exists, so moving the body inflated on arrival into place must fail.
    request->setDownloadDestinationPath(older);
    run(request);
    ASSERT_TRUE(request->error());
    // The request fails with a file-management error, and its text names the failed move.
    EXPECT_EQ(request->error()->code(), WRFileManagementError);
    EXPECT_NE(request->error()->localizedDescription().find("Failed to move file from '"),
              std::string::npos);
    EXPECT_EQ(fileText(older), "an older download");
    EXPECT_TRUE(request->temporaryFileDownloadPath().empty());
    EXPECT_TRUE(request->temporaryUncompressedDataDownloadPath().empty());
}

TEST_F(WRHTTPRequestResponse, gzip_bodies_that_are_broken_cut_short_or_too_large_fail_with_code_11)
{
    const std::string text = longText();
    std::string whole = devserver::gzipCompress(text);
    auto withGzipHeader = [](std::string body) {
        Reply reply = Reply::text(std::move(body));
        reply.headers = {{"Content-Encoding", "gzip"}};
        return reply;
    };
    // The first half of a valid gzip stream, cut off partway through.
    m_server.reply("/cut", withGzipHeader(whole.substr(0, whole.size() / 2)));
    m_server.reply("/garbage", withGzipHeader("this is no gzip stream at all"));
    // A complete stream, tested against limits just below and exactly at the inflated size.
    m_server.reply("/large", withGzipHeader(whole));
    const std::string destination = ns::temporaryDirectory() + "broken.txt";
    struct Case {
        const char* path;
        uint64_t limit;
        bool fails;
    };
    for (const Case body :
         {Case{"/cut", 0, true}, Case{"/garbage", 0, true}, Case{"/large", text.size() - 1, true},
          Case{"/large", text.size(), false}}) {
        for (bool waitToInflate : {true, false}) {
            for (bool toFile : {false, true}) {
                SCOPED_TRACE(std::string(body.path) + " limit " + std::to_string(body.limit) +
                             (waitToInflate ? ", at the end" : ", on arrival") +
                             (toFile ? ", file" : ", memory"));
                m_delegate = std::make_shared<RecordingDelegate>();
                ns::FileManager::defaultManager().removeItemAtPath(destination, nullptr);
                auto request = make(body.path);
                request->setShouldWaitToInflateCompressedResponses(waitToInflate);
                // A zero limit in the table means the default limit stays.
                if (body.limit)
                    request->setMaxInflatedResponseLength(body.limit);
                if (toFile)
                    request->setDownloadDestinationPath(destination);
                run(request);
                if (!body.fails) {
                    EXPECT_FALSE(request->error());
                    EXPECT_EQ(toFile ? fileText(destination) : *request->responseString(), text);
                    continue;
                }
                ASSERT_TRUE(request->error());
                EXPECT_EQ(request->error()->code(), WRCompressionError);
                // The size message is checked only for the limit cases; broken streams just need
                // the compression error code.
                if (body.limit) {
                    EXPECT_EQ(request->error()->localizedDescription(),
                              "Decompression of data stopped: the body inflates to more than " +
                                  std::to_string(body.limit) + " bytes");
                }
                // Failure shows up as one failed notice and no finished notice, in every mode.
                EXPECT_EQ(m_delegate->count("failed"), 1u);
                EXPECT_EQ(m_delegate->count("finished"), 0u);
                // No broken body is left behind.
                EXPECT_EQ(fileText(destination), "<none>");
                EXPECT_TRUE(request->temporaryFileDownloadPath().empty());
            }
        }
    }
}

TEST_F(WRHTTPRequestResponse, the_default_limit_stops_a_body_inflating_past_64_mib)
{
    // 64 MiB and one byte of zeros compress to a few dozen kilobytes.
    const uint64_t limit = WRHTTPRequest::kDefaultMaxInflatedResponseLength;
    constexpr auto kInflationTime = std::chrono::seconds(60);
    // A body that inflates to exactly one byte over the default limit.
    Reply bomb = Reply::text(devserver::gzipCompress(std::string(limit + 1, '\0')));
    bomb.headers = {{"Content-Encoding", "gzip"}};
    m_server.reply("/bomb", bomb);
    m_server.reply("/small", Reply::text("small"));
    for (bool waitToInflate : {true, false}) {
        SCOPED_TRACE(waitToInflate ? "at the end" : "on arrival");
        auto request = make("/bomb");
        request->setShouldWaitToInflateCompressedResponses(waitToInflate);
        request->startAsynchronous();
        // 64 MiB take a while to inflate on a busy machine.
        ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }, kInflationTime));
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), WRCompressionError);
        // Whatever data the request keeps after failing never exceeds the limit.
        EXPECT_FALSE(request->responseData() && request->responseData()->length() > limit);

        // Raised, the limit lets the body through. The inflation holds up neither the
        // request's accessors nor a small request started once the body has come: neither waits
        // longer than a control beside them allows (support/WaitWatching.h), and the small
        // request takes far less than the rest of the inflation.
        using wrtest::Clock;
        auto raised = make("/bomb");
        raised->setShouldWaitToInflateCompressedResponses(waitToInflate);
        // A limit equal to the inflated size lets it through, as the exact-size case above showed.
        raised->setMaxInflatedResponseLength(limit + 1);
        raised->startAsynchronous();
        // Waits until all compressed bytes have been read; from here on, inflation is the only
        // work left for this request.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return raised->contentLength() > 0 &&
                       raised->totalBytesRead() == raised->contentLength();
            },
            kInflationTime));
        // The small request is started only now, so it competes with the remaining inflation
        // alone.
        auto small = make("/small");
        const auto smallStarted = Clock::now();
        small->startAsynchronous();
        Clock::duration slowestAccess{};
        std::optional<Clock::duration> smallTook;
        std::optional<Clock::duration> raisedTook;
        wrtest::WaitControl control;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // Times each accessor call made by the predicate, to catch one that blocks on the
                // inflation.
                const auto before = Clock::now();
                const bool finished = raised->isFinished() && raised->responseStatusCode() == 200;
                slowestAccess = std::max(slowestAccess, Clock::now() - before);
                // Records once when the small request finishes, measured from when it was started.
                if (!smallTook && small->isFinished())
                    smallTook = Clock::now() - smallStarted;
                if (!raisedTook && finished)
                    raisedTook = Clock::now() - smallStarted;
                // Keeps looping until both the raised request and the small request are done.
                return finished && smallTook;
            },
            kInflationTime));
        const auto bound = wrtest::waitBound(control.stop(), 1);
        EXPECT_LT(slowestAccess, bound) << wrtest::inMilliseconds(slowestAccess);
        // The small request must beat whichever is larger: the control's bound or half the
        // inflation time. For example, with a 200 ms bound and a 10 s inflation, it must finish
        // within 5 s.
        EXPECT_LT(*smallTook, std::max(bound, *raisedTook / 2))
            << wrtest::inMilliseconds(*smallTook) << " beside an inflation of "
            << wrtest::inMilliseconds(*raisedTook);
        EXPECT_FALSE(small->error());
        EXPECT_EQ(small->responseString(), "small");
        EXPECT_FALSE(raised->error());
        EXPECT_EQ(raised->responseData()->length(), limit + 1);
    }
}

TEST_F(WRHTTPRequestResponse, a_resumed_download_appends_only_what_the_server_sends_as_a_range)
{
    m_server.handle("/resumable", [](const LoggedRequest& request) {
        // Only the exact Range "bytes=7-" gets the 206 with the remaining bytes. "Hello, " is 7
        // bytes long, and 13 is the length of the whole "Hello, world!".
        if (request.header("Range") != "bytes=7-")
            return Reply::text("Hello, world!");
        Reply rest = Reply::text("world!", 206);
        rest.headers = {{"Content-Range", "bytes 7-12/13"}};
        return rest;
    });
    // Ignores any Range and sends the whole greeting with a 200. The test then expects the
    // destination to hold the greeting once, not appended to the partial bytes.
    m_server.reply("/whole", Reply::text("Hello, world!"));
    for (const char* path : {"/resumable", "/whole"}) {
        SCOPED_TRACE(path);
        const std::string partial = ns::temporaryDirectory() + "partial";
        const std::string destination = ns::temporaryDirectory() + "greeting.txt";
        // Seeds the partial file with the first 7 bytes, so the request asks to resume from offset
        // 7.
        writeFile(partial, "Hello, ");
        auto request = make(path);
        request->setAllowResumeForFileDownloads(true);
        request->setTemporaryFileDownloadPath(partial);
        request->setDownloadDestinationPath(destination);
        run(request);
        ASSERT_FALSE(request->error());
        EXPECT_EQ(fileText(destination), "Hello, world!");
        // The partial file is gone after the move, in both the resumed case and the whole-reply
        // case.
        EXPECT_FALSE(ns::FileManager::defaultManager().fileExistsAtPath(partial));
    }
}

TEST_F(WRHTTPRequestResponse, text_is_decoded_in_the_named_charset_else_latin_1)
{
    struct Case {
        const char* contentType;
        const char* body;
        ns::StringEncoding encoding;
    };
    // A named charset is used. A missing charset, an unknown charset or an empty Content-Type all
    // fall back to Latin-1.
    const Case cases[] = {
        {"text/plain; charset=utf-8", "caf\xC3\xA9", ns::kUTF8StringEncoding},
        {"text/plain", "caf\xE9", ns::kISOLatin1StringEncoding},
        {"text/plain; charset=no-such-set", "caf\xE9", ns::kISOLatin1StringEncoding},
        {"", "caf\xE9", ns::kISOLatin1StringEncoding},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.contentType);
        Reply reply = Reply::text(each.body);
        reply.contentType = each.contentType;
        m_server.reply("/text", reply);
        auto request = make("/text");
        run(request);
        EXPECT_EQ(request->responseEncoding(), each.encoding);
        // Every case must decode to the same UTF-8 bytes: the single Latin-1 byte becomes the
        // two-byte UTF-8 sequence given in the first case.
        EXPECT_EQ(request->responseString(), "caf\xC3\xA9");
    }
}

TEST_F(WRHTTPRequestResponse, cookies_a_response_sets_are_stored_for_later_requests)
{
    Reply login = Reply::text("in");
    login.headers = {{"Set-Cookie", "session=abc; Path=/"}};
    m_server.reply("/login", login);
    m_server.reply("/after", Reply::text("after"));

    auto ignoring = make("/login");
    // With persistence off, the cookie is still parsed into responseCookies, but the shared store
    // must stay empty.
    ignoring->setUseCookiePersistence(false);
    run(ignoring);
    ASSERT_EQ(ignoring->responseCookies().size(), 1u);
    // Expects the shared store to be empty at this point, before the storing request runs.
    EXPECT_TRUE(ns::HTTPCookieStorage::sharedHTTPCookieStorage().cookies().empty());

    auto storing = make("/login");
    run(storing);
    ASSERT_EQ(storing->responseCookies().size(), 1u);
    EXPECT_EQ(storing->responseCookies()[0].name(), "session");
    // The storing request leaves exactly one cookie in the shared store, and the next request
    // sends it on its own.
    EXPECT_EQ(ns::HTTPCookieStorage::sharedHTTPCookieStorage().cookies().size(), 1u);
    run(make("/after"));
    EXPECT_EQ(m_server.requests("/after")[0].header("Cookie"), "session=abc");
}
