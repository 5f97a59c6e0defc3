#pragma once

// NKHTTPClient turns a base URL, a path and parameters into a request, picks the request
// operation class that will run it (the classes registered with the client, else
// NKHTTPRequestOperation), and queues the operation on its own operation queue. It keeps the
// default headers of every request ("Accept-Language", "User-Agent", authorization), watches the
// reachability of the base URL's host, and offers batches and cancelling by method and path.
//
// A client is made and used on one thread (the main thread in the app); replies reach the
// caller's callbacks on the main queue unless an operation says otherwise. Each queued request
// runs to its end even when the client that queued it is gone.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "Libs/NetKit/NKStringEncoding.h"
#include "foundation/Coding.h"
#include "foundation/HTTPHeaderFields.h"
#include "foundation/Object.h"
#include "foundation/URL.h"
#include "foundation/URLRequest.h"
#include "foundation/Value.h"

namespace ns {
class OperationQueue;
}
namespace sc {
class NetworkReachability;
}
class NKMultipartFormData;
class NKOperationClass;

/// Posted on the main thread, without an object, whenever the reachability of a client's host
/// changes; the user info holds the new status under
/// kNetKitReachabilityNotificationStatusItem.
inline constexpr const char* NKReachabilityChangeNotification =
    "com.netkit.networking.reachability.change";
inline constexpr const char* kNetKitReachabilityNotificationStatusItem =
    "NetKitReachabilityNotificationStatusItem";

enum class NKNetworkReachabilityStatus : int32_t {
    Unknown = -1,
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2,
};

enum class NKHTTPClientParameterEncoding : int32_t {
    FormURLParameterEncoding = 0,
    JSONParameterEncoding = 1,
    PropertyListParameterEncoding = 2,
};

class NKHTTPClient : public ns::Object,
                     public ns::Coding,
                     public std::enable_shared_from_this<NKHTTPClient> {
public:
    using SuccessBlock = NKHTTPRequestOperation::SuccessBlock;
    using FailureBlock = NKHTTPRequestOperation::FailureBlock;
    using ReachabilityStatusBlock = std::function<void(NKNetworkReachabilityStatus status)>;
    using Operations = std::vector<std::shared_ptr<NKHTTPRequestOperation>>;
    using BatchProgressBlock =
        std::function<void(size_t numberOfFinishedOperations, size_t totalNumberOfOperations)>;
    using BatchCompletionBlock = std::function<void(const Operations& operations)>;

    /// A new client of class `Client` (NKHTTPClient or a subclass made from a base URL) that
    /// watches its host's reachability from now on (clientWithBaseURL:, initWithBaseURL:).
    template <class Client = NKHTTPClient>
    static std::shared_ptr<Client> clientWithBaseURL(const ns::URL& baseURL)
    {
        auto client = std::make_shared<Client>(ConstructionKey{}, baseURL);
        std::static_pointer_cast<NKHTTPClient>(client)->m_makeSameClass =
            [](const std::optional<ns::URL>& url) {
                return url ? std::static_pointer_cast<NKHTTPClient>(clientWithBaseURL<Client>(*url))
                           : std::static_pointer_cast<NKHTTPClient>(std::make_shared<Client>());
            };
        client->startMonitoringNetworkReachability();
        return client;
    }

    /// Only clientWithBaseURL() makes one: a client with a base URL must watch its host's
    /// reachability from the start, which needs the client to be shared already.
    class ConstructionKey {
        ConstructionKey() = default;
        friend class NKHTTPClient;
    };

    /// A client on `baseURL`, whose path gets a trailing "/" when it has none. Made through
    /// clientWithBaseURL(), which also starts watching reachability.
    NKHTTPClient(ConstructionKey, const ns::URL& baseURL);
    /// A client without a base URL, for the unarchiver.
    NKHTTPClient();
    ~NKHTTPClient() override;

    const std::optional<ns::URL>& baseURL() const { return m_baseURL; }
    NKStringEncoding stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(NKStringEncoding encoding) { m_stringEncoding = encoding; }
    NKHTTPClientParameterEncoding parameterEncoding() const { return m_parameterEncoding; }
    void setParameterEncoding(NKHTTPClientParameterEncoding encoding)
    {
        m_parameterEncoding = encoding;
    }
    const std::shared_ptr<ns::OperationQueue>& operationQueue() const { return m_operationQueue; }

    // MARK: Operation classes

    /// Puts the class at the front of the list (true); false, list unchanged, unless it is
    /// NKHTTPRequestOperation or a subclass.
    bool registerHTTPOperationClass(const NKOperationClass& operationClass);
    void unregisterHTTPOperationClass(const NKOperationClass& operationClass);
    /// The registered class names, the latest registration first.
    const std::vector<std::string>& registeredHTTPOperationClassNames() const
    {
        return m_registeredHTTPOperationClassNames;
    }

    // MARK: Default headers

    const ns::HTTPHeaderFields& defaultHeaders() const { return m_defaultHeaders; }
    std::optional<std::string> defaultValueForHeader(std::string_view header) const;
    /// Sets a header of every new request; none removes it.
    void setDefaultHeader(std::string_view header, std::optional<std::string> value);
    /// "Authorization" = "Basic " and the Base64 of "username:password".
    void setAuthorizationHeaderWithUsername(const std::string& username,
                                            const std::string& password);
    /// "Authorization" = "Token token=\"<token>\"".
    void setAuthorizationHeaderWithToken(const std::string& token);
    void clearAuthorizationHeader();

    // MARK: Reachability

    NKNetworkReachabilityStatus networkReachabilityStatus() const
    {
        return m_networkReachabilityStatus.load();
    }
    /// Called on the main thread with each new status.
    void setReachabilityStatusChangeBlock(ReachabilityStatusBlock block);
    void startMonitoringNetworkReachability();
    void stopMonitoringNetworkReachability();

    // MARK: Requests and operations

    /// A request for `path` resolved against the base URL, with the default headers and the
    /// parameters in the query (GET, HEAD, DELETE) or the body (others).
    ns::MutableURLRequest requestWithMethod(const std::string& method,
                                            const std::optional<std::string>& path,
                                            const std::optional<ns::Dictionary>& parameters) const;
    /// A request for `path` (as requestWithMethod without parameters) whose body is a
    /// multipart form read as a stream: one form field for each flattened parameter (bytes as
    /// they are, the null object as no bytes, anything else as its text), then the parts
    /// `block` adds (when given).
    ns::MutableURLRequest multipartFormRequestWithMethod(
        const std::string& method, const std::optional<std::string>& path,
        const std::optional<ns::Dictionary>& parameters,
        const std::function<void(NKMultipartFormData& formData)>& block) const;
    /// An operation of the first registered class (oldest registration first) that takes the
    /// request, else an NKHTTPRequestOperation, with the callbacks attached; not queued.
    std::shared_ptr<NKHTTPRequestOperation>
    HTTPRequestOperationWithRequest(const ns::URLRequest& request, SuccessBlock success,
                                    FailureBlock failure) const;
    void enqueueHTTPRequestOperation(const std::shared_ptr<NKHTTPRequestOperation>& operation);
    /// Cancels the queued operations whose request URL is that of `path` (and whose method is
    /// `method`, when given).
    void cancelAllHTTPOperationsWithMethod(const std::optional<std::string>& method,
                                           const std::string& path);
    /// One operation per request, without callbacks of their own, queued as a batch.
    void
    enqueueBatchOfHTTPRequestOperationsWithRequests(const std::vector<ns::URLRequest>& requests,
                                                    BatchProgressBlock progressBlock,
                                                    BatchCompletionBlock completionBlock);
    /// Queues the operations; progress(finished, total) follows each one on its success queue,
    /// and completion(operations) runs on the main queue after all of them.
    void enqueueBatchOfHTTPRequestOperations(const Operations& operations,
                                             BatchProgressBlock progressBlock,
                                             BatchCompletionBlock completionBlock);

    void getPath(const std::string& path, const std::optional<ns::Dictionary>& parameters,
                 SuccessBlock success, FailureBlock failure);
    void postPath(const std::string& path, const std::optional<ns::Dictionary>& parameters,
                  SuccessBlock success, FailureBlock failure);
    void putPath(const std::string& path, const std::optional<ns::Dictionary>& parameters,
                 SuccessBlock success, FailureBlock failure);
    void deletePath(const std::string& path, const std::optional<ns::Dictionary>& parameters,
                    SuccessBlock success, FailureBlock failure);
    void patchPath(const std::string& path, const std::optional<ns::Dictionary>& parameters,
                   SuccessBlock success, FailureBlock failure);

    // MARK: Object, coding

    /// A new client of the same class on the same base URL, with the same encodings and
    /// reachability callback and its own copies of the class list and default headers.
    std::shared_ptr<NKHTTPClient> copy() const;
    std::string className() const override { return "NKHTTPClient"; }
    std::string description() const override;
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    /// Makes the client on the archived base URL (watching reachability), then takes the
    /// archived encodings, class names and headers.
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

private:
    enum class Notify : bool { No, Yes };

    void initWithBaseURL(std::optional<ns::URL> url);
    void reachabilityDidChange(NKNetworkReachabilityStatus status, Notify notify);
    void enqueueRequest(const std::string& method, const std::string& path,
                        const std::optional<ns::Dictionary>& parameters, SuccessBlock success,
                        FailureBlock failure);

    std::optional<ns::URL> m_baseURL;
    std::vector<std::string> m_registeredHTTPOperationClassNames;
    ns::HTTPHeaderFields m_defaultHeaders;
    std::shared_ptr<ns::OperationQueue> m_operationQueue;
    std::shared_ptr<sc::NetworkReachability> m_networkReachability;
    std::atomic<NKNetworkReachabilityStatus> m_networkReachabilityStatus{
        NKNetworkReachabilityStatus::Unknown};
    // The status block is called on the main thread and may be set on another.
    mutable std::mutex m_statusBlockMutex;
    ReachabilityStatusBlock m_networkReachabilityStatusBlock;
    NKStringEncoding m_stringEncoding = NKStringEncoding::UTF8;
    NKHTTPClientParameterEncoding m_parameterEncoding =
        NKHTTPClientParameterEncoding::FormURLParameterEncoding;
    // Makes a client of this one's class, for copy().
    std::function<std::shared_ptr<NKHTTPClient>(const std::optional<ns::URL>& url)> m_makeSameClass;
};
