#pragma once

// What a connection's dynamic delegate keeps on the connection for its blocks, as associated
// objects: the body received while no real delegate takes the data, the last response, and the
// number of body bytes since that response. Touched only from the connection's callbacks (and by
// the caller before the start); nothing is locked.
//
// Also methods of NSURLConnection for the class runtime ("bu_responseData",
// "bu_setResponseData:", "bu_response", "bu_setResponse:", "bu_responseLength",
// "bu_setResponseLength:").

#include <memory>
#include <optional>

namespace ns {
class Data;
class URLConnection;
class URLResponse;
} // namespace ns

namespace blockutils {

/// The body kept so far; none until the first chunk is kept.
std::optional<ns::Data> bu_responseData(const ns::URLConnection& connection);
void bu_setResponseData(ns::URLConnection& connection, const std::optional<ns::Data>& data);
/// Appends `chunk` to the kept body, starting an empty one when there is none.
void bu_appendResponseData(ns::URLConnection& connection, const ns::Data& chunk);
/// Empties the kept body, if any (it stays a body of length 0).
void bu_clearResponseData(ns::URLConnection& connection);

std::shared_ptr<const ns::URLResponse> bu_response(const ns::URLConnection& connection);
void bu_setResponse(ns::URLConnection& connection, std::shared_ptr<const ns::URLResponse> response);

/// Body bytes since the last response; 0 when unset.
unsigned long bu_responseLength(const ns::URLConnection& connection);
void bu_setResponseLength(ns::URLConnection& connection, unsigned long length);

} // namespace blockutils
