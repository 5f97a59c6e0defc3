#pragma once

// NKHTTPRequestOperation is the URL connection operation with the rules of HTTP on top: which
// status codes and content types count as success (kept per class), the error made when they do
// not, which requests a class runs, the caller's success and failure callbacks on callback
// queues (the main queue unless set), and resuming an interrupted download with a range request.
// Every request of the app runs as one; the typed operations (JSON, XML, property list, image)
// derive from it.
//
// A subclass defines its class object with NKOperationClass::define (superclass: this class's
// classObject(), its own content types and request rule), answers it from objectClass(), and
// replaces setCompletionBlockWithSuccess() and error() when it turns the bytes into a value.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Libs/NetKit/NKURLConnectionOperation.h"
#include "dispatch/Queue.h"
#include "foundation/Value.h"

namespace ns {
class HTTPURLResponse;
}

/// The domain of the errors the HTTP rules make.
inline constexpr const char* kNetKitErrorDomain = "NetKitErrorDomain";
/// User-info key of those errors: the request.
inline constexpr const char* kNetKitOperationFailingURLRequestErrorKey =
    "NetKitOperationFailingURLRequestErrorKey";
/// User-info key of those errors: the response.
inline constexpr const char* kNetKitOperationFailingURLResponseErrorKey =
    "NetKitOperationFailingURLResponseErrorKey";

class NKHTTPRequestOperation : public NKURLConnectionOperation {
public:
    /// Called with the operation and its reply as a value: the raw bytes (ns::Data, or absent
    /// when there were none) for this class, the decoded value for the typed subclasses.
    using SuccessBlock = std::function<void(
        const std::shared_ptr<NKHTTPRequestOperation>& operation, const ns::Value& responseObject)>;
    using FailureBlock = std::function<void(
        const std::shared_ptr<NKHTTPRequestOperation>& operation, const ns::Error& error)>;

    /// The codes of a bad server response and of content that cannot be decoded.
    static constexpr int kUnacceptableStatusCodeError = -1011;
    static constexpr int kUnacceptableContentTypeError = -1016;

    explicit NKHTTPRequestOperation(const ns::URLRequest& request);
    NKHTTPRequestOperation();

    static const NKOperationClass& classObject();
    const NKOperationClass& objectClass() const override { return classObject(); }

    // MARK: Per-class rules (of this class; a subclass's are on its class object)

    /// 200 to 299 unless codes were added.
    static std::set<int> acceptableStatusCodes();
    static void addAcceptableStatusCodes(const std::set<int>& codes);
    /// None (any type) unless types were added.
    static std::optional<std::set<std::string>> acceptableContentTypes();
    static void addAcceptableContentTypes(const std::set<std::string>& types);
    /// This class runs every request.
    static bool canProcessRequest(const ns::URLRequest& request);
    /// The rule a subclass inherits: its content types meet the request's "Accept" types.
    static bool canProcessRequest(const NKOperationClass& operationClass,
                                  const ns::URLRequest& request);

    // MARK: The reply

    std::shared_ptr<const ns::HTTPURLResponse> HTTPResponse() const;
    bool hasAcceptableStatusCode() const;
    bool hasAcceptableContentType() const;
    /// The HTTP rules' error (made once, after the response arrived) or the connection's.
    std::optional<ns::Error> error() const override;
    /// Expected length of the reply body (the complete length for a partial reply).
    int64_t totalContentLength() const;
    /// Where the body of a resumed reply starts.
    int64_t offsetContentLength() const;

    // MARK: Callbacks

    /// Calls success(operation, reply bytes) or failure(operation, error) once the operation
    /// finished, on the callback queues; a cancelled operation calls neither.
    virtual void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure);
    dispatch::QueuePtr successCallbackQueue() const;
    /// None: the main queue.
    void setSuccessCallbackQueue(dispatch::QueuePtr queue);
    dispatch::QueuePtr failureCallbackQueue() const;
    void setFailureCallbackQueue(dispatch::QueuePtr queue);

    /// Keeps what was received and asks for the rest ("Range") when resumed.
    void pause() override;

    void
    connectionDidReceiveResponse(const std::shared_ptr<ns::URLConnection>& connection,
                                 const std::shared_ptr<const ns::URLResponse>& response) override;

protected:
    /// Reads the reply into a value; none when it cannot be read (error() then says why).
    using ReplyReader = std::function<std::optional<ns::Value>(NKHTTPRequestOperation& operation)>;

    /// The queue a callback goes to: the one set, or the main queue.
    static dispatch::QueuePtr queueOrMain(const dispatch::QueuePtr& queue);
    /// Sends failure(operation, error) to the operation's failure queue, when there is a block.
    static void sendFailure(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                            const FailureBlock& failure, ns::Error error);
    /// Sends success(operation, value) to the operation's success queue, when there is a block.
    static void sendSuccess(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                            const SuccessBlock& success, ns::Value value);
    /// The completion block of a subclass that reads its reply on `processingQueue`: a failed
    /// operation goes to failure at once; otherwise the reply is read there and goes to success,
    /// or to failure when it cannot be read. A cancelled operation calls neither.
    void setReadingCompletionBlock(dispatch::QueuePtr processingQueue, ReplyReader read,
                                   SuccessBlock success, FailureBlock failure);
    /// The operation itself, as shared.
    std::shared_ptr<NKHTTPRequestOperation> sharedHTTPSelf();

private:
    /// Puts "Range" (and "If-Range") for the bytes received so far on the request.
    void requestRemainingBytes();

    mutable std::optional<ns::Error> m_HTTPError;
    int64_t m_totalContentLength = 0;
    int64_t m_offsetContentLength = 0;
    dispatch::QueuePtr m_successCallbackQueue;
    dispatch::QueuePtr m_failureCallbackQueue;
};
