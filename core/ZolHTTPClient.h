#pragma once

// The app's usual way to its server: a new client per request on the settings resource's
// server URL, posting form-encoded with the common parameters (Utility::defaultParameter) plus
// the caller's own, with a 30 s time-out. Variants repeat a failed request a given number of
// times, or answer from the reply cache (ZolServerCache) before the fresh reply. The success
// and failure callbacks run on the main thread; a request runs to its end without the caller
// keeping the client. Requests are made on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Libs/NetKit/NKHTTPClient.h"

class ZolHTTPClient : public NKHTTPClient {
public:
    /// Adds the request's own parameters to the common ones (or replaces them).
    using AppendBlock = std::function<void(ns::Dictionary& parameters)>;

    static constexpr double kTimeoutInterval = 30;
    /// The domain of the error a client without a server URL reports.
    static constexpr const char* kErrorDomain = "ZolHTTPClient";

    /// A new client on BrimolaSetting's serverUrl. When the settings have no usable URL the
    /// client has no base URL, and each of its requests fails with an error of kErrorDomain.
    static std::shared_ptr<ZolHTTPClient> instance();
    /// BrimolaSetting's serverUrl when it is an absolute URL with a host.
    static std::optional<ns::URL> serverURL();

    using NKHTTPClient::NKHTTPClient;

    /// POST of the common parameters and the appended ones, with a 30 s time-out. The operation
    /// handed to the callbacks is the request's.
    void postPath(const std::string& path, const AppendBlock& appendParameters,
                  SuccessBlock success, FailureBlock failure);
    /// The same, keeping the request's default time-out.
    void postPathWithoutTimeout(const std::string& path, const AppendBlock& appendParameters,
                                SuccessBlock success, FailureBlock failure);
    /// Up to `retry` attempts, each with fresh common parameters; success for the first that
    /// succeeds, failure once, with the last attempt's operation and error. A count of 0 or less
    /// sends nothing and fails at once, with neither operation nor error (a null operation and
    /// an empty ns::Error).
    void postPath(const std::string& path, const AppendBlock& appendParameters,
                  SuccessBlock success, FailureBlock failure, int retry);
    /// The retry step: another attempt while `retry` is 1 or more, else the failure callback
    /// with the operation and error handed over.
    void postPath(const std::string& path, const AppendBlock& appendParameters,
                  SuccessBlock success, FailureBlock failure, int retry,
                  std::shared_ptr<NKHTTPRequestOperation> operation,
                  std::optional<ns::Error> error);
    /// Answers at once from the cache (a null operation and the cached bytes) when a reply is
    /// cached under the key, then always posts: the fresh reply is cached and answered again.
    /// A failure leaves the cache as it was.
    void postPath(const std::string& path, const std::string& cacheByKey,
                  const AppendBlock& appendParameters, SuccessBlock success, FailureBlock failure);
    /// Answers from the cache and sends nothing, or, with nothing cached, posts and caches.
    void postPathWithSingleCallback(const std::string& path, const std::string& cacheByKey,
                                    const AppendBlock& appendParameters, SuccessBlock success,
                                    FailureBlock failure);

    std::string className() const override { return "ZolHTTPClient"; }

private:
    enum class Timeout : bool { Default, Short };

    void post(const std::string& path, const AppendBlock& appendParameters, SuccessBlock success,
              FailureBlock failure, Timeout timeout);
    std::shared_ptr<ZolHTTPClient> sharedZolSelf();
};
