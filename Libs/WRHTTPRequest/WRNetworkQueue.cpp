/*
 * Runs only WRHTTPRequests, at most four at a time, and stays suspended until go() is called. It
 * adds up its requests' sizes and byte counts into upload and download totals, and hands the done
 * fraction to the progress delegates on the main thread. Each request gets the queue as its
 * receiver of notices. The queue passes these on to its delegate through the selectors it holds,
 * and counts the requests still outstanding so it can signal the whole queue's end. While accurate
 * progress is on and the queue has not started, each GET is made to wait for a HEAD request that
 * runs ahead of it.
 */
#include "Libs/WRHTTPRequest/WRNetworkQueue.h"

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "foundation/Perform.h"
#include "foundation/Thread.h"

namespace {

constexpr int kMaxConcurrentRequests = 4;
// HEAD requests that measure the others go first: above the platform's very-high priority.
constexpr int kHEADRequestPriority = 10;

// On the main thread the task runs at once, before returning. Elsewhere it is posted and the
// caller does not wait.
void onMainThread(std::function<void()> task)
{
    if (ns::Thread::isMainThread())
        task();
    else
        ns::performOnMainThread(std::move(task), ns::WaitUntilDone::No);
}

} // namespace

WRNetworkQueue::RequestSelector WRNetworkQueue::startedSelector()
{
    // Each factory pairs the method it stands for with a call of that method on the delegate.
    return {Method::RequestStarted, [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request) {
                delegate.requestStarted(request);
            }};
}

WRNetworkQueue::HeadersSelector WRNetworkQueue::responseHeadersSelector()
{
    return {
        Method::DidReceiveResponseHeaders,
        [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request, const ns::Dictionary& headers) {
            delegate.requestDidReceiveResponseHeaders(request, headers);
        }};
}

WRNetworkQueue::RedirectSelector WRNetworkQueue::redirectSelector()
{
    return {Method::WillRedirectToURL,
            [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request, const ns::URL& newURL) {
                delegate.requestWillRedirectToURL(request, newURL);
            }};
}

WRNetworkQueue::RequestSelector WRNetworkQueue::finishedSelector()
{
    return {Method::RequestFinished, [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request) {
                delegate.requestFinished(request);
            }};
}

WRNetworkQueue::RequestSelector WRNetworkQueue::failedSelector()
{
    return {Method::RequestFailed, [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request) {
                delegate.requestFailed(request);
            }};
}

std::shared_ptr<WRNetworkQueue> WRNetworkQueue::queue()
{
    return std::make_shared<WRNetworkQueue>();
}

WRNetworkQueue::WRNetworkQueue()
{
    setMaxConcurrentOperationCount(kMaxConcurrentRequests);
    // Requests added before go() wait. This is also the only time GET requests get a HEAD request
    // put ahead of them.
    setSuspended(true);
}

WRNetworkQueue::~WRNetworkQueue()
{
    for (const auto& operation : operations()) {
        // Requests that outlive the queue stop reporting to it.
        if (auto request = std::dynamic_pointer_cast<WRHTTPRequest>(operation))
            request->setQueue(nullptr);
    }
}

std::shared_ptr<WRNetworkQueue> WRNetworkQueue::self()
{
    // Works only while the queue is owned by a shared_ptr, as queue() makes it. addOperation and
    // the finish and fail notices rely on it.
    return std::static_pointer_cast<WRNetworkQueue>(shared_from_this());
}

void WRNetworkQueue::go()
{
    setSuspended(false);
}

void WRNetworkQueue::reset()
{
    // This also zeroes the byte totals.
    cancelAllOperations();
    m_delegate.reset();
    m_uploadProgressDelegate.reset();
    m_downloadProgressDelegate.reset();
    m_requestDidStartSelector = {};
    m_requestDidReceiveResponseHeadersSelector = {};
    m_requestDidFailSelector = {};
    m_requestDidFinishSelector = {};
    m_queueDidFinishSelector = nullptr;
    // Back to the state of a new queue: nothing runs until go().
    setSuspended(true);
}

void WRNetworkQueue::cancelAllOperations()
{
    // Totals are cleared before the cancel, so progress starts over for requests added afterwards.
    m_bytesUploadedSoFar = 0;
    m_totalBytesToUpload = 0;
    m_bytesDownloadedSoFar = 0;
    m_totalBytesToDownload = 0;
    ns::OperationQueue::cancelAllOperations();
}

void WRNetworkQueue::addOperation(const std::shared_ptr<ns::Operation>& operation)
{
    auto request = std::dynamic_pointer_cast<WRHTTPRequest>(operation);
    if (!request)
        throw ns::Exception("AttemptToAddInvalidRequest",
                            "Attempted to add an object that was not an WRHTTPRequest to an "
                            "WRNetworkQueue");
    // Only requests passed through here are counted. The HEAD requests added below are not.
    ++m_requestsCount;
    if (m_showAccurateProgress) {
        // Building the body now tells its length (and may make the request a POST).
        request->buildPostBody();
        // The HEAD request learns the size before the GET runs, because the GET depends on it.
        if (request->requestMethod() == "GET" && isSuspended()) {
            auto head = request->HEADRequest();
            addHEADOperation(head);
            request->addDependency(head);
            if (request->shouldResetDownloadProgress()) {
                resetProgressDelegate(m_downloadProgressDelegate);
                request->setShouldResetDownloadProgress(false);
            }
        }
        request->buildPostBody();
        // The upload total grows by the body length built just above.
        m_totalBytesToUpload += request->postLength();
    } else {
        // Without accurate progress, each request counts as one unit in both totals.
        m_totalBytesToDownload += 1;
        m_totalBytesToUpload += 1;
    }
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(m_uploadProgressDelegate);
        request->setShouldResetUploadProgress(false);
    }
    // The request follows the queue's setting, whatever it had before.
    request->setShowAccurateProgress(m_showAccurateProgress);
    request->setQueue(self());
    ns::OperationQueue::addOperation(request);
}

void WRNetworkQueue::addHEADOperation(const std::shared_ptr<ns::Operation>& operation)
{
    auto request = std::dynamic_pointer_cast<WRHTTPRequest>(operation);
    // Anything else is ignored quietly, unlike in addOperation.
    if (!request)
        return;
    request->setRequestMethod("HEAD");
    // Priority 10 puts it ahead of every request at the platform's priorities.
    request->setQueuePriority(kHEADRequestPriority);
    request->setShowAccurateProgress(true);
    request->setQueue(self());
    ns::OperationQueue::addOperation(request);
}

std::shared_ptr<WRNetworkQueue> WRNetworkQueue::copy() const
{
    // The copy has the same delegates, selectors and flags. It starts suspended, with no requests
    // and zero totals.
    auto made = queue();
    made->m_delegate = m_delegate;
    made->m_requestDidStartSelector = m_requestDidStartSelector;
    made->m_requestWillRedirectSelector = m_requestWillRedirectSelector;
    made->m_requestDidReceiveResponseHeadersSelector = m_requestDidReceiveResponseHeadersSelector;
    made->m_requestDidFinishSelector = m_requestDidFinishSelector;
    made->m_requestDidFailSelector = m_requestDidFailSelector;
    made->m_queueDidFinishSelector = m_queueDidFinishSelector;
    made->m_uploadProgressDelegate = m_uploadProgressDelegate;
    made->m_downloadProgressDelegate = m_downloadProgressDelegate;
    made->m_shouldCancelAllRequestsOnFailure = m_shouldCancelAllRequestsOnFailure;
    made->m_showAccurateProgress = m_showAccurateProgress;
    // The user info is copied rather than shared.
    if (m_userInfo)
        made->m_userInfo = m_userInfo->copy();
    return made;
}

// MARK: Notices

bool WRNetworkQueue::respondsTo(Method method) const
{
    auto target = m_delegate.lock();
    switch (method) {
    case Method::AuthenticationNeeded:
    // The queue has no handling of its own for these, so it answers only if its delegate does.
    case Method::ProxyAuthenticationNeeded: return target && target->respondsTo(method);
    case Method::WillRedirectToURL:
        return target && m_requestWillRedirectSelector.isAnsweredBy(*target);
    case Method::RequestStarted:
    case Method::DidReceiveResponseHeaders:
    case Method::RequestFinished:
    // The queue always takes these, because finished and failed keep its request count, even when
    // no delegate is set.
    case Method::RequestFailed: return true;
    default: return false;
    }
}

void WRNetworkQueue::requestStarted(WRHTTPRequest& request)
{
    auto target = m_delegate.lock();
    if (target && m_requestDidStartSelector.isAnsweredBy(*target))
        m_requestDidStartSelector(*target, request);
}

void WRNetworkQueue::requestDidReceiveResponseHeaders(WRHTTPRequest& request,
                                                      const ns::Dictionary& responseHeaders)
{
    auto target = m_delegate.lock();
    if (target && m_requestDidReceiveResponseHeadersSelector.isAnsweredBy(*target))
        m_requestDidReceiveResponseHeadersSelector(*target, request, responseHeaders);
}

void WRNetworkQueue::requestWillRedirectToURL(WRHTTPRequest& request, const ns::URL& newURL)
{
    auto target = m_delegate.lock();
    if (target && m_requestWillRedirectSelector.isAnsweredBy(*target))
        m_requestWillRedirectSelector(*target, request, newURL);
}

void WRNetworkQueue::requestFinished(WRHTTPRequest& request)
{
    // The queue may be let go of by a slot it calls.
    auto keepAlive = self();
    --m_requestsCount;
    auto target = m_delegate.lock();
    if (target && m_requestDidFinishSelector.isAnsweredBy(*target))
        m_requestDidFinishSelector(*target, request);
    // The delegate is looked up again, because the call before may have let it go. With three
    // requests added, the third to end brings the count to 0 and sends the queue-finished notice.
    if (m_requestsCount == 0 && m_queueDidFinishSelector && (target = m_delegate.lock()))
        m_queueDidFinishSelector(*target, *this);
}

void WRNetworkQueue::requestFailed(WRHTTPRequest& request)
{
    auto keepAlive = self();
    --m_requestsCount;
    auto target = m_delegate.lock();
    if (target && m_requestDidFailSelector.isAnsweredBy(*target))
        m_requestDidFailSelector(*target, request);
    // The queue-finished notice comes first. Only after it are the remaining requests cancelled.
    if (m_requestsCount == 0 && m_queueDidFinishSelector && (target = m_delegate.lock()))
        m_queueDidFinishSelector(*target, *this);
    // With requests still outstanding, cancelling also zeroes every progress total.
    if (m_shouldCancelAllRequestsOnFailure && m_requestsCount > 0)
        cancelAllOperations();
}

void WRNetworkQueue::authenticationNeededForRequest(WRHTTPRequest& request)
{
    auto target = m_delegate.lock();
    if (target && target->respondsTo(Method::AuthenticationNeeded))
        target->authenticationNeededForRequest(request);
}

void WRNetworkQueue::proxyAuthenticationNeededForRequest(WRHTTPRequest& request)
{
    auto target = m_delegate.lock();
    if (target && target->respondsTo(Method::ProxyAuthenticationNeeded))
        target->proxyAuthenticationNeededForRequest(request);
}

// MARK: Progress

void WRNetworkQueue::addSigned(uint64_t& counter, int64_t amount)
{
    // Negative amounts lower the counter: 100 with -30 becomes 70.
    counter = static_cast<uint64_t>(static_cast<int64_t>(counter) + amount);
}

void WRNetworkQueue::requestDidReceiveBytes(WRHTTPRequest&, int64_t bytes)
{
    addSigned(m_bytesDownloadedSoFar, bytes);
    // Bytes are counted even with no indicator, so a delegate set later would start from the right
    // total.
    if (!m_downloadProgressDelegate.expired())
        updateProgressIndicator(m_downloadProgressDelegate, m_bytesDownloadedSoFar,
                                m_totalBytesToDownload);
}

void WRNetworkQueue::requestDidSendBytes(WRHTTPRequest&, int64_t bytes)
{
    addSigned(m_bytesUploadedSoFar, bytes);
    if (!m_uploadProgressDelegate.expired())
        updateProgressIndicator(m_uploadProgressDelegate, m_bytesUploadedSoFar,
                                m_totalBytesToUpload);
}

void WRNetworkQueue::requestIncrementDownloadSizeBy(WRHTTPRequest&, int64_t newLength)
{
    // Only the total changes here. The indicator shows the new fraction at the next byte notice.
    addSigned(m_totalBytesToDownload, newLength);
}

void WRNetworkQueue::requestIncrementUploadSizeBy(WRHTTPRequest&, int64_t newLength)
{
    addSigned(m_totalBytesToUpload, newLength);
}

void WRNetworkQueue::setUploadProgressDelegate(const std::shared_ptr<WRProgressDelegate>& delegate)
{
    m_uploadProgressDelegate = delegate;
    // A newly set indicator starts at 0, whatever the totals are.
    resetProgressDelegate(m_uploadProgressDelegate);
}

void WRNetworkQueue::setDownloadProgressDelegate(
    const std::shared_ptr<WRProgressDelegate>& delegate)
{
    m_downloadProgressDelegate = delegate;
    resetProgressDelegate(m_downloadProgressDelegate);
}

void WRNetworkQueue::resetProgressDelegate(const std::weak_ptr<WRProgressDelegate>& listener)
{
    // Only a weak reference is held, so an indicator freed before the task runs is skipped.
    onMainThread([listener] {
        if (auto target = listener.lock())
            target->setProgress(0.0f);
    });
}

void WRNetworkQueue::updateProgressIndicator(const std::weak_ptr<WRProgressDelegate>& listener,
                                             uint64_t progress, uint64_t total)
{
    // Nothing counted yet (no total) shows as nothing done.
    float fraction =
        total == 0 ? 0.0f
                   : static_cast<float>(static_cast<double>(progress) / static_cast<double>(total));
    // The fraction is worked out on the calling thread: 512 bytes of 2048 gives 0.25.
    onMainThread([listener, fraction] {
        // This is the same lock requests hold while they give progress to an indicator, so two
        // values are never handed over at once.
        std::lock_guard progressGuard(wrhttp::sharedNetworkState().progressLock);
        if (auto target = listener.lock())
            target->setProgress(fraction);
    });
}
