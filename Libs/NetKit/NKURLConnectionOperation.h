#pragma once

// NKURLConnectionOperation runs one URL request as a queueable, cancellable operation: it owns
// the platform URL connection, drives it from the library's one network thread, collects the
// reply in an output stream and announces its start and finish on the default notification
// centre. It is the base of NKHTTPRequestOperation and so of every operation the HTTP client
// queues.
//
// Threads: the caller makes and queues it; a worker of the operation queue calls start(); every
// connection message arrives on the network thread; progress callbacks run on the main queue and
// the completion block on a background thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Coding.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Operation.h"
#include "foundation/RunLoop.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"

namespace ns {
class InputStream;
class OutputStream;
class Thread;
class URLProtectionSpace;
class URLAuthenticationChallenge;
class URLResponse;
} // namespace ns

class NKOperationClass;

/// Posted (object: the operation, no user info) when an operation starts executing.
inline constexpr const char* NKOperationStartNotification = "com.netkit.networking.operation.start";
/// Posted when an operation finishes, or when an executing operation is paused.
inline constexpr const char* NKOperationFinishNotification =
    "com.netkit.networking.operation.finish";

/// The operation's states, with the values the operation reports and archives.
enum class NKOperationState : int16_t {
    Paused = -1,
    Ready = 1,
    Executing = 2,
    Finished = 3,
};

class NKURLConnectionOperation : public ns::Operation,
                                 public ns::URLConnectionDelegate,
                                 public ns::Coding {
public:
    using UploadProgressBlock = std::function<void(int64_t bytesWritten, int64_t totalBytesWritten,
                                                   int64_t totalBytesExpectedToWrite)>;
    using DownloadProgressBlock = std::function<void(int64_t bytesRead, int64_t totalBytesRead,
                                                     int64_t totalBytesExpectedToRead)>;
    using AuthenticationAgainstProtectionSpaceBlock =
        std::function<bool(const std::shared_ptr<ns::URLConnection>& connection,
                           const ns::URLProtectionSpace& protectionSpace)>;
    using AuthenticationChallengeBlock =
        std::function<void(const std::shared_ptr<ns::URLConnection>& connection,
                           const std::shared_ptr<ns::URLAuthenticationChallenge>& challenge)>;
    /// Answers the response to keep in a response cache (none: keep nothing).
    using CacheResponseBlock = std::function<std::shared_ptr<const ns::URLResponse>(
        const std::shared_ptr<ns::URLConnection>& connection,
        const std::shared_ptr<const ns::URLResponse>& cachedResponse)>;
    /// Answers the request to follow a redirect with (none: take the redirect reply itself).
    using RedirectResponseBlock = std::function<std::optional<ns::URLRequest>(
        const std::shared_ptr<ns::URLConnection>& connection, const ns::URLRequest& request,
        const std::shared_ptr<const ns::URLResponse>& redirectResponse)>;

    /// A ready operation for `request` (initWithRequest:).
    explicit NKURLConnectionOperation(const ns::URLRequest& request);
    /// An empty operation for the unarchiver, which gives it its request (initWithCoder:).
    NKURLConnectionOperation();
    ~NKURLConnectionOperation() override;

    /// This class.
    static const NKOperationClass& classObject();
    /// The class of this operation; every subclass answers its own.
    virtual const NKOperationClass& objectClass() const { return classObject(); }

    /// The one network thread of the library, made on first use and never ended: every
    /// connection of every operation runs its messages there.
    static std::shared_ptr<ns::Thread> networkRequestThread();

    // MARK: Operation

    void start() override;
    void cancel() override;
    /// Ready when the state is ready and every dependency has finished (or it is cancelled).
    bool isReady() const override;
    bool isExecuting() const override;
    bool isFinished() const override;
    bool isConcurrent() const override { return true; }
    /// Sets the block the platform runs once, on a background thread, after the operation
    /// finished; it is released after it ran.
    void setCompletionBlock(std::function<void()> block) override;

    /// Stops an executing or ready operation so that resume() can take it up again.
    virtual void pause();
    void resume();
    bool isPaused() const;

    NKOperationState state() const { return m_state.load(std::memory_order_acquire); }

    // MARK: Request and reply

    ns::URLRequest request() const;
    /// The reply head, once it arrived.
    std::shared_ptr<const ns::URLResponse> response() const;
    /// The connection's failure (the cancellation error for a cancelled load), or none.
    virtual std::optional<ns::Error> error() const;
    /// The reply body, once the load ended well and the output stream was in memory.
    std::optional<ns::Data> responseData() const;
    /// The reply body as text, in the encoding the response names (UTF-8 when it names none);
    /// none without a body or when the bytes are not valid in that encoding. Made once.
    std::optional<std::string> responseString() const;
    int64_t totalBytesRead() const;

    /// The request's body stream.
    std::shared_ptr<ns::InputStream> inputStream() const;
    /// Replaces the request by a copy whose body is read from `stream`.
    void setInputStream(std::shared_ptr<ns::InputStream> stream);
    /// Where the reply bytes go (in memory unless set otherwise).
    std::shared_ptr<ns::OutputStream> outputStream() const;
    /// Keeps `stream` for the reply bytes; a different stream closes the old one.
    void setOutputStream(std::shared_ptr<ns::OutputStream> stream);

    /// The run-loop modes the connection and the output stream are scheduled in.
    ns::RunLoop::Modes runLoopModes() const;
    void setRunLoopModes(ns::RunLoop::Modes modes);

    // MARK: Callbacks

    void setUploadProgressBlock(UploadProgressBlock block);
    void setDownloadProgressBlock(DownloadProgressBlock block);
    void
    setAuthenticationAgainstProtectionSpaceBlock(AuthenticationAgainstProtectionSpaceBlock block);
    void setAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
    /// Kept for a platform response cache; this platform's URL loading caches no responses, so
    /// it is never asked.
    void setCacheResponseBlock(CacheResponseBlock block);
    void setRedirectResponseBlock(RedirectResponseBlock block);

    /// Begins a background task that keeps the operation going; when the system ends the
    /// allowance, `handler` runs and the operation is cancelled.
    void setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler);

    /// A new operation of the same class on the same request with the same six callbacks
    /// (copyWithZone:).
    std::shared_ptr<NKURLConnectionOperation> copy() const;

    // MARK: Object, coding

    std::string className() const override;
    std::string description() const override;
    /// Pauses the operation, then writes its request, state, flags, reply and counts.
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

    /// The state's name in observer announcements ("isReady", "isExecuting", ...).
    static const char* keyPathFromOperationState(NKOperationState state);

    // MARK: Connection messages (network thread)

    std::optional<ns::URLRequest> connectionWillSendRequest(
        const std::shared_ptr<ns::URLConnection>& connection, const ns::URLRequest& request,
        const std::shared_ptr<const ns::URLResponse>& redirectResponse) override;
    bool connectionCanAuthenticateAgainstProtectionSpace(
        const std::shared_ptr<ns::URLConnection>& connection,
        const ns::URLProtectionSpace& protectionSpace) override;
    void connectionDidReceiveAuthenticationChallenge(
        const std::shared_ptr<ns::URLConnection>& connection,
        const std::shared_ptr<ns::URLAuthenticationChallenge>& challenge) override;
    void connectionDidSendBodyData(const std::shared_ptr<ns::URLConnection>& connection,
                                   int64_t bytesWritten, int64_t totalBytesWritten,
                                   int64_t totalBytesExpectedToWrite) override;
    void
    connectionDidReceiveResponse(const std::shared_ptr<ns::URLConnection>& connection,
                                 const std::shared_ptr<const ns::URLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<ns::URLConnection>& connection,
                                  const ns::Data& data) override;
    void connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>& connection,
                                    const ns::Error& error) override;

protected:
    /// Guards the state, start, cancel, pause and the fields below; recursive because finishing
    /// and resuming change the state while holding it.
    std::recursive_mutex& lock() const { return m_lock; }

    /// Moves the state by the rules of the state table; a change it does not allow is ignored.
    void setState(NKOperationState state);
    void setRequest(const ns::URLRequest& request);
    void setResponse(std::shared_ptr<const ns::URLResponse> response);
    void setError(std::optional<ns::Error> error);
    /// Runs `task` on the network thread in the operation's run-loop modes, without waiting.
    void performOnNetworkThread(std::function<void()> task);
    /// Stops the connection without a message, on the network thread (for pause).
    void stopConnection();
    /// The operation itself, as shared.
    std::shared_ptr<NKURLConnectionOperation> sharedSelf();
    std::shared_ptr<const NKURLConnectionOperation> sharedSelf() const;

private:
    void operationDidStart();
    void finish();
    void cancelConnection();
    /// Writes a received chunk to the output stream, all of it, or fails the operation.
    bool writeToOutputStream(const std::shared_ptr<ns::OutputStream>& stream,
                             const std::shared_ptr<ns::URLConnection>& connection,
                             const ns::Data& data);

    mutable std::recursive_mutex m_lock;
    std::atomic<NKOperationState> m_state{static_cast<NKOperationState>(0)};

    // Network thread only: from start until the load ends.
    std::shared_ptr<ns::URLConnection> m_connection;

    // Under m_lock.
    ns::URLRequest m_request;
    std::shared_ptr<const ns::URLResponse> m_response;
    std::optional<ns::Error> m_error;
    std::optional<ns::Data> m_responseData;
    mutable std::optional<std::string> m_responseString;
    mutable bool m_responseStringMade = false;
    int64_t m_totalBytesRead = 0;
    uint64_t m_backgroundTaskIdentifier = 0;
    ns::RunLoop::Modes m_runLoopModes{ns::kRunLoopCommonModes};
    std::shared_ptr<ns::OutputStream> m_outputStream;

    UploadProgressBlock m_uploadProgress;
    DownloadProgressBlock m_downloadProgress;
    AuthenticationAgainstProtectionSpaceBlock m_authenticationAgainstProtectionSpace;
    AuthenticationChallengeBlock m_authenticationChallenge;
    CacheResponseBlock m_cacheResponse;
    RedirectResponseBlock m_redirectResponse;
};
