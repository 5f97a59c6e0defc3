/*
 * Tests how a running WRHTTPRequest behaves against a local devserver::WireServer whose routes
 * never answer, or never read an upload body. It covers time-outs and retries, the shared queue's
 * slots, cancelling, clearing listeners, set-up failures, synchronous runs, the redirect limit and
 * background time. Each test builds its requests through the fixture with a RecordingDelegate and
 * asserts on what that delegate heard. Tests that drive time advance an ns::testing::ManualClock,
 * then sync with the network thread before asserting, so that a status check has run. Small
 * subclasses hold the request thread inside the cache question, throw while the body is built, or
 * run one status check on demand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "Libs/WRHTTPRequest/WRDownloadCache.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "foundation/Exception.h"
#include "foundation/OperationQueue.h"
#include "foundation/Perform.h"
#include "foundation/Testing.h"
#include "foundation/Thread.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"

using devserver::Reply;
using ns::testing::runMainLoopUntil;
using wrtest::RecordingDelegate;

namespace {

class WRHTTPRequestRunning : public ::testing::Test {
protected:
    // "/silent" and every path starting with "/r" (so "/r-fifth" too) get no reply, so requests
    // there stay open until they time out or are cancelled; "/upload" accepts the head but never
    // reads the body, so a large upload stalls once the socket buffers fill.
    void SetUp() override
    {
        m_server.reply("/silent", Reply::neverAnswer());
        m_server.handlePrefix("/r",
                              [](const devserver::LoggedRequest&) { return Reply::neverAnswer(); });
        m_server.neverReadBody("/upload");
    }
    // Drains the shared queue so requests a test left running cannot take queue slots or send
    // notices into the next test.
    void TearDown() override { wrtest::drainSharedQueue(); }

    // Builds a request for a path on the test server with the delegate attached, but does not
    // start it; each test starts it in the mode it checks.
    std::shared_ptr<WRHTTPRequest> make(const std::string& path,
                                        const std::shared_ptr<RecordingDelegate>& delegate)
    {
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(m_server, path));
        request->setDelegate(delegate);
        return request;
    }

    // Waits until the peer has heard `count` requests for `path` and the request thread has
    // finished setting the attempt up (its status timer counts from now).
    void waitForAttempt(const std::string& path, size_t count)
    {
        ASSERT_TRUE(wrtest::waitForRequests(m_server, path, count));
        wrtest::syncWithNetworkThread();
    }

    // Every route is registered in SetUp before any test starts a request.
    devserver::WireServer m_server;
};

// A cache whose first question holds the request thread, inside the request's lock, until the
// test lets it go (or 10 s have passed, which the test then sees as a fault).
class HoldingCache : public WRDownloadCache {
public:
    // Sets m_entered and wakes waitUntilEntered before blocking, so the test knows the request
    // thread is inside. The inner scope drops m_mutex before the base call, so the real cache
    // check never runs under the test's mutex. m_heldTooLong ends true only if 10 s passed without
    // release().
    bool canUseCachedDataForRequest(WRHTTPRequest& request) override
    {
        {
            std::unique_lock lock(m_mutex);
            m_entered = true;
            m_changed.notify_all();
            m_heldTooLong =
                !m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; });
        }
        return WRDownloadCache::canUseCachedDataForRequest(request);
    }
    // Returns false if the request thread did not reach the cache question within 10 s, which the
    // test asserts as a fault.
    bool waitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }
    // Sets the flag under the mutex before notifying, so the predicate in
    // canUseCachedDataForRequest cannot miss the wake-up.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool heldTooLong()
    {
        std::lock_guard lock(m_mutex);
        return m_heldTooLong;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Each flag only ever goes from false to true, and only while m_mutex is held.
    bool m_entered = false;
    bool m_released = false;
    bool m_heldTooLong = false;
};

// True when every recorded notice arrived on the main thread, and true for a delegate that
// recorded nothing.
bool allOnMainThread(const RecordingDelegate& delegate)
{
    for (const auto& notice : delegate.notices()) {
        if (!notice.onMainThread)
            return false;
    }
    return true;
}

// Fails in the middle of setting up.
class ThrowingRequest : public WRHTTPRequest {
public:
    using WRHTTPRequest::WRHTTPRequest;
    // Throws a named exception with a reason and a user-info entry.
    // set_up_failures_are_reported_without_a_connection expects them back as the error's
    // description, its failure reason, and the user info of its underlying error.
    void buildPostBody() override
    {
        throw ns::Exception("NSInvalidArgumentException", "no body today",
                            ns::Dictionary{{"part", "body"}});
    }
};

// Lets a test run one status check, as the status timer does, without moving the clock.
class CheckedRequest : public WRHTTPRequest {
public:
    using WRHTTPRequest::WRHTTPRequest;
    // Runs checkRequestStatus on the request's own thread and blocks until it returns
    // (WaitUntilDone::Yes), so anything read afterwards reflects that check.
    void checkStatusNow()
    {
        ns::performOnThread(
            threadForRequest(nullptr), [this] { checkRequestStatus(); }, ns::WaitUntilDone::Yes);
    }
};

} // namespace

// Ten and a half seconds is past the time-out used here. With two retries, the first two expiries
// each start a new attempt, reported as "started", and only the third yields a single "failed".
TEST_F(WRHTTPRequestRunning, a_silent_peer_gets_every_retry_then_one_time_out)
{
    ns::testing::ManualClock clock;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = make("/silent", delegate);
    request->setNumberOfTimesToRetryOnTimeout(2);
    request->startAsynchronous();
    waitForAttempt("/silent", 1);

    // Attempts 2 and 3: each clock step must bring one more request to the server and one more
    // "started", with no failure yet.
    for (size_t attempt = 2; attempt <= 3; ++attempt) {
        clock.advance(10.5);
        waitForAttempt("/silent", attempt);
        ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("started") == attempt; }));
        EXPECT_EQ(delegate->count("failed"), 0u);
    }
    clock.advance(10.5);
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("failed") == 1; }));
    EXPECT_EQ(m_server.requests("/silent").size(), 3u);
    EXPECT_EQ(delegate->count("started"), 3u);
    EXPECT_EQ(request->retryCount(), 2);
    EXPECT_EQ(request->error()->code(), WRRequestTimedOutErrorType);
    EXPECT_EQ(request->error()->localizedDescription(), "The request timed out");
    EXPECT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    EXPECT_FALSE(request->isExecuting());
    EXPECT_TRUE(allOnMainThread(*delegate));
}

// Two requests with the default time-out fail together, and EXPECT_EQ on the error pointers shows
// they hold the same error object. A time-out of 0 means the 1000 s step never expires the third
// request.
TEST_F(WRHTTPRequestRunning, timed_out_requests_share_one_error_and_a_zero_time_out_never_fires)
{
    ns::testing::ManualClock clock;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto first = make("/silent", delegate);
    auto second = make("/silent", delegate);
    auto patient = make("/silent", delegate);
    patient->setTimeOutSeconds(0);
    for (const auto& request : {first, second, patient})
        request->startAsynchronous();
    waitForAttempt("/silent", 3);

    clock.advance(1000);
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("failed") == 2; }));
    ASSERT_TRUE(first->error());
    EXPECT_EQ(first->error(), second->error());
    EXPECT_FALSE(patient->error());
    EXPECT_FALSE(patient->isComplete());

    // The patient request would otherwise keep its queue slot open; cancelling is the only way it
    // ends.
    wrtest::cancelAndFinish(patient);
    EXPECT_EQ(patient->error()->code(), WRRequestCancelledErrorType);
}

TEST_F(WRHTTPRequestRunning, a_stalled_upload_is_given_half_the_time_out_again)
{
    ns::testing::ManualClock clock;
    auto delegate = std::make_shared<RecordingDelegate>();
    // A CheckedRequest, so the test can run status checks itself while the clock stands still.
    auto request = std::make_shared<CheckedRequest>(wrtest::urlOf(m_server, "/upload"));
    request->setDelegate(delegate);
    // More than the socket buffers of both ends hold.
    request->appendPostData(ns::Data(std::vector<uint8_t>(12 << 20, 'u')));
    request->startAsynchronous();
    waitForAttempt("/upload", 1);
    // The body has begun to leave (the connection reports what went out on its own thread, a
    // moment after the head): the clock starts once it has, so the stall is one the peer caused.
    const auto bodyDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls with real status checks until some body bytes are counted as sent, giving up after 10
    // real seconds so a broken connection fails the assert instead of hanging.
    while (request->totalBytesSent() == 0 && std::chrono::steady_clock::now() < bodyDeadline)
        request->checkStatusNow();
    ASSERT_GT(request->totalBytesSent(), 0u);

    // Past the time-out, but within half as long again: the body may still be draining.
    clock.advance(14);
    wrtest::syncWithNetworkThread();
    EXPECT_FALSE(request->isComplete());
    // The peer never reads: once the buffers are full, nothing moves for 1.5 times the time-out.
    // How many rounds the buffers take to fill depends on the machine's load, so the clock moves
    // on until the request gives up (bounded in real time should it never).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request->isComplete() && std::chrono::steady_clock::now() < deadline) {
        clock.advance(16);
        wrtest::syncWithNetworkThread();
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("failed") == 1; }));
    EXPECT_EQ(request->error()->code(), WRRequestTimedOutErrorType);
    EXPECT_GT(request->totalBytesSent(), 0u);
    // Fewer bytes sent than the body holds shows the failure came from the stall, not from an
    // upload that had finished.
    EXPECT_LT(request->totalBytesSent(), request->postLength());
}

// Four requests fill the queue's running slots, so a fifth waits. Cancelling it reports the
// failure at once, but it only finishes once a slot frees and the queue runs it.
TEST_F(WRHTTPRequestRunning, the_queue_runs_four_and_a_request_cancelled_in_it_fails_at_once)
{
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    std::vector<std::shared_ptr<WRHTTPRequest>> running;
    for (int i = 0; i < 4; ++i) {
        delegates.push_back(std::make_shared<RecordingDelegate>());
        running.push_back(make("/silent", delegates.back()));
        running.back()->startAsynchronous();
    }
    // The four must have reached the server, and so hold their slots, before the fifth is added;
    // otherwise the fifth could take a slot.
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/silent", 4));
    auto waitingDelegate = std::make_shared<RecordingDelegate>();
    auto waiting = make("/r-fifth", waitingDelegate);
    waiting->startAsynchronous();
    EXPECT_EQ(WRHTTPRequest::sharedQueue()->operationCount(), 5u);
    for (const auto& request : running)
        EXPECT_TRUE(request->isExecuting());
    EXPECT_FALSE(waiting->isExecuting());

    // Cancelled while it waits for a slot: the failure comes at once...
    waiting->cancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return waitingDelegate->count("failed") == 1; }));
    EXPECT_EQ(waiting->error()->code(), WRRequestCancelledErrorType);
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_FALSE(waiting->isFinished());

    // ...and when a slot frees, it finishes without a connection and without a second failure.
    wrtest::cancelAndFinish(running[0]);
    ASSERT_TRUE(runMainLoopUntil([&] { return waiting->isFinished(); }));
    // Drains pending main-thread work so a late second failure notice would be counted before the
    // check.
    ns::testing::drainMainLoop();
    EXPECT_EQ(waitingDelegate->count("failed"), 1u);
    EXPECT_EQ(waitingDelegate->count("started"), 0u);
    EXPECT_TRUE(m_server.requests("/r-fifth").empty());

    // Cancels the other three, so each of the four delegates ends with exactly one "started" and
    // one "failed".
    for (size_t i = 1; i < running.size(); ++i)
        wrtest::cancelAndFinish(running[i]);
    for (const auto& delegate : delegates) {
        EXPECT_EQ(delegate->count("started"), 1u);
        EXPECT_EQ(delegate->count("failed"), 1u);
        EXPECT_TRUE(allOnMainThread(*delegate));
    }
    EXPECT_TRUE(allOnMainThread(*waitingDelegate));
}

TEST_F(WRHTTPRequestRunning, cleared_delegates_hear_nothing_and_a_second_cancel_changes_nothing)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto queue = std::make_shared<RecordingDelegate>();
    int blockCalls = 0;
    auto request = make("/silent", delegate);
    // The queue listener is a second RecordingDelegate; both it and the delegate must hear
    // "started" before the cancel.
    request->setQueue(queue);
    request->setFailedBlock([&] { ++blockCalls; });
    request->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return queue->count("started") == 1; }));
    EXPECT_EQ(delegate->count("started"), 1u);

    // The request still ends with a cancellation error, but the delegate, the queue listener and
    // the failed block hear nothing of it.
    request->clearDelegatesAndCancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    // The status timer stops at its next tick.
    ASSERT_TRUE(runMainLoopUntil([&] { return request->statusTimer() == nullptr; }));
    ns::testing::drainMainLoop();
    EXPECT_EQ(request->error()->code(), WRRequestCancelledErrorType);
    EXPECT_EQ(delegate->count("failed"), 0u);
    EXPECT_EQ(queue->count("failed"), 0u);
    EXPECT_EQ(blockCalls, 0);

    // Reattaching a delegate and cancelling again must leave the same error object in place and
    // send no notice.
    auto error = request->error();
    request->setDelegate(delegate);
    request->cancel();
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    EXPECT_EQ(request->error(), error);
    EXPECT_EQ(delegate->count("failed"), 0u);
}

// HoldingCache keeps the request thread inside the request's lock. clearDelegatesAndCancel is then
// called from the main thread, and release() only runs after it returns. heldTooLong() being false
// shows the main thread got there within 10 s rather than blocking on the lock.
TEST_F(WRHTTPRequestRunning,
       clearing_delegates_while_the_request_thread_holds_the_lock_waits_for_it)
{
    auto cache = std::make_shared<HoldingCache>();
    auto delegate = std::make_shared<RecordingDelegate>();
    int blockCalls = 0;
    auto request = make("/silent", delegate);
    request->setDownloadCache(cache);
    request->setFailedBlock([&] { ++blockCalls; });
    request->startAsynchronous();
    ASSERT_TRUE(cache->waitUntilEntered());

    // The main thread is not held up by the request's work: the listeners are silent at once,
    // and the request thread clears them and cancels once it lets go of the lock.
    request->clearDelegatesAndCancel();
    cache->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    EXPECT_FALSE(cache->heldTooLong());
    EXPECT_EQ(request->error()->code(), WRRequestCancelledErrorType);
    EXPECT_FALSE(request->delegate());
    EXPECT_FALSE(request->failureBlock());
    // An empty sequence means the delegate heard nothing at all, not even "started", since the
    // cache question comes before the attempt.
    EXPECT_EQ(delegate->sequence(), "");
    EXPECT_EQ(blockCalls, 0);
}

// A null URL fails with WRUnableToCreateRequestErrorType, whether the request is started
// asynchronously or synchronously. A request whose body build throws is reported as
// WRUnhandledExceptionError, and the server count of zero shows none of them opened a connection.
TEST_F(WRHTTPRequestRunning, set_up_failures_are_reported_without_a_connection)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto noURL = WRHTTPRequest::requestWithURL(std::nullopt);
    noURL->setDelegate(delegate);
    noURL->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return noURL->isFinished(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("failed") == 1; }));
    EXPECT_EQ(noURL->error()->code(), WRUnableToCreateRequestErrorType);
    EXPECT_EQ(noURL->error()->localizedDescription(), "Unable to create request (bad url?)");

    // Run synchronously on the main thread, the delegate hears of it before the call returns.
    auto synchronousDelegate = std::make_shared<RecordingDelegate>();
    auto synchronous = WRHTTPRequest::requestWithURL(std::nullopt);
    synchronous->setDelegate(synchronousDelegate);
    synchronous->startSynchronous();
    EXPECT_EQ(synchronousDelegate->count("failed"), 1u);
    EXPECT_TRUE(synchronous->isFinished());

    auto throwingDelegate = std::make_shared<RecordingDelegate>();
    auto throwing = std::make_shared<ThrowingRequest>(wrtest::urlOf(m_server, "/silent"));
    throwing->setDelegate(throwingDelegate);
    throwing->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return throwingDelegate->count("failed") == 1; }));
    const ns::Error& error = *throwing->error();
    EXPECT_EQ(error.code(), WRUnhandledExceptionError);
    EXPECT_EQ(error.localizedDescription(), "NSInvalidArgumentException");
    EXPECT_EQ(error.userInfo()[ns::kLocalizedFailureReasonErrorKey].stringValue(), "no body today");
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), WRUnhandledExceptionError);
    EXPECT_EQ(error.underlyingError()->userInfo()["part"].stringValue(), "body");
    EXPECT_EQ(m_server.requestCount(), 0u);
}

// startSynchronous blocks its caller, so it runs on a detached thread while the main loop delivers
// notices. The request runs its status timer in WRHTTPRequestRunLoopMode until the clock passes
// the time-out.
TEST_F(WRHTTPRequestRunning, a_synchronous_request_waits_in_its_own_mode_until_it_times_out)
{
    ns::testing::ManualClock clock;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = make("/silent", delegate);
    std::atomic<bool> returned{false};
    auto caller = ns::Thread::detachNewThread([&] {
        request->startSynchronous();
        returned = true;
    });
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/silent", 1));
    ASSERT_TRUE(runMainLoopUntil([&] { return request->statusTimer() != nullptr; }));
    EXPECT_EQ(request->runLoopMode(), WRHTTPRequestRunLoopMode);
    EXPECT_TRUE(request->isSynchronous());

    clock.advance(10.5);
    ASSERT_TRUE(runMainLoopUntil([&] { return returned && delegate->count("failed") == 1; }));
    // Joins the caller thread before the test ends, since its lambda holds the request and the
    // flag by reference.
    caller->waitUntilFinished();
    EXPECT_EQ(request->error()->code(), WRRequestTimedOutErrorType);
    EXPECT_TRUE(allOnMainThread(*delegate));
}

// Six legs are each fetched once: five redirects are followed, and the sixth proposal (to "/leg6")
// is confirmed but fails with WRTooMuchRedirectionErrorType at a redirect count of 6. originalURL
// still names the first leg.
TEST_F(WRHTTPRequestRunning, five_redirects_are_followed_and_a_sixth_fails)
{
    // "/leg0" to "/leg5" each redirect to the next; the delegate confirms each proposal.
    for (int leg = 0; leg <= 5; ++leg)
        m_server.reply("/leg" + std::to_string(leg),
                       Reply::redirect("/leg" + std::to_string(leg + 1)));
    class ConfirmingDelegate : public RecordingDelegate {
    public:
        // Claiming WillRedirectToURL makes the request ask this delegate before each redirect
        // instead of following it on its own.
        bool respondsTo(Method method) const override
        {
            return method == Method::WillRedirectToURL || RecordingDelegate::respondsTo(method);
        }
        // Confirms each proposal by passing the same URL back through redirectToURL; the atomic
        // counter is read from the test with load().
        void requestWillRedirectToURL(WRHTTPRequest& request, const ns::URL& newURL) override
        {
            ++proposals;
            request.redirectToURL(newURL);
        }
        std::atomic<int> proposals{0};
    };
    auto delegate = std::make_shared<ConfirmingDelegate>();
    auto request = make("/leg0", delegate);
    request->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("failed") == 1; }));
    EXPECT_EQ(request->error()->code(), WRTooMuchRedirectionErrorType);
    EXPECT_EQ(request->redirectCount(), 6);
    EXPECT_EQ(delegate->proposals.load(), 6);
    for (int leg = 0; leg <= 5; ++leg)
        EXPECT_EQ(m_server.requests("/leg" + std::to_string(leg)).size(), 1u) << leg;
    EXPECT_TRUE(m_server.requests("/leg6").empty());
    EXPECT_EQ(request->originalURL(), wrtest::urlOf(m_server, "/leg0"));
    EXPECT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
}

// Each request set to continue in the background takes one background task when it starts. Ending
// a request returns its task, and expiring the remaining tasks cancels the request that still
// holds one and leaves its task handle invalid.
TEST_F(WRHTTPRequestRunning, background_time_keeps_a_request_until_the_system_ends_it)
{
    const auto& application = ui::Application::sharedApplication();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto expiring = make("/silent", delegate);
    expiring->setShouldContinueWhenAppEntersBackground(true);
    auto finishing = make("/silent", delegate);
    finishing->setShouldContinueWhenAppEntersBackground(true);
    expiring->startAsynchronous();
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/silent", 1));
    finishing->startAsynchronous();
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/silent", 2));
    EXPECT_EQ(application->backgroundTasks().size(), 2u);

    // A request that ends gives its background time back.
    wrtest::cancelAndFinish(finishing);
    ASSERT_TRUE(runMainLoopUntil([&] { return application->backgroundTasks().size() == 1; }));
    EXPECT_EQ(application->backgroundTasks().front(), expiring->backgroundTask());

    // When the system ends the time, the request is cancelled.
    application->expireBackgroundTasks();
    ASSERT_TRUE(runMainLoopUntil([&] { return expiring->isFinished(); }));
    EXPECT_EQ(expiring->error()->code(), WRRequestCancelledErrorType);
    EXPECT_TRUE(application->backgroundTasks().empty());
    EXPECT_EQ(expiring->backgroundTask(), ui::Application::kBackgroundTaskInvalid);
}
