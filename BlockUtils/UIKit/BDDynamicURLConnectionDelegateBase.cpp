/*
 * Tracks a URL load for block handlers, with the connection object itself keeping the response,
 * the running byte count and the body through the bu_ accessors. A response resets the count and
 * body. Each data chunk adds to the count, calls the download handler with a fraction and, unless
 * the real delegate takes the chunk, appends it to the body. Finishing hands the response and body
 * to the success handler. Handler blocks live in handlers() under string keys.
 */
#include "BlockUtils/UIKit/BDDynamicURLConnectionDelegateBase.h"

#include "BlockUtils/UIKit/NSURLConnection+BlockUtilsPrivate.h"
#include "foundation/URLAuthenticationChallenge.h"
#include "foundation/URLConnection.h"
#include "foundation/URLResponse.h"
#include "foundation/Value.h"
#include "runtime/Messaging.h"

namespace {

const rt::Selector kDidReceiveResponse("connection:didReceiveResponse:");
const rt::Selector kDidReceiveData("connection:didReceiveData:");
const rt::Selector
    kDidSendBodyData("connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:");
const rt::Selector kDidFinishLoading("connectionDidFinishLoading:");
const rt::Selector kDidFailWithError("connection:didFailWithError:");
const rt::Selector kDidReceiveChallenge("connection:didReceiveAuthenticationChallenge:");
const rt::Selector kCanAuthenticate("connection:canAuthenticateAgainstProtectionSpace:");

// Yields nullptr for anything that is not an ns::URLConnection; every caller checks before
// touching the kept state.
ns::URLConnection* connectionOf(const rt::Id& connection)
{
    return dynamic_cast<ns::URLConnection*>(connection.get());
}

// Both handler accessors build keys here, so a block stored under a string is looked up under the
// same string.
ns::MapTable::Item keyOf(std::string_view key)
{
    return ns::Value(key);
}

} // namespace

rt::BlockRef BDDynamicURLConnectionDelegateBase::handlerBlock(BDDynamicDelegate& delegate,
                                                              std::string_view key)
{
    return delegate.handlers().objectForKey(keyOf(key)).value().asObjectOf<rt::Block>();
}

void BDDynamicURLConnectionDelegateBase::setHandlerBlock(BDDynamicDelegate& delegate,
                                                         std::string_view key,
                                                         const rt::BlockRef& block)
{
    // A null block removes the entry instead of storing it.
    if (block)
        delegate.handlers().setObject(ns::Value(block), keyOf(key));
    else
        delegate.handlers().removeObjectForKey(keyOf(key));
}

void BDDynamicURLConnectionDelegateBase::didReceiveResponse(const rt::Id& connection,
                                                            const rt::Id& response)
{
    rt::sendIfResponds(realDelegate(), kDidReceiveResponse, connection, response);
    // Reset on every response, so a second response for the same connection starts the count and
    // the body from zero.
    if (auto* loading = connectionOf(connection)) {
        blockutils::bu_setResponseLength(*loading, 0);
        blockutils::bu_clearResponseData(*loading);
        blockutils::bu_setResponse(*loading,
                                   std::dynamic_pointer_cast<const ns::URLResponse>(response));
    }
    if (auto block = blockImplementationForMethod(kDidReceiveResponse))
        rt::callBlock(block, connection, response);
}

void BDDynamicURLConnectionDelegateBase::didReceiveData(const rt::Id& connection,
                                                        const ns::Data& data)
{
    auto* loading = connectionOf(connection);
    if (loading) {
        // Counted before the real delegate is asked, so progress includes chunks it takes. For
        // example, 200 bytes kept plus a 50-byte chunk against an announced 1000 reports 0.25.
        unsigned long received = blockutils::bu_responseLength(*loading) + data.length();
        blockutils::bu_setResponseLength(*loading, received);
        auto response = blockutils::bu_response(*loading);
        // A length the response did not announce (-1), or 0, gives no fraction.
        if (auto block = handlerBlock(*this, kDownloadKey);
            block && response && response->expectedContentLength() > 0)
            rt::callBlock(block, static_cast<double>(received) /
                                     static_cast<double>(response->expectedContentLength()));
    }
    // When the real delegate takes the chunk, nothing is appended, and the success handler later
    // receives a default body.
    if (rt::sendIfResponds(realDelegate(), kDidReceiveData, connection, data))
        return;
    if (loading)
        blockutils::bu_appendResponseData(*loading, data);
}

void BDDynamicURLConnectionDelegateBase::didSendBodyData(const rt::Id& connection,
                                                         int64_t bytesWritten,
                                                         int64_t totalBytesWritten,
                                                         int64_t totalBytesExpectedToWrite)
{
    // The real delegate hears first. For example, 512 of 2048 bytes written reports 0.25.
    rt::sendIfResponds(realDelegate(), kDidSendBodyData, connection, bytesWritten,
                       totalBytesWritten, totalBytesExpectedToWrite);
    // A total the sender does not know (or 0) has no fraction to report.
    if (auto block = handlerBlock(*this, kUploadKey); block && totalBytesExpectedToWrite > 0)
        rt::callBlock(block, static_cast<double>(totalBytesWritten) /
                                 static_cast<double>(totalBytesExpectedToWrite));
}

void BDDynamicURLConnectionDelegateBase::didFinishLoading(const rt::Id& connection)
{
    rt::sendIfResponds(realDelegate(), kDidFinishLoading, connection);
    auto* loading = connectionOf(connection);
    ns::Value body;
    rt::Id response;
    if (loading) {
        auto kept = blockutils::bu_responseData(*loading);
        // An empty kept body is dropped to nullopt. The handler then receives a default ns::Value
        // either way, so no data and an empty body look the same to it.
        if (kept && kept->empty())
            blockutils::bu_setResponseData(*loading, std::nullopt);
        else if (kept)
            body = std::move(*kept);
        // The stored response is const and is cast back so it can travel as an rt::Id. It is null
        // when no ns::URLResponse was stored.
        response = std::const_pointer_cast<ns::URLResponse>(blockutils::bu_response(*loading));
    }
    if (auto block = handlerBlock(*this, kSuccessKey))
        rt::callBlock(block, connection, response, body);
}

void BDDynamicURLConnectionDelegateBase::didFailWithError(const rt::Id& connection,
                                                          const rt::Id& error)
{
    rt::sendIfResponds(realDelegate(), kDidFailWithError, connection, error);
    // The count and body are cleared, but the stored response is kept.
    if (auto* loading = connectionOf(connection)) {
        blockutils::bu_setResponseLength(*loading, 0);
        blockutils::bu_clearResponseData(*loading);
    }
    if (auto block = blockImplementationForMethod(kDidFailWithError))
        rt::callBlock(block, connection, error);
}

void BDDynamicURLConnectionDelegateBase::didReceiveAuthenticationChallenge(const rt::Id& connection,
                                                                           const rt::Id& challenge)
{
    passChallenge(kDidReceiveChallenge, connection, challenge);
}

bool BDDynamicURLConnectionDelegateBase::canAuthenticateAgainstProtectionSpace(
    const rt::Id& connection, const rt::Id& protectionSpace)
{
    // When the real delegate does not answer, the result is NO; no block is consulted.
    return rt::askIfResponds<bool>(realDelegate(), kCanAuthenticate, connection, protectionSpace)
        .value_or(false);
}

void BDDynamicURLConnectionDelegateBase::passChallenge(rt::Selector selector,
                                                       const rt::Id& connection,
                                                       const rt::Id& challenge)
{
    if (rt::sendIfResponds(realDelegate(), selector, connection, challenge))
        return;
    // Nobody else would ever answer it, and the load would never end.
    auto* asked = dynamic_cast<ns::URLAuthenticationChallenge*>(challenge.get());
    // A challenge of another type, or one without a sender, gets no answer here.
    if (asked && asked->sender())
        asked->sender()->continueWithoutCredentialForAuthenticationChallenge(*asked);
}
