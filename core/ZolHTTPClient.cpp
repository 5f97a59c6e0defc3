/*
 * Implements the server client. Every public post funnels into post(), which builds the common
 * parameters and lets the caller add its own. It then either fails at once on the main queue when
 * there is no base URL, or enqueues a POST. The retry variant chains attempts by wrapping the
 * failure callback, so each failure calls the retry step with one attempt fewer. The cached
 * variants read ZolServerCache first and wrap the success callback in cachingReply, so a fresh
 * reply is saved before the caller sees it, unless clear() ran in between.
 */
#include "core/ZolHTTPClient.h"

#include "core/BrimolaSetting.h"
#include "core/Utility.h"
#include "core/ZolServerCache.h"
#include "core/ZolTrace.h"
#include "dispatch/Queue.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/MainThread.h"

namespace {

// Code of the failure post() reports when the client has no base URL; its domain is kErrorDomain.
constexpr int kNoServerUrlCode = 1;

// Saves a fresh reply under the key before handing it on. A reply that arrives after the cache
// was cleared (the login token changed while it was on its way) belongs to the previous account
// and is not saved.
NKHTTPClient::SuccessBlock cachingReply(std::string cacheByKey, NKHTTPClient::SuccessBlock success)
{
    // The generation is read when the request is made, not when it answers: if clear() runs in
    // between, it bumps the count and the comparison below skips the save.
    return [cacheByKey = std::move(cacheByKey), success = std::move(success),
            generation = ZolServerCache::sharedCache()->generation()](
               const std::shared_ptr<NKHTTPRequestOperation>& operation,
               const ns::Value& responseObject) {
        auto cache = ZolServerCache::sharedCache();
        if (cache->generation() == generation)
            cache->save(responseObject, cacheByKey);
        if (success)
            success(operation, responseObject);
    };
}

} // namespace

std::optional<ns::URL> ZolHTTPClient::serverURL()
{
    auto text = BrimolaSetting::sharedSetting()->serverUrl();
    if (!text)
        return std::nullopt;
    auto url = ns::URL::URLWithString(*text);
    // A string that parses but is relative or has no host would give requests without a server, so
    // it counts as no URL; "api/" has no scheme, for example.
    if (!url || url->scheme().empty() || !url->host())
        return std::nullopt;
    return url;
}

std::shared_ptr<ZolHTTPClient> ZolHTTPClient::instance()
{
    if (auto url = serverURL())
        return clientWithBaseURL<ZolHTTPClient>(*url);
    // A client without a base URL: post() turns each of its requests into a failure instead of
    // sending.
    return std::make_shared<ZolHTTPClient>();
}

std::shared_ptr<ZolHTTPClient> ZolHTTPClient::sharedZolSelf()
{
    // Valid only while the client is owned by a shared_ptr, as instance() makes it. The cast turns
    // the base type that shared_from_this yields back into this class.
    return std::static_pointer_cast<ZolHTTPClient>(shared_from_this());
}

void ZolHTTPClient::post(const std::string& path, const AppendBlock& appendParameters,
                         SuccessBlock success, FailureBlock failure, Timeout timeout)
{
    ns::assertMainThread();
    ns::Dictionary parameters = Utility::defaultParameter();
    // The caller's block runs after the defaults are filled in, so it may overwrite any common
    // parameter.
    appendParameters(parameters);
    ZOL_TRACE("\n\nservice:     %@%@ \nwithParamerters:%@\n\n",
              baseURL() ? baseURL()->absoluteString() : std::string("(null)"), path, parameters);

    if (!baseURL()) {
        // No server to send to: the caller hears it the way it hears any failed request.
        ns::Error error = ns::Error::withDescription(
            kErrorDomain, kNoServerUrlCode,
            ns::format("no usable server URL in the settings resource \"%s\" for the path %@",
                       BrimolaSetting::kResourceName, path));
        // Posted asynchronously even though this already runs on the main thread, so the caller
        // hears the failure after post() returns, as with a real request. The operation is null
        // because nothing was sent.
        dispatch::async(dispatch::mainQueue(), [failure = std::move(failure), error] {
            if (failure)
                failure(nullptr, error);
        });
        return;
    }

    ns::MutableURLRequest request = requestWithMethod("POST", path, parameters);
    // Default keeps whatever time-out requestWithMethod set; Short caps it at 30 s.
    if (timeout == Timeout::Short)
        request.setTimeoutInterval(kTimeoutInterval);
    enqueueHTTPRequestOperation(
        HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure)));
}

void ZolHTTPClient::postPath(const std::string& path, const AppendBlock& appendParameters,
                             SuccessBlock success, FailureBlock failure)
{
    post(path, appendParameters, std::move(success), std::move(failure), Timeout::Short);
}

void ZolHTTPClient::postPathWithoutTimeout(const std::string& path,
                                           const AppendBlock& appendParameters,
                                           SuccessBlock success, FailureBlock failure)
{
    post(path, appendParameters, std::move(success), std::move(failure), Timeout::Default);
}

void ZolHTTPClient::postPath(const std::string& path, const AppendBlock& appendParameters,
                             SuccessBlock success, FailureBlock failure, int retry)
{
    postPath(path, appendParameters, std::move(success), std::move(failure), retry, nullptr,
             std::nullopt);
}

void ZolHTTPClient::postPath(const std::string& path, const AppendBlock& appendParameters,
                             SuccessBlock success, FailureBlock failure, int retry,
                             std::shared_ptr<NKHTTPRequestOperation> operation,
                             std::optional<ns::Error> error)
{
    // Trace with retry 3: the first attempt is sent, and its failure calls this with 2, then 1,
    // then 0. At 0 the third attempt's operation and error are reported. Starting at 0 reports a
    // null operation and an empty error.
    if (retry <= 0) {
        if (failure)
            failure(operation, error.value_or(ns::Error()));
        return;
    }
    auto onSuccess = [success](const std::shared_ptr<NKHTTPRequestOperation>& attempt,
                               const ns::Value& responseObject) {
        if (success)
            success(attempt, responseObject);
    };
    // The failed attempt's callback makes the next attempt on this client, so it keeps the
    // client until the last attempt has answered.
    auto onFailure = [self = sharedZolSelf(), path, appendParameters, success, failure,
                      retry](const std::shared_ptr<NKHTTPRequestOperation>& attempt,
                             const ns::Error& attemptError) {
        // The closure holds its own copies of path and the append block, because the caller's
        // references may be gone by the time an attempt fails.
        self->postPath(path, appendParameters, success, failure, retry - 1, attempt, attemptError);
    };
    // Each attempt, this first one included, goes through the 30 s variant.
    postPath(path, appendParameters, std::move(onSuccess), std::move(onFailure));
}

void ZolHTTPClient::postPath(const std::string& path, const std::string& cacheByKey,
                             const AppendBlock& appendParameters, SuccessBlock success,
                             FailureBlock failure)
{
    auto cache = ZolServerCache::sharedCache();
    // Read before posting, so the cached answer reaches the caller synchronously, inside this
    // call.
    ns::Value cached = cache->retriveByKey(cacheByKey);
    // With a cached reply the success callback runs twice: now with a null operation, and again
    // later with the fresh reply.
    if (!cached.isAbsent() && success)
        success(nullptr, cached);
    postPath(path, appendParameters, cachingReply(cacheByKey, std::move(success)),
             std::move(failure));
}

void ZolHTTPClient::postPathWithSingleCallback(const std::string& path,
                                               const std::string& cacheByKey,
                                               const AppendBlock& appendParameters,
                                               SuccessBlock success, FailureBlock failure)
{
    ns::Value cached = ZolServerCache::sharedCache()->retriveByKey(cacheByKey);
    // Any cached value, however old, ends the call here; the server is asked again only after the
    // entry is cleared or evicted.
    if (!cached.isAbsent()) {
        if (success)
            success(nullptr, cached);
        return;
    }
    postPath(path, appendParameters, cachingReply(cacheByKey, std::move(success)),
             std::move(failure));
}
