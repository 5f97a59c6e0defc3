/*
 * Each builder makes a request for the optional URL, sets its method and its time-out, and for
 * POST also sets the body; nothing else is set on the request.
 */
#include "news/NSMutableURLRequest+Function.h"

#include "foundation/Data.h"

namespace function {

ns::MutableURLRequest initWithPostHttpMethodURL(const std::optional<ns::URL>& url,
                                                std::string_view httpBodyString,
                                                double timeoutInterval)
{
    ns::MutableURLRequest request(url);
    request.setHTTPMethod("POST");
    // The body is the string's bytes as given by ns::Data::fromString; no content-type header is
    // added.
    request.setHTTPBody(ns::Data::fromString(httpBodyString));
    request.setTimeoutInterval(timeoutInterval);
    return request;
}

ns::MutableURLRequest initWithGetHttpMethodURL(const std::optional<ns::URL>& url,
                                               double timeoutInterval)
{
    ns::MutableURLRequest request(url);
    request.setHTTPMethod("GET");
    request.setTimeoutInterval(timeoutInterval);
    return request;
}

} // namespace function
