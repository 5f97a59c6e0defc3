/*
 * Integration tests of WRNetworkQueue against a loopback WireServer. "/ok" answers at once,
 * "/silent" never answers, and kRefused fails to connect immediately. The fixture makes
 * QueueDelegate the queue's delegate and routes start, finish, fail and queue-finished notices to
 * it. Each notice is logged with the request's tag ("started1"), so a test can check what happened
 * and in what order. A new queue starts suspended, and go() starts it. TearDown waits until the
 * queue is empty, so that no request carries over into the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Libs/WRHTTPRequest/WRFormDataRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRNetworkQueue.h"
#include "devserver/Authenticator.h"
#include "foundation/BlockOperation.h"
#include "foundation/Exception.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using devserver::LoggedRequest;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// The queue's delegate: records what its slots and questions bring, by the request's tag.
class QueueDelegate : public WRHTTPRequestDelegate {
public:
    // Adding AuthenticationNeeded lets a queue with this delegate answer credentials questions.
    // Every other method is answered as the base delegate does.
    bool respondsTo(Method method) const override
    {
        return method == Method::AuthenticationNeeded || WRHTTPRequestDelegate::respondsTo(method);
    }
    void requestStarted(WRHTTPRequest& request) override { note("started", request); }
    void requestFinished(WRHTTPRequest& request) override { note("finished", request); }
    void requestFailed(WRHTTPRequest& request) override
    {
        note("failed", request);
        // A failure without an error object is recorded as code 0.
        codes.push_back(request.error() ? request.error()->code() : 0);
    }
    // Supplies the credentials that the Basic guard in the last test expects and resends at once.
    // This is why that request logs "started" a second time.
    void authenticationNeededForRequest(WRHTTPRequest& request) override
    {
        note("asked", request);
        request.setUsername("ann");
        request.setPassword("s3cret");
        request.retryUsingSuppliedCredentials();
    }
    void note(const std::string& what, WRHTTPRequest& request)
    {
        log.push_back(what + std::to_string(request.tag()));
    }
    std::vector<std::string> log;
    std::vector<int64_t> codes;
    int queueFinished = 0;
};

// A progress bar: the fractions it was shown.
class Bar : public WRProgressDelegate {
public:
    void setProgress(float progress) override { shown.push_back(progress); }
    std::vector<float> shown;
};

class WRNetworkQueueTest : public ::testing::Test {
protected:
    // Each default selector forwards to the delegate method of the same kind. The queue-finished
    // slot is a lambda that receives the delegate as the base type; the cast is valid because
    // SetUp installs a QueueDelegate.
    void SetUp() override
    {
        m_server.reply("/ok", Reply::text("ok"));
        m_server.reply("/silent", Reply::neverAnswer());
        m_queue->setDelegate(m_delegate);
        m_queue->setRequestDidStartSelector(WRNetworkQueue::startedSelector());
        m_queue->setRequestDidFinishSelector(WRNetworkQueue::finishedSelector());
        m_queue->setRequestDidFailSelector(WRNetworkQueue::failedSelector());
        m_queue->setQueueDidFinishSelector([](WRHTTPRequestDelegate& delegate, WRNetworkQueue&) {
            auto& recorder = static_cast<QueueDelegate&>(delegate);
            ++recorder.queueFinished;
            recorder.log.push_back("queue");
        });
    }
    void TearDown() override
    {
        // Pumping the main loop until the operation count is zero lets cancelled or failed
        // requests finish. The drain then runs notices that were posted to the main thread but
        // have not yet run.
        runMainLoopUntil([&] { return m_queue->operationCount() == 0; });
        ns::testing::drainMainLoop();
    }

    // Builds a plain GET request whose tag identifies it in the delegate's log.
    std::shared_ptr<WRHTTPRequest> make(const std::string& url, int64_t tag)
    {
        auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(url));
        request->setTag(tag);
        return request;
    }
    std::string url(const std::string& path) const { return m_server.url(path); }

    devserver::WireServer m_server;
    std::shared_ptr<QueueDelegate> m_delegate = std::make_shared<QueueDelegate>();
    std::shared_ptr<WRNetworkQueue> m_queue = WRNetworkQueue::queue();
};

// Nothing listens on port 1 of the loopback: the connection is refused at once.
constexpr const char* kRefused = "http://127.0.0.1:1/refused";

} // namespace

TEST_F(WRNetworkQueueTest, a_failure_cancels_the_others_and_the_queue_finishes_once)
{
    // A new queue is suspended and allows four requests at a time, so all three below run together
    // once it starts.
    EXPECT_TRUE(m_queue->isSuspended());
    EXPECT_EQ(m_queue->maxConcurrentOperationCount(), 4);
    m_queue->addOperation(make(url("/silent"), 1));
    m_queue->addOperation(make(kRefused, 2));
    // The two "/silent" requests can end only by being cancelled, which happens when request 2
    // fails to connect.
    m_queue->addOperation(make(url("/silent"), 3));
    EXPECT_EQ(m_queue->requestsCount(), 3);
    m_queue->go();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate->queueFinished > 0; }));
    ns::testing::drainMainLoop();

    auto& log = m_delegate->log;
    auto failed2 = std::find(log.begin(), log.end(), "failed2");
    ASSERT_NE(failed2, log.end());
    EXPECT_EQ(std::count(failed2, log.end(), "failed1"), 1);
    EXPECT_EQ(std::count(failed2, log.end(), "failed3"), 1);
    // The queue-finished notice comes last and only once, even though three requests ended. The
    // first code recorded is request 2's connection failure; the two cancelled requests follow it.
    EXPECT_EQ(log.back(), "queue");
    EXPECT_EQ(m_delegate->queueFinished, 1);
    EXPECT_EQ(m_queue->requestsCount(), 0);
    EXPECT_EQ(m_delegate->codes.front(), WRConnectionFailureErrorType);
    EXPECT_EQ(
        std::count(m_delegate->codes.begin(), m_delegate->codes.end(), WRRequestCancelledErrorType),
        2);
}

TEST_F(WRNetworkQueueTest, without_cancelling_on_failure_the_others_finish)
{
    // With cancelling turned off, the refused request fails alone and both "/ok" requests finish.
    m_queue->setShouldCancelAllRequestsOnFailure(false);
    m_queue->addOperation(make(url("/ok"), 1));
    m_queue->addOperation(make(kRefused, 2));
    m_queue->addOperation(make(url("/ok"), 3));
    // Counted as one unit each without accurate progress.
    EXPECT_EQ(m_queue->totalBytesToUpload(), 3u);
    EXPECT_EQ(m_queue->totalBytesToDownload(), 3u);
    m_queue->go();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate->queueFinished > 0; }));
    ns::testing::drainMainLoop();
    auto& log = m_delegate->log;
    for (const char* entry : {"started1", "finished1", "failed2", "finished3"})
        EXPECT_EQ(std::count(log.begin(), log.end(), entry), 1) << entry;
    EXPECT_EQ(log.back(), "queue");
    EXPECT_EQ(m_delegate->queueFinished, 1);
    // Each request reported one unit down at its end (and the bodiless ones nothing up).
    EXPECT_EQ(m_queue->bytesDownloadedSoFar(), 2u);
}

TEST_F(WRNetworkQueueTest, accurate_progress_measures_gets_with_head_requests_first)
{
    m_server.reply("/a", Reply::text(std::string(1000, 'a')));
    m_server.reply("/b", Reply::text(std::string(3000, 'b')));
    auto bar = std::make_shared<Bar>();
    m_queue->setShowAccurateProgress(true);
    m_queue->setDownloadProgressDelegate(bar);
    // One at a time, so that the log shows the order the queue chose.
    m_queue->setMaxConcurrentOperationCount(1);
    auto form = WRFormDataRequest::requestWithURL(ns::URL::URLWithString(url("/ok")));
    form->setTag(3);
    form->addPostValue("1", "a");
    m_queue->addOperation(make(url("/a"), 1));
    m_queue->addOperation(make(url("/b"), 2));
    m_queue->addOperation(form);
    EXPECT_EQ(m_queue->requestsCount(), 3);
    EXPECT_EQ(m_queue->totalBytesToUpload(), 3u);
    // Showing accurate progress queues a HEAD request before each GET, so the three requests
    // become five operations. Each HEAD has priority 10 and points to its main request. The form
    // request is a POST and gets no HEAD.
    auto queued = m_queue->operations();
    ASSERT_EQ(queued.size(), 5u);
    int heads = 0;
    for (const auto& operation : queued) {
        auto request = std::static_pointer_cast<WRHTTPRequest>(operation);
        if (request->requestMethod() == "HEAD") {
            ++heads;
            EXPECT_EQ(request->queuePriority(), 10);
            EXPECT_TRUE(request->mainRequest());
        }
    }
    EXPECT_EQ(heads, 2);

    m_queue->go();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate->queueFinished > 0; }));
    ns::testing::drainMainLoop();
    std::vector<std::string> order;
    for (const auto& logged : m_server.requests())
        order.push_back(logged.method + " " + logged.path);
    EXPECT_EQ(order,
              (std::vector<std::string>{"HEAD /a", "HEAD /b", "GET /a", "GET /b", "POST /ok"}));
    // The HEAD requests told nobody of themselves.
    EXPECT_EQ(m_delegate->log,
              (std::vector<std::string>{"started1", "finished1", "started2", "finished2",
                                        "started3", "finished3", "queue"}));
    // The HEAD requests measure 1000 + 3000 bytes, and the POST's "ok" adds its 2 bytes when it
    // arrives, giving 4002 both expected and received. The bar's last fraction is therefore 1.0.
    EXPECT_EQ(m_queue->totalBytesToDownload(), 4000u + 2u);
    EXPECT_EQ(m_queue->bytesDownloadedSoFar(), 4000u + 2u);
    ASSERT_FALSE(bar->shown.empty());
    EXPECT_FLOAT_EQ(bar->shown.back(), 1.0f);

    // Added after go, a GET is measured by its own response.
    m_server.clearLog();
    // The queue has run empty once, so waiting for a second queue-finished notice shows that it
    // finishes again for each new batch.
    m_queue->addOperation(make(url("/a"), 4));
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate->queueFinished > 1; }));
    ASSERT_EQ(m_server.requestCount(), 1u);
    EXPECT_EQ(m_server.requests()[0].method, "GET");
}

TEST_F(WRNetworkQueueTest, a_head_request_follows_redirects_its_queue_would_confirm)
{
    m_server.reply("/moved", Reply::redirect("/a"));
    m_server.reply("/a", Reply::text(std::string(1000, 'a')));
    std::vector<std::string> confirmed;
    // The slot confirms every redirect it is asked about and records the method and the new path.
    m_queue->setRequestWillRedirectSelector(WRNetworkQueue::RedirectSelector(
        [&confirmed](WRHTTPRequestDelegate&, WRHTTPRequest& request, const ns::URL& newURL) {
            confirmed.push_back(request.requestMethod() + " " + newURL.path());
            request.redirectToURL(newURL);
        }));
    m_queue->setShowAccurateProgress(true);
    m_queue->addOperation(make(url("/moved"), 1));
    m_queue->go();

    // The HEAD request follows the redirect without asking anyone (a 302 makes it a GET, as it
    // does any request); only the main request asks the queue's delegate.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate->queueFinished > 0; }));
    std::vector<std::string> order;
    for (const auto& logged : m_server.requests())
        order.push_back(logged.method + " " + logged.path);
    // The HEAD request follows the redirect as a GET, without the slot; the main GET then follows
    // it again. Only the main request's redirect reaches the slot.
    EXPECT_EQ(order, (std::vector<std::string>{"HEAD /moved", "GET /a", "GET /moved", "GET /a"}));
    EXPECT_EQ(confirmed, (std::vector<std::string>{"GET /a"}));
    // Request 1 logs "started" a second time after its confirmed redirect. The HEAD request logs
    // nothing.
    EXPECT_EQ(m_delegate->log,
              (std::vector<std::string>{"started1", "started1", "finished1", "queue"}));
}

TEST_F(WRNetworkQueueTest, only_requests_may_join_and_reset_keeps_the_redirect_slot)
{
    auto operation = ns::BlockOperation::make([] {});
    // addOperation accepts only WRHTTPRequest objects. Anything else raises an ns::Exception, and
    // nothing is queued or counted.
    try {
        m_queue->addOperation(operation);
        ADD_FAILURE() << "added";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "AttemptToAddInvalidRequest");
        EXPECT_EQ(exception.reason(),
                  "Attempted to add an object that was not an WRHTTPRequest to an WRNetworkQueue");
    }
    EXPECT_EQ(m_queue->requestsCount(), 0);
    EXPECT_EQ(m_queue->operationCount(), 0u);

    // The queue confirms redirects only with a slot its delegate answers.
    EXPECT_FALSE(m_queue->respondsTo(WRHTTPRequestDelegate::Method::WillRedirectToURL));
    // The stock redirect selector is not enough, because QueueDelegate does not answer
    // WillRedirectToURL. A custom slot that handles the call itself makes the queue respond.
    m_queue->setRequestWillRedirectSelector(WRNetworkQueue::redirectSelector());
    EXPECT_FALSE(m_queue->respondsTo(WRHTTPRequestDelegate::Method::WillRedirectToURL));
    m_queue->setRequestWillRedirectSelector(WRNetworkQueue::RedirectSelector(
        [](WRHTTPRequestDelegate&, WRHTTPRequest&, const ns::URL&) {}));
    EXPECT_TRUE(m_queue->respondsTo(WRHTTPRequestDelegate::Method::WillRedirectToURL));
    EXPECT_TRUE(m_queue->respondsTo(WRHTTPRequestDelegate::Method::AuthenticationNeeded));

    // A copy is suspended too, and it keeps the delegate and both slots set above.
    auto copy = m_queue->copy();
    EXPECT_TRUE(copy->isSuspended());
    EXPECT_EQ(copy->delegate(), m_delegate);
    EXPECT_TRUE(copy->requestWillRedirectSelector());
    EXPECT_TRUE(copy->queueDidFinishSelector());

    m_queue->go();
    // reset suspends the queue again and clears the delegate and the start, finish, fail and
    // queue-finished slots. The redirect slot survives.
    m_queue->reset();
    EXPECT_TRUE(m_queue->isSuspended());
    EXPECT_FALSE(m_queue->delegate());
    EXPECT_FALSE(m_queue->requestDidStartSelector());
    EXPECT_FALSE(m_queue->requestDidFinishSelector());
    EXPECT_FALSE(m_queue->requestDidFailSelector());
    EXPECT_FALSE(m_queue->queueDidFinishSelector());
    EXPECT_TRUE(m_queue->requestWillRedirectSelector());
    // Without a delegate, nobody answers a credentials question through the queue.
    EXPECT_FALSE(m_queue->respondsTo(WRHTTPRequestDelegate::Method::AuthenticationNeeded));
}

TEST_F(WRNetworkQueueTest, a_request_without_a_delegate_asks_the_queues_delegate_for_credentials)
{
    devserver::Authenticator basic(devserver::Authenticator::Scheme::Basic,
                                   devserver::Authenticator::Party::Server, "Members", "ann",
                                   "s3cret");
    m_server.handle("/basic",
                    basic.guard([](const LoggedRequest&) { return Reply::text("welcome"); }));
    // Clearing the session before and after the test keeps credentials cached by one test from
    // letting another skip the Basic challenge.
    WRHTTPRequest::clearSession();
    auto request = make(url("/basic"), 1);
    m_queue->addOperation(request);
    m_queue->go();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate->queueFinished > 0; }));
    // The request has no delegate of its own, so the challenge goes to the queue's delegate. That
    // delegate supplies the credentials and resends, which shows as a second "started1" before the
    // finish.
    EXPECT_EQ(m_delegate->log,
              (std::vector<std::string>{"started1", "asked1", "started1", "finished1", "queue"}));
    EXPECT_EQ(request->responseString(), "welcome");
    WRHTTPRequest::clearSession();
}
