#pragma once

// URL connections loaded with blocks instead of a delegate. A connection made here has its
// dynamic delegate (BDDynamicNSURLConnectionDelegate) as its delegate: the body is collected for
// the caller, progress comes as fractions, and the load ends with the success block or the
// failure block. An ordinary delegate can still be attached through the "delegate" property
// (from start-up on, a load entry of NSURLConnection): it becomes the dynamic delegate's real
// delegate and is told everything first; one that takes the data leaves the success block a nil
// body. Connections made with a delegate of their own (make(), initWithRequest:delegate:) keep
// it and have nothing to do with this.
//
// The blocks, as the class runtime calls them:
//   success (connection, response, body: data or nil)    "bu_successBlock"
//   failure (connection, error)                           "bu_failureBlock" (linked to
//                                                          connection:didFailWithError:)
//   response (connection, response)                       "bu_responseBlock" (linked to
//                                                          connection:didReceiveResponse:)
//   upload (fraction sent), download (fraction received)  "bu_uploadBlock", "bu_downloadBlock"
// They run on the connection's callback thread (the run loop it is scheduled on).
//
// Also methods of NSURLConnection for the class runtime ("bu_initWithRequest:",
// "bu_initWithRequest:completionHandler:", "bu_startWithCompletionBlock:", the accessors of the
// blocks above with their "bu_set…:" setters, "delegate" and "setDelegate:"; class methods
// "bu_connectionWithRequest:", "bu_startConnectionWithRequest:successHandler:failureHandler:").

#include <memory>

#include "runtime/Block.h"

namespace ns {
class URLConnection;
class URLRequest;
} // namespace ns

namespace blockutils {

/// A new connection for `request` with its dynamic delegate as delegate, not started: set the
/// blocks, then start() it (or bu_startWithCompletionBlock).
std::shared_ptr<ns::URLConnection> bu_connectionWithRequest(const ns::URLRequest& request);
/// A new connection for `request`, started at once; either block may be null.
std::shared_ptr<ns::URLConnection>
bu_startConnectionWithRequest(const ns::URLRequest& request, const rt::BlockRef& successHandler,
                              const rt::BlockRef& failureHandler);
/// Gives `connection` (from URLConnection::alloc()) its request and its dynamic delegate as
/// delegate, with `completionHandler` (may be null) as success block; it does not start.
std::shared_ptr<ns::URLConnection>
bu_initWithRequest(const std::shared_ptr<ns::URLConnection>& connection,
                   const ns::URLRequest& request, const rt::BlockRef& completionHandler = nullptr);
/// Sets the success block, then starts the load.
void bu_startWithCompletionBlock(ns::URLConnection& connection, const rt::BlockRef& block);

rt::BlockRef bu_successBlock(ns::URLConnection& connection);
/// Null removes the block (as for the other setters).
void bu_setSuccessBlock(ns::URLConnection& connection, const rt::BlockRef& block);
rt::BlockRef bu_uploadBlock(ns::URLConnection& connection);
void bu_setUploadBlock(ns::URLConnection& connection, const rt::BlockRef& block);
rt::BlockRef bu_downloadBlock(ns::URLConnection& connection);
void bu_setDownloadBlock(ns::URLConnection& connection, const rt::BlockRef& block);

} // namespace blockutils
