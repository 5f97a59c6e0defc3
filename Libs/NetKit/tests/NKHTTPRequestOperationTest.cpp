/*
 * Runs NKHTTPRequestOperation and its subclasses against a local development server and checks how
 * a reply becomes a success or a failure. The cases cover the status range, status codes and
 * content types added by a class, non-HTTP replies, connection errors, pause and resume through a
 * range request, and the queues callbacks run on. Most tests register replies on `server`, build
 * an operation for one of its URLs and drive it through `run`, which attaches a CallbackLog's
 * blocks and waits for the completion block. Classes are checked both through their static methods
 * and through their NKOperationClass objects, which is where NotModifiedOperation widens the
 * accepted statuses.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "devserver/Server.h"
#include "dispatch/Queue.h"
#include "foundation/Format.h"
#include "foundation/MainThread.h"
#include "foundation/OperationQueue.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/URLError.h"
#include "foundation/URLResponse.h"
#include "support/NetKitTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"

using devserver::Reply;
using netkit_testing::alphabetBody;
using netkit_testing::CallbackLog;
using netkit_testing::JSONishOperation;
using netkit_testing::waitForCompletion;
using netkit_testing::watchCompletion;
using ns::testing::NotificationSpy;
using ns::testing::runMainLoopUntil;

namespace {

// A subclass that also takes "304 Not Modified".
class NotModifiedOperation : public NKHTTPRequestOperation {
public:
    using NKHTTPRequestOperation::NKHTTPRequestOperation;
    // Builds this class's NKOperationClass once, in a function-local static, so every call returns
    // the same object and 304 is added a single time. The subclass test expects this class's
    // failure message to list the inherited 200-299 range as well as 304. The definition names no
    // content types, so the classes test expects canProcessRequest on it to reject every request.
    static const NKOperationClass& classObject()
    {
        static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
            NKOperationClass::Definition definition;
            definition.name = "NotModifiedOperation";
            definition.superclass = &NKHTTPRequestOperation::classObject();
            // Lets the class object construct a NotModifiedOperation for a given request.
            definition.make =
                [](const ns::URLRequest& request) -> std::shared_ptr<NKURLConnectionOperation> {
                return std::make_shared<NotModifiedOperation>(request);
            };
            const auto& made = NKOperationClass::define(std::move(definition));
            // Codes are added to the new class object, not the parent, so the plain class keeps
            // its 100 codes without 304.
            made.addAcceptableStatusCodes({304});
            return made;
        }();
        return operationClass;
    }
    // Each instance reports this class object, which is why an operation made here accepts a 304
    // reply.
    const NKOperationClass& objectClass() const override { return classObject(); }
};

// Gives each test a fresh development server and operation queue; operations run on the queue
// while the test spins the main loop.
class NKHTTPRequestOperationTest : public ::testing::Test {
protected:
    ns::URLRequest requestFor(std::string_view path) const
    {
        // Turns a server path into a request for the server's absolute URL.
        return ns::URLRequest(ns::URL::URLWithString(server.url(path)));
    }

    // Runs the operation with the log's callbacks until its completion block has run.
    void run(const std::shared_ptr<NKHTTPRequestOperation>& operation, CallbackLog& log)
    {
        // The blocks are set before the operation is queued, so it cannot finish without them.
        operation->setCompletionBlockWithSuccess(log.success(), log.failure());
        // The watch is taken before queuing, so a fast reply cannot complete unobserved.
        auto completed = watchCompletion(operation);
        queue->addOperation(operation);
        waitForCompletion(completed);
    }

    devserver::Server server;
    std::shared_ptr<ns::OperationQueue> queue = ns::OperationQueue::make();
};

} // namespace

TEST_F(NKHTTPRequestOperationTest, only_status_codes_from_200_to_299_succeed)
{
    struct Case {
        int status;
        std::string body;
        const char* description; // of the failure, or null for a success
    };
    // Successes include both ends of the accepted range; the failures are a redirect, a 4xx and a
    // 5xx code, each with the description it must produce.
    const Case cases[] = {
        {200, "", nullptr},
        {201, "made", nullptr},
        {299, "edge", nullptr},
        {404, "no such page", "Expected status code in (200-299), got 404"},
        {500, "broken", "Expected status code in (200-299), got 500"},
        {302, "", "Expected status code in (200-299), got 302"}, // no Location: not followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::string path = "/status/" + std::to_string(c.status);
        server.reply(path, Reply::text(c.body, c.status));
        auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor(path));
        CallbackLog log;
        run(operation, log);
        EXPECT_TRUE(log.allOnMainThread());
        // A success hands the raw body to the success block as Data and leaves error() empty.
        if (!c.description) {
            ASSERT_EQ(log.successes(), 1);
            EXPECT_EQ(log.lastObject(), ns::Value(ns::Data::fromString(c.body)));
            EXPECT_FALSE(operation->error());
            continue;
        }
        ASSERT_EQ(log.failures(), 1);
        ns::Error error = *log.lastError();
        EXPECT_EQ(error.domain(), "NetKitErrorDomain");
        EXPECT_EQ(error.code(), -1011);
        EXPECT_EQ(error.localizedDescription(), c.description);
        const auto& info = error.userInfo();
        // The body becomes the recovery suggestion; an empty body is expected as an empty string
        // value, not an absent one.
        EXPECT_EQ(info.get(ns::kLocalizedRecoverySuggestionErrorKey),
                  c.body.empty() ? ns::Value("") : ns::Value(c.body));
        auto url = info.get(ns::kURLErrorFailingURLErrorKey).asObjectOf<ns::URL>();
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), server.url(path));
        // The user info also carries the failing request, equal to the operation's own, and the
        // response with the reply's status.
        auto request =
            info.get("NetKitOperationFailingURLRequestErrorKey").asObjectOf<ns::URLRequest>();
        ASSERT_TRUE(request);
        EXPECT_EQ(*request, operation->request());
        auto response =
            info.get("NetKitOperationFailingURLResponseErrorKey").asObjectOf<ns::HTTPURLResponse>();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->statusCode(), c.status);
        // The body is kept even though the reply failed.
        EXPECT_EQ(operation->responseData(), ns::Data::fromString(c.body));
        // Made once: asked again, the same error.
        EXPECT_TRUE(operation->error()->isEqual(error));
    }
}

TEST_F(NKHTTPRequestOperationTest, a_class_adds_status_codes_of_its_own)
{
    // The plain class's 100 codes are exactly 200 through 299.
    EXPECT_TRUE(NotModifiedOperation::classObject().acceptableStatusCodes()->contains(304));
    EXPECT_FALSE(NKHTTPRequestOperation::acceptableStatusCodes().contains(304));
    EXPECT_EQ(NKHTTPRequestOperation::acceptableStatusCodes().size(), 100u);

    Reply notModified = Reply::text("", 304);
    server.reply("/cached", notModified);
    server.reply("/gone", Reply::text("gone", 410));

    CallbackLog subclass;
    // The same 304 reply succeeds through the subclass and fails through the plain class.
    run(std::make_shared<NotModifiedOperation>(requestFor("/cached")), subclass);
    EXPECT_EQ(subclass.successes(), 1);

    CallbackLog plain;
    run(std::make_shared<NKHTTPRequestOperation>(requestFor("/cached")), plain);
    ASSERT_EQ(plain.failures(), 1);
    EXPECT_EQ(plain.lastError()->localizedDescription(),
              "Expected status code in (200-299), got 304");

    CallbackLog gone;
    run(std::make_shared<NotModifiedOperation>(requestFor("/gone")), gone);
    ASSERT_EQ(gone.failures(), 1);
    // The message lists the subclass's whole set, the range first and then single codes: 200-299
    // and then 304.
    EXPECT_EQ(gone.lastError()->localizedDescription(),
              "Expected status code in (200-299,304), got 410");
}

TEST_F(NKHTTPRequestOperationTest, an_unexpected_content_type_fails_only_a_reply_with_data)
{
    struct Case {
        const char* path;
        int status;
        const char* contentType;
        std::string body;
        int64_t errorCode; // 0 for a success
    };
    // An empty body of the wrong type still succeeds, parameters after ";" don't stop a match, and
    // a 500 reports the status error (-1011) rather than the content type one (-1016).
    const Case cases[] = {
        {"/html", 200, "text/html", "<p>x</p>", -1016},
        {"/html-empty", 200, "text/html", "", 0},
        {"/json", 200, "application/json", "{}", 0},
        {"/json-charset", 200, "application/json; charset=utf-8", "[]", 0},
        {"/html-error", 500, "text/html", "<p>x</p>", -1011},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Reply reply = Reply::text(c.body, c.status);
        // Overrides the type Reply::text would send, so only the type differs between cases.
        reply.contentType = c.contentType;
        server.reply(c.path, reply);
        auto operation = std::make_shared<JSONishOperation>(requestFor(c.path));
        CallbackLog log;
        run(operation, log);
        if (c.errorCode == 0) {
            EXPECT_EQ(log.successes(), 1);
            continue;
        }
        ASSERT_EQ(log.failures(), 1);
        EXPECT_EQ(log.lastError()->domain(), "NetKitErrorDomain");
        EXPECT_EQ(log.lastError()->code(), c.errorCode);
        // Only the content type failure is checked for its message; the JSONish class accepts
        // application/json alone.
        if (c.errorCode == -1016) {
            EXPECT_EQ(log.lastError()->localizedDescription(),
                      "Expected content type {(application/json)}, got text/html");
        }
    }
    // The plain class takes any type.
    CallbackLog plain;
    // Reuses the /html reply from the loop; the plain class puts no limit on content types.
    run(std::make_shared<NKHTTPRequestOperation>(requestFor("/html")), plain);
    EXPECT_EQ(plain.successes(), 1);
}

TEST_F(NKHTTPRequestOperationTest, a_reply_that_is_not_http_counts_as_200)
{
    std::string path = ns::Sandbox::temporaryDirectory() + "/reply.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the request reads it.
    std::ofstream(path) << "from a file";
    auto operation =
        std::make_shared<JSONishOperation>(ns::URLRequest(ns::URL::fileURLWithPath(path)));
    CallbackLog log;
    run(operation, log);
    // A file URL yields no HTTP response, yet the status check still passes.
    EXPECT_FALSE(operation->HTTPResponse());
    EXPECT_TRUE(operation->hasAcceptableStatusCode());
    // A file of type text/plain with data: only the content type fails it.
    ASSERT_EQ(log.failures(), 1);
    EXPECT_EQ(log.lastError()->code(), -1016);

    auto plain =
        std::make_shared<NKHTTPRequestOperation>(ns::URLRequest(ns::URL::fileURLWithPath(path)));
    CallbackLog plainLog;
    run(plain, plainLog);
    EXPECT_EQ(plainLog.successes(), 1);
    EXPECT_EQ(plainLog.lastObject(), ns::Value(ns::Data::fromString("from a file")));
}

TEST_F(NKHTTPRequestOperationTest, a_connection_failure_reaches_failure_with_the_connection_error)
{
    // The server closes the connection without answering, so the failure carries the URL loading
    // error domain and a connection-lost code rather than a NetKit error.
    server.reply("/hang-up", Reply::closeWithoutAnswer());
    auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor("/hang-up"));
    CallbackLog log;
    run(operation, log);
    ASSERT_EQ(log.failures(), 1);
    EXPECT_EQ(log.lastError()->domain(), ns::kURLErrorDomain);
    EXPECT_EQ(log.lastError()->code(), ns::URLErrorCode::kNetworkConnectionLost);
    EXPECT_TRUE(log.allOnMainThread());
}

TEST(NKHTTPRequestOperationClasses, a_subclass_takes_requests_that_accept_its_types)
{
    struct Case {
        std::optional<std::string> accept;
        bool taken;
    };
    // Entries are split on commas, surrounding spaces, newlines and tabs are ignored, and
    // parameters after ";" are dropped. The media type must then match exactly, so
    // application/jsonp fails. Empty entries and a missing header match nothing.
    const Case cases[] = {
        {"text/html, application/json;q=0.9", true},
        {" application/json ; q=1", true},
        {"text/html,\n\tapplication/json", true},
        {"text/html", false},
        {"application/jsonp", false},
        {",,", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        ns::MutableURLRequest request(ns::URL::URLWithString("http://example.com/x"));
        request.setValue(c.accept, "Accept");
        EXPECT_EQ(JSONishOperation::classObject().canProcessRequest(request), c.taken)
            << c.accept.value_or("(no Accept)");
        // The base class takes every request, whatever its Accept header.
        EXPECT_TRUE(NKHTTPRequestOperation::canProcessRequest(request));
        // A subclass without types of its own takes nothing.
        EXPECT_FALSE(NotModifiedOperation::classObject().canProcessRequest(request));
    }
}

TEST_F(NKHTTPRequestOperationTest, pause_and_resume_asks_for_the_rest_and_completes_the_body)
{
    const std::string body = alphabetBody(8000);
    // Without Range the body goes out chunked in 8 pieces 150 ms apart, leaving time to pause
    // mid-body; with Range the server answers 206 with the same ETag.
    server.handle("/file", [body](const devserver::LoggedRequest& request) {
        if (request.header("Range")) {
            // The server cuts the body to the range and writes "Content-Range" itself.
            Reply rest = Reply::text(body, 206);
            rest.contentType = "application/octet-stream";
            rest.headers = {{"ETag", "\"v1\""}};
            return rest;
        }
        Reply whole = Reply::text(body);
        whole.contentType = "application/octet-stream";
        whole.headers = {{"ETag", "\"v1\""}};
        whole.transfer = Reply::Transfer::Chunked;
        whole.chunkCount = 8;
        whole.chunkDelay = std::chrono::milliseconds(150);
        return whole;
    });

    auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor("/file"));
    NotificationSpy started(NKOperationStartNotification, operation);
    NotificationSpy finished(NKOperationFinishNotification, operation);
    CallbackLog log;
    operation->setCompletionBlockWithSuccess(log.success(), log.failure());
    auto completed = watchCompletion(operation);
    queue->addOperation(operation);
    // Pauses only once bytes have arrived, so the resumed request asks for a nonzero offset.
    runMainLoopUntil([&] { return operation->totalBytesRead() > 0; });

    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_EQ(finished.count(), 1u); // an executing operation that pauses counts as finished
    // Waits for the Range header to appear, so totalBytesRead matches the offset the header names.
    runMainLoopUntil(
        [&] { return operation->request().valueForHTTPHeaderField("Range").has_value(); });
    int64_t received = operation->totalBytesRead();
    ASSERT_GT(received, 0);
    ASSERT_LT(received, 8000);
    // For example, 3000 bytes received gives "bytes=3000-"; If-Range carries the first reply's
    // ETag, so the server sends only the rest if the resource is unchanged.
    std::string range = ns::format("bytes=%lld-", received);
    EXPECT_EQ(operation->request().valueForHTTPHeaderField("Range"), range);
    EXPECT_EQ(operation->request().valueForHTTPHeaderField("If-Range"), "\"v1\"");

    operation->resume();
    waitForCompletion(completed);
    // Resuming starts the operation again, so the start and finish notifications each reach 2.
    runMainLoopUntil([&] { return finished.count() == 2; });
    EXPECT_EQ(started.count(), 2u);

    auto requests = server.requests("/file");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].header("Range"));
    EXPECT_EQ(requests[1].header("Range"), range);
    EXPECT_EQ(requests[1].header("If-Range"), "\"v1\"");

    ASSERT_EQ(log.successes(), 1);
    EXPECT_EQ(operation->HTTPResponse()->statusCode(), 206);
    // With 3000 bytes received this is "bytes 3000-7999/8000"; responseData still equals the whole
    // body, so the first part was kept and the rest appended.
    EXPECT_EQ(operation->HTTPResponse()->valueForHTTPHeaderField("Content-Range"),
              ns::format("bytes %lld-7999/8000", received));
    EXPECT_EQ(operation->responseData(), ns::Data::fromString(body));
    EXPECT_EQ(operation->offsetContentLength(), received);
    // The complete length, after the "/".
    EXPECT_EQ(operation->totalContentLength(), 8000);
}

TEST_F(NKHTTPRequestOperationTest, callbacks_run_on_the_queues_set_for_them)
{
    server.reply("/ok", Reply::text("fine"));
    server.reply("/missing", Reply::text("", 404));
    // A serial queue set for both callbacks moves success (/ok) and failure (/missing) off the
    // main thread.
    auto callbackQueue = dispatch::makeSerialQueue("netkit.test.callbacks");

    for (const char* path : {"/ok", "/missing"}) {
        SCOPED_TRACE(path);
        auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor(path));
        operation->setSuccessCallbackQueue(callbackQueue);
        operation->setFailureCallbackQueue(callbackQueue);
        CallbackLog log;
        operation->setCompletionBlockWithSuccess(log.success(), log.failure());
        queue->addOperation(operation);
        // No completion watch here; the loop waits for the one callback itself.
        runMainLoopUntil([&] { return log.calls() == 1; });
        EXPECT_FALSE(log.allOnMainThread());
    }
}
