#pragma once

// WRNetworkQueue runs a group of requests (at most 4 at a time) and reports on the group as a
// whole: it forwards each request's notices to one delegate through slots the caller chooses,
// counts the requests still to come back and says when the last one has, sums upload and
// download sizes and progress for one pair of progress listeners, cancels the rest when one
// fails (unless told otherwise) and passes its requests' authentication questions on to its
// delegate. It starts suspended: the caller adds requests, then calls go().
//
// Its notices come from its requests on the main thread; its counters are touched there and by
// the caller adding requests (from the main thread too).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Libs/WRHTTPRequest/WRHTTPRequestDelegate.h"
#include "Libs/WRHTTPRequest/WRProgressDelegate.h"
#include "Libs/WRHTTPRequest/WRRequestSelector.h"
#include "foundation/OperationQueue.h"
#include "foundation/Value.h"

namespace ns {
class Operation;
} // namespace ns

class WRNetworkQueue : public ns::OperationQueue,
                       public WRHTTPRequestDelegate,
                       public WRProgressDelegate {
public:
    using RequestSelector = WRRequestSelector<>;
    using HeadersSelector = WRRequestSelector<const ns::Dictionary&>;
    using RedirectSelector = WRRequestSelector<const ns::URL&>;
    /// The slot told when the last request has come back.
    using QueueSelector = std::function<void(WRHTTPRequestDelegate& delegate, WRNetworkQueue&)>;

    /// The delegate's own methods, as slots.
    static RequestSelector startedSelector();
    static HeadersSelector responseHeadersSelector();
    static RedirectSelector redirectSelector();
    static RequestSelector finishedSelector();
    static RequestSelector failedSelector();

    /// A new queue: suspended, at most 4 requests at a time.
    static std::shared_ptr<WRNetworkQueue> queue();
    WRNetworkQueue();
    /// Detaches every request still in it.
    ~WRNetworkQueue() override;

    /// Starts the queue.
    void go();
    /// Cancels everything, forgets the delegate, the progress listeners and every slot but the
    /// redirect slot, and suspends the queue.
    void reset();
    /// Sets the four byte counters to 0, then cancels every request.
    void cancelAllOperations() override;
    /// Adds a request (anything else raises "AttemptToAddInvalidRequest"): counts it and its
    /// sizes; with accurate progress, a GET added while the queue is suspended is preceded by a
    /// HEAD request that learns its length.
    void addOperation(const std::shared_ptr<ns::Operation>& operation) override;
    /// Adds a HEAD request made for another (not counted): it runs before everything else.
    void addHEADOperation(const std::shared_ptr<ns::Operation>& operation);

    /// A new suspended queue with this one's delegate, slots, listeners, flags and a copy of
    /// its user info; no requests and no counters.
    std::shared_ptr<WRNetworkQueue> copy() const;

    // The requests' notices.
    bool respondsTo(Method method) const override;
    void requestStarted(WRHTTPRequest& request) override;
    void requestDidReceiveResponseHeaders(WRHTTPRequest& request,
                                          const ns::Dictionary& responseHeaders) override;
    void requestWillRedirectToURL(WRHTTPRequest& request, const ns::URL& newURL) override;
    void requestFinished(WRHTTPRequest& request) override;
    void requestFailed(WRHTTPRequest& request) override;
    void authenticationNeededForRequest(WRHTTPRequest& request) override;
    void proxyAuthenticationNeededForRequest(WRHTTPRequest& request) override;

    // The requests' progress.
    void requestDidReceiveBytes(WRHTTPRequest& request, int64_t bytes) override;
    void requestDidSendBytes(WRHTTPRequest& request, int64_t bytes) override;
    void requestIncrementDownloadSizeBy(WRHTTPRequest& request, int64_t newLength) override;
    void requestIncrementUploadSizeBy(WRHTTPRequest& request, int64_t newLength) override;

    std::shared_ptr<WRHTTPRequestDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<WRHTTPRequestDelegate>& delegate)
    {
        m_delegate = delegate;
    }
    RequestSelector requestDidStartSelector() const { return m_requestDidStartSelector; }
    void setRequestDidStartSelector(RequestSelector selector)
    {
        m_requestDidStartSelector = std::move(selector);
    }
    HeadersSelector requestDidReceiveResponseHeadersSelector() const
    {
        return m_requestDidReceiveResponseHeadersSelector;
    }
    void setRequestDidReceiveResponseHeadersSelector(HeadersSelector selector)
    {
        m_requestDidReceiveResponseHeadersSelector = std::move(selector);
    }
    RedirectSelector requestWillRedirectSelector() const { return m_requestWillRedirectSelector; }
    void setRequestWillRedirectSelector(RedirectSelector selector)
    {
        m_requestWillRedirectSelector = std::move(selector);
    }
    RequestSelector requestDidFinishSelector() const { return m_requestDidFinishSelector; }
    void setRequestDidFinishSelector(RequestSelector selector)
    {
        m_requestDidFinishSelector = std::move(selector);
    }
    RequestSelector requestDidFailSelector() const { return m_requestDidFailSelector; }
    void setRequestDidFailSelector(RequestSelector selector)
    {
        m_requestDidFailSelector = std::move(selector);
    }
    QueueSelector queueDidFinishSelector() const { return m_queueDidFinishSelector; }
    void setQueueDidFinishSelector(QueueSelector selector)
    {
        m_queueDidFinishSelector = std::move(selector);
    }

    std::shared_ptr<WRProgressDelegate> uploadProgressDelegate() const
    {
        return m_uploadProgressDelegate.lock();
    }
    /// Takes the listener and shows it 0.
    void setUploadProgressDelegate(const std::shared_ptr<WRProgressDelegate>& delegate);
    std::shared_ptr<WRProgressDelegate> downloadProgressDelegate() const
    {
        return m_downloadProgressDelegate.lock();
    }
    void setDownloadProgressDelegate(const std::shared_ptr<WRProgressDelegate>& delegate);

    uint64_t bytesUploadedSoFar() const { return m_bytesUploadedSoFar; }
    uint64_t totalBytesToUpload() const { return m_totalBytesToUpload; }
    uint64_t bytesDownloadedSoFar() const { return m_bytesDownloadedSoFar; }
    uint64_t totalBytesToDownload() const { return m_totalBytesToDownload; }
    bool shouldCancelAllRequestsOnFailure() const { return m_shouldCancelAllRequestsOnFailure; }
    void setShouldCancelAllRequestsOnFailure(bool value)
    {
        m_shouldCancelAllRequestsOnFailure = value;
    }
    /// Requests added and not yet come back.
    int requestsCount() const { return m_requestsCount; }
    bool showAccurateProgress() const { return m_showAccurateProgress; }
    void setShowAccurateProgress(bool value) { m_showAccurateProgress = value; }
    std::optional<ns::Dictionary> userInfo() const { return m_userInfo; }
    void setUserInfo(std::optional<ns::Dictionary> info) { m_userInfo = std::move(info); }

    std::string className() const override { return "WRNetworkQueue"; }

private:
    std::shared_ptr<WRNetworkQueue> self();
    /// Shows 0 on a listener (on the main thread).
    static void resetProgressDelegate(const std::weak_ptr<WRProgressDelegate>& listener);
    /// Shows `progress` of `total` on a listener.
    static void updateProgressIndicator(const std::weak_ptr<WRProgressDelegate>& listener,
                                        uint64_t progress, uint64_t total);
    static void addSigned(uint64_t& counter, int64_t amount);

    std::weak_ptr<WRHTTPRequestDelegate> m_delegate;
    RequestSelector m_requestDidStartSelector;
    HeadersSelector m_requestDidReceiveResponseHeadersSelector;
    RedirectSelector m_requestWillRedirectSelector;
    RequestSelector m_requestDidFinishSelector;
    RequestSelector m_requestDidFailSelector;
    QueueSelector m_queueDidFinishSelector;
    std::weak_ptr<WRProgressDelegate> m_uploadProgressDelegate;
    uint64_t m_bytesUploadedSoFar = 0;
    uint64_t m_totalBytesToUpload = 0;
    std::weak_ptr<WRProgressDelegate> m_downloadProgressDelegate;
    uint64_t m_bytesDownloadedSoFar = 0;
    uint64_t m_totalBytesToDownload = 0;
    bool m_shouldCancelAllRequestsOnFailure = true;
    int m_requestsCount = 0;
    bool m_showAccurateProgress = false;
    std::optional<ns::Dictionary> m_userInfo;
};
