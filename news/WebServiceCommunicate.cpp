/*
 * Builds one request from the given fields and starts an asynchronous load whose handler runs on a
 * queue made for that request alone.
 */
#include "news/WebServiceCommunicate.h"

#include "foundation/OperationQueue.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"

void WebServiceCommunicate::sendAsynchronousRequestWith(const std::optional<ns::URL>& url,
                                                        const std::string& HTTPMethod,
                                                        const ns::Data& HTTPBody,
                                                        double timeoutInterval,
                                                        CompletionHandler completionHandler)
{
    // The optional URL goes straight into the request, so a missing one is left for the load to
    // fail.
    ns::MutableURLRequest request(url);
    request.setHTTPMethod(HTTPMethod);
    request.setHTTPBody(HTTPBody);
    request.setTimeoutInterval(timeoutInterval);
    // The queue keeps itself alive while the handler waits to run on it.
    auto queue = ns::OperationQueue::make();
    ns::URLConnection::sendAsynchronousRequest(request, queue, std::move(completionHandler));
}
