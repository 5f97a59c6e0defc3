/*
 * Builds URL requests against an optional base URL, wraps them in request operations and runs them
 * on the client's own operation queue. requestWithMethod is the core: it resolves the path, copies
 * the default headers and puts the parameters into the query or into an encoded body. The
 * multipart builder, the path helpers and the cancelling code all start from it.
 * HTTPRequestOperationWithRequest picks the operation class from the registered names, and the
 * batch methods tie several operations to one completion through a dispatch group. Reachability
 * monitoring watches the base URL's host on the main run loop and reports changes through a
 * mutex-guarded block and a notification.
 */
#include "Libs/NetKit/NKHTTPClient.h"

#include <algorithm>

#include "Libs/Json/JsonWriter.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "Libs/NetKit/NKQueryStringPair.h"
#include "Libs/NetKit/NKStreamingMultipartFormData.h"
#include "dispatch/Group.h"
#include "dispatch/Queue.h"
#include "foundation/Base64.h"
#include "foundation/BlockOperation.h"
#include "foundation/Bundle.h"
#include "foundation/Format.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/OperationQueue.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/RunLoop.h"
#include "systemconfiguration/IPAddress.h"
#include "systemconfiguration/NetworkReachability.h"
#include "uikit/Device.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kAuthorizationHeader = "Authorization";
constexpr const char* kContentTypeHeader = "Content-Type";

// Archive keys.
constexpr const char* kBaseURLKey = "baseURL";
constexpr const char* kStringEncodingKey = "stringEncoding";
constexpr const char* kParameterEncodingKey = "parameterEncoding";
constexpr const char* kRegisteredClassNamesKey = "registeredHTTPOperationClassNames";
constexpr const char* kDefaultHeadersKey = "defaultHeaders";

// Reachable and needing no connection means WWAN or WiFi by the WWAN flag: flags holding only the
// reachable bit give ReachableViaWiFi, while reachable plus connection-required gives
// NotReachable.
NKNetworkReachabilityStatus statusFromFlags(sc::ReachabilityFlags flags)
{
    bool reachable = (flags & sc::kReachabilityReachable) != 0;
    bool needsConnection = (flags & sc::kReachabilityConnectionRequired) != 0;
    if (!reachable || needsConnection)
        return NKNetworkReachabilityStatus::NotReachable;
    return (flags & sc::kReachabilityIsWWAN) != 0 ? NKNetworkReachabilityStatus::ReachableViaWWAN
                                                  : NKNetworkReachabilityStatus::ReachableViaWiFi;
}

// Preferred languages are joined with ", " and "en-us;q=0.8" is always appended: for "fr" and "de"
// the header reads "fr, de, en-us;q=0.8".
std::string acceptLanguage()
{
    std::string languages;
    for (const auto& language : ns::Locale::preferredLanguages()) {
        if (!languages.empty())
            languages += ", ";
        languages += language;
    }
    return ns::format("%@, en-us;q=0.8", languages);
}

// The app name is the bundle's executable name, or its identifier when that key is missing; a
// screen scale of zero or less is written as 1.00, and a scale of 2 gives "Scale/2.00".
std::string userAgent()
{
    auto bundle = ns::Bundle::mainBundle();
    ns::Value name = bundle->objectForInfoDictionaryKey(ns::kBundleExecutableKey);
    if (name.isNil()) {
        auto identifier = bundle->bundleIdentifier();
        name = identifier ? ns::Value(*identifier) : ns::Value();
    }
    const auto& device = ui::Device::currentDevice();
    double scale = ui::Screen::mainScreen()->scale();
    return ns::format("%@/%@ (%@; iOS %@; Scale/%0.2f)", name,
                      bundle->objectForInfoDictionaryKey(ns::kBundleVersionKey), device->model(),
                      device->systemVersion(), scale > 0 ? scale : 1.0);
}

} // namespace

// Known to the unarchiver from start-up.
[[maybe_unused]] static const bool kCodingRegistered = [] {
    ns::registerCodingClass<NKHTTPClient>("NKHTTPClient");
    return true;
}();

// MARK: Making

NKHTTPClient::NKHTTPClient(ConstructionKey, const ns::URL& baseURL)
{
    initWithBaseURL(baseURL);
}

// Leaves the base URL absent, so every path given to this client must be a full URL string.
NKHTTPClient::NKHTTPClient()
{
    initWithBaseURL(std::nullopt);
}

NKHTTPClient::~NKHTTPClient()
{
    // Ends the reachability callback and its run loop scheduling together with the client.
    stopMonitoringNetworkReachability();
}

// Resets every setting to its default; initWithCoder calls it too, then overwrites what the
// archive holds.
void NKHTTPClient::initWithBaseURL(std::optional<ns::URL> url)
{
    // A base URL with a path ends in "/", so that relative paths are appended to it.
    if (url && !url->encodedPath().empty() && !url->absoluteString().ends_with("/"))
        url = url->URLByAppendingPathComponent("");
    // A base whose path is "/v1" becomes "/v1/", so the relative path "users" resolves to
    // "/v1/users" instead of replacing "v1".
    m_baseURL = std::move(url);
    m_stringEncoding = NKStringEncoding::UTF8;
    m_parameterEncoding = NKHTTPClientParameterEncoding::FormURLParameterEncoding;
    m_registeredHTTPOperationClassNames.clear();
    // Cleared first, so a fresh client sends exactly these two default headers until callers add
    // more.
    m_defaultHeaders.clear();
    setDefaultHeader("Accept-Language", acceptLanguage());
    setDefaultHeader("User-Agent", userAgent());
    // Unknown until the first reachability report arrives.
    m_networkReachabilityStatus = NKNetworkReachabilityStatus::Unknown;
    m_operationQueue = ns::OperationQueue::make();
    // Set only when empty, so a factory installed before this runs is kept; copy() uses it to make
    // the new client.
    if (!m_makeSameClass) {
        m_makeSameClass = [](const std::optional<ns::URL>& baseURL) {
            return baseURL ? clientWithBaseURL(*baseURL) : std::make_shared<NKHTTPClient>();
        };
    }
}

// MARK: Operation classes

bool NKHTTPClient::registerHTTPOperationClass(const NKOperationClass& operationClass)
{
    // Only subclasses of NKHTTPRequestOperation are taken; anything else returns false and leaves
    // the list unchanged.
    if (!operationClass.isSubclassOfClass(NKHTTPRequestOperation::classObject()))
        return false;
    // Removing first keeps each name at most once, and inserting at the front keeps the list
    // newest first.
    unregisterHTTPOperationClass(operationClass);
    m_registeredHTTPOperationClassNames.insert(m_registeredHTTPOperationClassNames.begin(),
                                               operationClass.name());
    return true;
}

void NKHTTPClient::unregisterHTTPOperationClass(const NKOperationClass& operationClass)
{
    // Removes every copy of the name; an unknown name changes nothing.
    std::erase(m_registeredHTTPOperationClassNames, operationClass.name());
}

// MARK: Default headers

std::optional<std::string> NKHTTPClient::defaultValueForHeader(std::string_view header) const
{
    return m_defaultHeaders.value(header);
}

void NKHTTPClient::setDefaultHeader(std::string_view header, std::optional<std::string> value)
{
    m_defaultHeaders.set(header, std::move(value));
}

void NKHTTPClient::setAuthorizationHeaderWithUsername(const std::string& username,
                                                      const std::string& password)
{
    // Basic credentials are "username:password" in base64: "a" and "b" give "Basic YTpi".
    std::string credentials = ns::format("%@:%@", username, password);
    setDefaultHeader(kAuthorizationHeader,
                     ns::format("Basic %@", ns::base64::encode(std::string_view(credentials))));
}

void NKHTTPClient::setAuthorizationHeaderWithToken(const std::string& token)
{
    // A token abc gives the header value Token token="abc".
    setDefaultHeader(kAuthorizationHeader, ns::format("Token token=\"%@\"", token));
}

void NKHTTPClient::clearAuthorizationHeader()
{
    setDefaultHeader(kAuthorizationHeader, std::nullopt);
}

// MARK: Reachability

void NKHTTPClient::setReachabilityStatusChangeBlock(ReachabilityStatusBlock block)
{
    // The block is also read by reachabilityDidChange and copy(), so every access goes through
    // this mutex.
    std::lock_guard lock(m_statusBlockMutex);
    m_networkReachabilityStatusBlock = std::move(block);
}

void NKHTTPClient::startMonitoringNetworkReachability()
{
    // Stopping first means a second call replaces the watch rather than adding one; with no base
    // URL or no host nothing is watched.
    stopMonitoringNetworkReachability();
    if (!m_baseURL || !m_baseURL->host())
        return;
    const std::string& host = *m_baseURL->host();
    m_networkReachability = sc::NetworkReachability::createWithName(host);
    if (!m_networkReachability)
        return;
    // The watch reports to the client only while it lives; the client stops it when it goes.
    std::weak_ptr<NKHTTPClient> weakSelf = weak_from_this();
    m_networkReachability->setCallback(
        [weakSelf](sc::NetworkReachability&, sc::ReachabilityFlags flags) {
            if (auto self = weakSelf.lock())
                self->reachabilityDidChange(statusFromFlags(flags), Notify::Yes);
        });
    // Callbacks run on the main thread, and in common modes so they also arrive while the run loop
    // is in a tracking mode.
    m_networkReachability->scheduleWithRunLoop(ns::RunLoop::main(), ns::kRunLoopCommonModes);

    // A numeric host changes no more: its status is known at once.
    if (sc::IPAddress::parse(host)) {
        // Flags that cannot be read count as 0, which maps to NotReachable.
        auto flags = m_networkReachability->flags();
        auto status = statusFromFlags(flags.value_or(0));
        // Sent asynchronously on the main queue with Notify::No: the block hears the status, but
        // no notification is posted for it.
        dispatch::async(dispatch::mainQueue(), [weakSelf, status] {
            if (auto self = weakSelf.lock())
                self->reachabilityDidChange(status, Notify::No);
        });
    }
}

void NKHTTPClient::stopMonitoringNetworkReachability()
{
    if (!m_networkReachability)
        return;
    // Unscheduled and cleared before release, so no report arrives once monitoring has stopped.
    m_networkReachability->unscheduleFromRunLoop(ns::RunLoop::main(), ns::kRunLoopCommonModes);
    m_networkReachability->setCallback(nullptr);
    m_networkReachability.reset();
}

void NKHTTPClient::reachabilityDidChange(NKNetworkReachabilityStatus status, Notify notify)
{
    // Stored before the block runs, so the block already finds the new status on the client.
    m_networkReachabilityStatus = status;
    ReachabilityStatusBlock block;
    {
        std::lock_guard lock(m_statusBlockMutex);
        block = m_networkReachabilityStatusBlock;
    }
    if (block)
        block(status);
    // The notification's user info carries the status as its int32_t value.
    if (notify == Notify::Yes)
        ns::NotificationCenter::defaultCenter().post(
            NKReachabilityChangeNotification, nullptr,
            ns::Dictionary{
                {kNetKitReachabilityNotificationStatusItem, static_cast<int32_t>(status)}});
}

// MARK: Requests

ns::MutableURLRequest
NKHTTPClient::requestWithMethod(const std::string& method, const std::optional<std::string>& path,
                                const std::optional<ns::Dictionary>& parameters) const
{
    // An absent path becomes "", so the URL resolves to the base URL itself.
    std::string relative = path.value_or("");
    std::optional<ns::URL> url =
        m_baseURL ? ns::URL::URLWithString(relative, *m_baseURL) : ns::URL::URLWithString(relative);
    ns::MutableURLRequest request(url);
    request.setHTTPMethod(method);
    // Default headers go in first, so the Content-Type set below is written after any default one.
    request.setAllHTTPHeaderFields(m_defaultHeaders);
    // Without parameters the request gets no query, no body and no Content-Type.
    if (!parameters)
        return request;

    // These methods carry parameters in the query and never get a body. The comparison is
    // case-sensitive, so "get" takes the body path.
    if (method == "GET" || method == "HEAD" || method == "DELETE") {
        if (url) {
            std::string query = QueryStringFromParameters(*parameters, m_stringEncoding);
            // The separator depends on the given path only: the path "items?page=2" with the
            // single parameter q=x ends in "items?page=2&q=x".
            const char* separator = relative.find('?') == std::string::npos ? "?" : "&";
            request.setURL(ns::URL::URLWithString(url->absoluteString() + separator + query));
        }
        return request;
    }

    // An encoding with no IANA name writes the literal "(null)" into the Content-Type.
    std::string charset = nk::IANACharsetName(m_stringEncoding).value_or("(null)");
    // Writes a text body in the client's encoding; a text it cannot write leaves no body.
    auto setTextBody = [&](const std::string& text) {
        auto body = nk::encodeText(text, m_stringEncoding);
        if (!body)
            ns::log("NetKit: the parameters of %@ %@ cannot be written in %@; no body is sent",
                    method, url ? url->absoluteString() : relative, charset);
        request.setHTTPBody(std::move(body));
    };
    // Each branch sets Content-Type before building its body, so a JSON or property list that
    // cannot be written leaves the header in place with no body.
    switch (m_parameterEncoding) {
    case NKHTTPClientParameterEncoding::FormURLParameterEncoding:
        request.setValue(ns::format("application/x-www-form-urlencoded; charset=%@", charset),
                         kContentTypeHeader);
        setTextBody(QueryStringFromParameters(*parameters, m_stringEncoding));
        break;
    case NKHTTPClientParameterEncoding::JSONParameterEncoding: {
        request.setValue(ns::format("application/json; charset=%@", charset), kContentTypeHeader);
        JsonWriter writer;
        if (auto json = writer.stringWithObject(ns::Value(*parameters)))
            setTextBody(*json);
        else
            ns::log("NetKit: the parameters of %@ %@ cannot be written as JSON: %@", method,
                    url ? url->absoluteString() : relative, writer.error());
        break;
    }
    case NKHTTPClientParameterEncoding::PropertyListParameterEncoding: {
        request.setValue(ns::format("application/x-plist; charset=%@", charset),
                         kContentTypeHeader);
        std::optional<ns::Error> error;
        if (auto list = ns::PropertyListSerialization::dataWithPropertyList(
                ns::Value(*parameters), ns::PropertyListFormat::XML, &error))
            setTextBody(list->toString());
        else
            ns::log("NetKit: the parameters of %@ %@ cannot be written as a property list: %@",
                    method, url ? url->absoluteString() : relative,
                    error ? error->localizedDescription() : std::string());
        break;
    }
    }
    return request;
}

ns::MutableURLRequest NKHTTPClient::multipartFormRequestWithMethod(
    const std::string& method, const std::optional<std::string>& path,
    const std::optional<ns::Dictionary>& parameters,
    const std::function<void(NKMultipartFormData& formData)>& block) const
{
    // Built without parameters, so the starting request has no query and no body; the parameters
    // become parts below.
    NKStreamingMultipartFormData formData(requestWithMethod(method, path, std::nullopt),
                                          m_stringEncoding);
    if (parameters) {
        // Each field/value pair becomes one part named by the description of its field.
        for (const auto& pair : QueryPairsFromKeyAndValue(std::nullopt, ns::Value(*parameters))) {
            ns::Data data;
            // Data goes out as it is, a nil value as an empty part, and anything else as its
            // description text.
            if (pair.value().isData()) {
                data = pair.value().asData();
            } else if (!pair.value().isNil()) {
                std::string text = pair.value().description();
                auto encoded = nk::encodeText(text, m_stringEncoding);
                if (!encoded)
                    // A value the encoding cannot write goes out in UTF-8 rather than be lost.
                    ns::log(
                        "NetKit: \"%@\" cannot be written in string encoding %lu; sent as UTF-8",
                        text, static_cast<unsigned long>(m_stringEncoding));
                data = encoded ? std::move(*encoded) : ns::Data::fromString(text);
            }
            formData.appendPartWithFormData(data, pair.field().description());
        }
    }
    // Runs after the parameter parts, so the parts it appends follow them.
    if (block)
        block(formData);
    return formData.requestByFinalizingMultipartFormData();
}

std::shared_ptr<NKHTTPRequestOperation>
NKHTTPClient::HTTPRequestOperationWithRequest(const ns::URLRequest& request, SuccessBlock success,
                                              FailureBlock failure) const
{
    std::shared_ptr<NKHTTPRequestOperation> operation;
    // Oldest registration first; a name no class answers to any more is passed over.
    for (auto name = m_registeredHTTPOperationClassNames.rbegin();
         name != m_registeredHTTPOperationClassNames.rend() && !operation; ++name) {
        const NKOperationClass* operationClass = NKOperationClass::classNamed(*name);
        if (operationClass && operationClass->canProcessRequest(request))
            operation =
                std::dynamic_pointer_cast<NKHTTPRequestOperation>(operationClass->make(request));
    }
    // Used when no registered class accepted the request or none could be made.
    if (!operation)
        operation = std::make_shared<NKHTTPRequestOperation>(request);
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
    return operation;
}

void NKHTTPClient::enqueueHTTPRequestOperation(
    const std::shared_ptr<NKHTTPRequestOperation>& operation)
{
    m_operationQueue->addOperation(operation);
}

void NKHTTPClient::cancelAllHTTPOperationsWithMethod(const std::optional<std::string>& method,
                                                     const std::string& path)
{
    // The target URL is built like a request's, so the path resolves against the base URL; without
    // a method only that URL is built with "GET". A GET queued with parameters carries a query and
    // so does not match its bare path.
    auto url = requestWithMethod(method.value_or("GET"), path, std::nullopt).URL();
    std::string text = url ? url->absoluteString() : std::string();
    for (const auto& queued : m_operationQueue->operations()) {
        auto operation = std::dynamic_pointer_cast<NKHTTPRequestOperation>(queued);
        if (!operation)
            continue;
        auto request = operation->request();
        bool sameURL = request.URL() && request.URL()->absoluteString() == text;
        bool sameMethod = !method || request.HTTPMethod() == *method;
        if (sameURL && sameMethod)
            operation->cancel();
    }
}

void NKHTTPClient::enqueueBatchOfHTTPRequestOperationsWithRequests(
    const std::vector<ns::URLRequest>& requests, BatchProgressBlock progressBlock,
    BatchCompletionBlock completionBlock)
{
    // Each operation is made without success or failure blocks; its completion comes only through
    // the batch.
    Operations operations;
    operations.reserve(requests.size());
    for (const auto& request : requests)
        operations.push_back(HTTPRequestOperationWithRequest(request, nullptr, nullptr));
    enqueueBatchOfHTTPRequestOperations(operations, std::move(progressBlock),
                                        std::move(completionBlock));
}

void NKHTTPClient::enqueueBatchOfHTTPRequestOperations(const Operations& operations,
                                                       BatchProgressBlock progressBlock,
                                                       BatchCompletionBlock completionBlock)
{
    // The group is entered once per operation and left once per wrapped completion, so its notify
    // fires after every completion has run.
    auto group = dispatch::Group::make();
    // Depends on every operation, so it runs only after all have finished; it then waits on the
    // group, so completionBlock runs on the main queue after each progress report.
    auto batchedOperation =
        ns::BlockOperation::make([group, operations, completionBlock = std::move(completionBlock)] {
            group->notify(dispatch::mainQueue(), [operations, completionBlock] {
                if (completionBlock)
                    completionBlock(operations);
            });
        });

    // Weak: each operation's own completion block holds this list, and must not keep the other
    // operations (or itself) alive through it.
    auto batch = std::make_shared<std::vector<std::weak_ptr<NKHTTPRequestOperation>>>(
        operations.begin(), operations.end());
    // The count is fixed at the start, so the second argument of every progress call is the batch
    // size.
    size_t total = operations.size();
    for (const auto& operation : operations) {
        // The existing completion block is wrapped so that it still runs, on the operation's
        // success callback queue or else on the main queue.
        auto originalCompletion = operation->completionBlock();
        std::weak_ptr<NKHTTPRequestOperation> weakOperation = operation;
        operation->setCompletionBlock(
            [weakOperation, originalCompletion, batch, total, progressBlock, group] {
                auto self = weakOperation.lock();
                auto queue = self && self->successCallbackQueue() ? self->successCallbackQueue()
                                                                  : dispatch::mainQueue();
                dispatch::async(queue, [originalCompletion, batch, total, progressBlock, group] {
                    if (originalCompletion)
                        originalCompletion();
                    // Counted afresh on each completion rather than incremented, so a progress
                    // call reports how many operations have finished at that moment, not how many
                    // completions have run.
                    size_t finished = std::count_if(batch->begin(), batch->end(), [](auto& weak) {
                        auto member = weak.lock();
                        return member && member->isFinished();
                    });
                    if (progressBlock)
                        progressBlock(finished, total);
                    group->leave();
                });
            });
        // Entered before the operation is queued, so its leave can never come before the matching
        // enter.
        group->enter();
        batchedOperation->addDependency(operation);
        enqueueHTTPRequestOperation(operation);
    }
    // Added last; its dependencies keep it waiting until every operation in the batch is done.
    m_operationQueue->addOperation(batchedOperation);
}

void NKHTTPClient::enqueueRequest(const std::string& method, const std::string& path,
                                  const std::optional<ns::Dictionary>& parameters,
                                  SuccessBlock success, FailureBlock failure)
{
    auto request = requestWithMethod(method, path, parameters);
    enqueueHTTPRequestOperation(
        HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure)));
}

void NKHTTPClient::getPath(const std::string& path, const std::optional<ns::Dictionary>& parameters,
                           SuccessBlock success, FailureBlock failure)
{
    enqueueRequest("GET", path, parameters, std::move(success), std::move(failure));
}

void NKHTTPClient::postPath(const std::string& path,
                            const std::optional<ns::Dictionary>& parameters, SuccessBlock success,
                            FailureBlock failure)
{
    enqueueRequest("POST", path, parameters, std::move(success), std::move(failure));
}

void NKHTTPClient::putPath(const std::string& path, const std::optional<ns::Dictionary>& parameters,
                           SuccessBlock success, FailureBlock failure)
{
    enqueueRequest("PUT", path, parameters, std::move(success), std::move(failure));
}

void NKHTTPClient::deletePath(const std::string& path,
                              const std::optional<ns::Dictionary>& parameters, SuccessBlock success,
                              FailureBlock failure)
{
    enqueueRequest("DELETE", path, parameters, std::move(success), std::move(failure));
}

void NKHTTPClient::patchPath(const std::string& path,
                             const std::optional<ns::Dictionary>& parameters, SuccessBlock success,
                             FailureBlock failure)
{
    enqueueRequest("PATCH", path, parameters, std::move(success), std::move(failure));
}

// MARK: Object, coding

std::shared_ptr<NKHTTPClient> NKHTTPClient::copy() const
{
    // The factory makes a fresh client with the same base URL: new operation queue, Unknown status
    // and no monitoring. Then only the settings below are copied over.
    auto client = m_makeSameClass(m_baseURL);
    client->m_stringEncoding = m_stringEncoding;
    client->m_parameterEncoding = m_parameterEncoding;
    client->m_registeredHTTPOperationClassNames = m_registeredHTTPOperationClassNames;
    client->m_defaultHeaders = m_defaultHeaders;
    // The lock guards this client's block while it is read; setReachabilityStatusChangeBlock locks
    // the new client's own mutex, not this one.
    std::lock_guard lock(m_statusBlockMutex);
    client->setReachabilityStatusChangeBlock(m_networkReachabilityStatusBlock);
    return client;
}

std::string NKHTTPClient::description() const
{
    ns::Array classNames;
    for (const auto& name : m_registeredHTTPOperationClassNames)
        classNames.push_back(name);
    return ns::format("<%@: %p, baseURL: %@, defaultHeaders: %@, registeredOperationClasses: %@, "
                      "operationQueue: %@>",
                      className(), static_cast<const void*>(this),
                      m_baseURL ? m_baseURL->absoluteString() : std::string("(null)"),
                      m_defaultHeaders.toDictionary(), classNames, m_operationQueue);
}

void NKHTTPClient::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // The base URL is kept as its absolute string, and an absent one as a nil value.
    coder.encodeObject(m_baseURL ? ns::Value(m_baseURL->absoluteString()) : ns::Value(),
                       kBaseURLKey);
    coder.encodeInteger(static_cast<int64_t>(m_stringEncoding), kStringEncodingKey);
    coder.encodeInteger(static_cast<int64_t>(m_parameterEncoding), kParameterEncodingKey);
    ns::Array classNames;
    for (const auto& name : m_registeredHTTPOperationClassNames)
        classNames.push_back(name);
    coder.encodeObject(classNames, kRegisteredClassNamesKey);
    coder.encodeObject(m_defaultHeaders.toDictionary(), kDefaultHeadersKey);
}

// Rebuilds the defaults through initWithBaseURL, then replaces them with what the archive holds;
// the status block is not in the archive.
void NKHTTPClient::initWithCoder(ns::KeyedUnarchiver& coder)
{
    std::optional<ns::URL> url;
    if (ns::Value text = coder.decodeObjectForKey(kBaseURLKey); text.isString())
        url = ns::URL::URLWithString(text.asString());
    initWithBaseURL(std::move(url));
    // Unlike the constructors, decoding starts monitoring at once for the decoded host.
    startMonitoringNetworkReachability();
    m_stringEncoding = static_cast<NKStringEncoding>(coder.decodeIntegerForKey(kStringEncodingKey));
    m_parameterEncoding = static_cast<NKHTTPClientParameterEncoding>(
        coder.decodeIntegerForKey(kParameterEncodingKey));
    m_registeredHTTPOperationClassNames.clear();
    // A missing or non-array entry leaves no registered names, and each stored item is read
    // through stringValue().
    if (ns::Value names = coder.decodeObjectForKey(kRegisteredClassNamesKey); names.isArray()) {
        for (const auto& name : names.asArray())
            m_registeredHTTPOperationClassNames.push_back(name.stringValue());
    }
    // The stored headers replace the defaults set by initWithBaseURL only when a dictionary was
    // archived.
    if (ns::Value headers = coder.decodeObjectForKey(kDefaultHeadersKey); headers.isDictionary())
        m_defaultHeaders = ns::HTTPHeaderFields::fromDictionary(headers.asDictionary());
}
