#pragma once

// ns::URLConnection loads one URL request asynchronously and tells its delegate what happens,
// message by message, on the run loop it is scheduled on (by default the run loop of the thread
// that made it, in the default mode): redirects, authentication challenges, body bytes sent,
// the response head, the body in chunks as they arrive, then the end or the failure. The work
// itself runs on the process's one network thread (libcurl, see CurlEngine.h), which keeps
// connections open for reuse and verifies TLS certificates.
//
// A connection keeps itself alive while it loads. cancel() stops it: no delegate message starts
// after cancel() has returned. Failures are errors of kURLErrorDomain (URLError.h).
//
// Unless the request turns cookie handling off, the stored cookies for each URL go along and
// the cookies of every response are stored (HTTPCookieStorage). GET requests are answered from
// the shared URL cache as their cache policy says, and their "200" answers are kept there
// (URLCache). sendSynchronousRequest() loads on any thread, the main one included, and returns
// when the load has ended.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/URLRequest.h"

namespace ns {

class CachedURLResponse;
class OperationQueue;
class RunLoop;
class Thread;
class URLAuthenticationChallenge;
class URLConnection;
class URLProtectionSpace;
class URLResponse;

/// The messages of a URL connection; every one is optional.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    /// A redirect is about to be followed: the request to send instead (the offered one by
    /// default), or none to take the redirect response itself as the answer.
    virtual std::optional<URLRequest>
    connectionWillSendRequest(const std::shared_ptr<URLConnection>& connection,
                              const URLRequest& request,
                              const std::shared_ptr<const URLResponse>& redirectResponse)
    {
        (void)connection;
        (void)redirectResponse;
        return request;
    }
    /// Whether the delegate answers challenges of this space itself. When it does not, the
    /// connection answers the first challenge with the URL's user and password, else with the
    /// shared credential storage's credential for the URL's user or the space's default one,
    /// and goes on without a credential after a failure.
    virtual bool connectionCanAuthenticateAgainstProtectionSpace(
        const std::shared_ptr<URLConnection>& connection, const URLProtectionSpace& protectionSpace)
    {
        (void)connection;
        (void)protectionSpace;
        return false;
    }
    /// A challenge the delegate said it answers; answer it through its sender (now or later).
    /// The default goes on without a credential.
    virtual void connectionDidReceiveAuthenticationChallenge(
        const std::shared_ptr<URLConnection>& connection,
        const std::shared_ptr<URLAuthenticationChallenge>& challenge);
    /// Body bytes sent: this step, the total so far, the total to send (-1 when unknown).
    virtual void connectionDidSendBodyData(const std::shared_ptr<URLConnection>& connection,
                                           int64_t bytesWritten, int64_t totalBytesWritten,
                                           int64_t totalBytesExpectedToWrite)
    {
        (void)connection;
        (void)bytesWritten;
        (void)totalBytesWritten;
        (void)totalBytesExpectedToWrite;
    }
    /// The response head (an HTTPURLResponse for HTTP, a URLResponse for a file).
    virtual void connectionDidReceiveResponse(const std::shared_ptr<URLConnection>& connection,
                                              const std::shared_ptr<const URLResponse>& response)
    {
        (void)connection;
        (void)response;
    }
    /// The next piece of the body.
    virtual void connectionDidReceiveData(const std::shared_ptr<URLConnection>& connection,
                                          const Data& data)
    {
        (void)connection;
        (void)data;
    }
    /// The answer is about to be kept in the shared URL cache: what to keep (the offered one by
    /// default), or none to keep nothing. Comes before connectionDidFinishLoading().
    virtual std::shared_ptr<const CachedURLResponse>
    connectionWillCacheResponse(const std::shared_ptr<URLConnection>& connection,
                                const std::shared_ptr<const CachedURLResponse>& cachedResponse)
    {
        (void)connection;
        return cachedResponse;
    }
    /// The load ended well; nothing follows.
    virtual void connectionDidFinishLoading(const std::shared_ptr<URLConnection>& connection)
    {
        (void)connection;
    }
    /// The load failed; nothing follows.
    virtual void connectionDidFailWithError(const std::shared_ptr<URLConnection>& connection,
                                            const Error& error)
    {
        (void)connection;
        (void)error;
    }
};

enum class StartImmediately : bool { No, Yes };

class URLConnection : public Object, public std::enable_shared_from_this<URLConnection> {
    struct Key {};

public:
    using CompletionHandler =
        std::function<void(std::shared_ptr<const URLResponse> response, std::optional<Data> data,
                           std::optional<Error> error)>;

    /// A connection for `request` telling `delegate`; started at once unless told otherwise
    /// (initWithRequest:delegate:startImmediately:). It is scheduled on the calling thread's
    /// run loop in the default mode until scheduleInRunLoop() says otherwise.
    static std::shared_ptr<URLConnection> make(const URLRequest& request,
                                               std::weak_ptr<URLConnectionDelegate> delegate,
                                               StartImmediately start = StartImmediately::Yes);
    /// Loads `request` and runs `handler` (response, body, error) as an operation of `queue`
    /// (sendAsynchronousRequest:queue:completionHandler:). The body is given even for error
    /// statuses; a failed load gives the error and no body.
    static void sendAsynchronousRequest(const URLRequest& request,
                                        const std::shared_ptr<OperationQueue>& queue,
                                        CompletionHandler handler);

    /// Loads `request` and returns when the load has ended: the body (given even for error
    /// statuses), with the response and, for a failed load, the error through the pointers
    /// (sendSynchronousRequest:returningResponse:error:). Meanwhile the calling thread's run loop
    /// runs in a private mode, so nothing else scheduled on it (timers, posted tasks) runs until
    /// it returns. The request's time-out holds: a server that sends nothing for that long
    /// fails the load with kURLErrorTimedOut.
    static std::optional<Data> sendSynchronousRequest(const URLRequest& request,
                                                      std::shared_ptr<const URLResponse>* response,
                                                      std::optional<Error>* error);
    /// The run-loop mode sendSynchronousRequest() waits in.
    static constexpr const char* kSynchronousRunLoopMode = "ns.URLConnection.synchronous";

    /// The thread that drives every connection's transfer (made on first use, running its run
    /// loop until the process ends). A connection scheduled on its run loop is started and
    /// answered there without a hop to another thread.
    static std::shared_ptr<Thread> loadingThread();

    URLConnection(Key, const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate);
    ~URLConnection() override;

    /// A connection without a request yet, to be given one by initWithRequest() (the class
    /// runtime's alloc and init).
    static std::shared_ptr<URLConnection> alloc();
    /// Gives a connection from alloc() its request and delegate (scheduled on the calling
    /// thread's run loop, as make() does) and starts it unless told otherwise. A connection that
    /// has started keeps what it has.
    void initWithRequest(const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate,
                         StartImmediately start);

    /// Delegate messages go to `runLoop` in `mode`. The first call replaces the thread the
    /// connection was made on; later calls on the same loop add modes, on another loop move it.
    /// Call it before start().
    void scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode);
    /// Starts the load; later calls do nothing.
    void start();
    /// Stops the load; no delegate message starts after this returns (from any thread).
    void cancel();

    /// The request as made.
    const URLRequest& originalRequest() const { return m_originalRequest; }
    /// The request being loaded (after redirects, the last one followed).
    URLRequest currentRequest() const;

    std::string className() const override { return "NSURLConnection"; }

private:
    friend class ConnectionTransfer;
    struct Delivery;

    URLRequest m_originalRequest;
    std::weak_ptr<URLConnectionDelegate> m_delegate;
    std::shared_ptr<Delivery> m_delivery;
};

} // namespace ns
