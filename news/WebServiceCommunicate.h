#pragma once

// WebServiceCommunicate sends one request of the news module: a new operation queue for each
// request, the platform's asynchronous load on it, and the handler run on that queue's thread
// (never the main thread). A request, once sent, cannot be cancelled.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/URL.h"

namespace ns {
class URLResponse;
}

class WebServiceCommunicate {
public:
    /// (response, body, error): a failed load gives the error and no body.
    using CompletionHandler =
        std::function<void(std::shared_ptr<const ns::URLResponse> response,
                           std::optional<ns::Data> data, std::optional<ns::Error> error)>;

    /// Sends exactly this URL, method, body and time-out (seconds), with no header field of its
    /// own; a missing URL fails the load.
    void sendAsynchronousRequestWith(const std::optional<ns::URL>& url,
                                     const std::string& HTTPMethod, const ns::Data& HTTPBody,
                                     double timeoutInterval, CompletionHandler completionHandler);
};
