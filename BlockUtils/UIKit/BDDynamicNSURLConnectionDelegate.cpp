/*
 * Registers BDDynamicNSURLConnectionDelegate with the base class's shared callbacks plus its own
 * questions, under NSURLConnectionDelegate conformance. Each question asks the real delegate only
 * when it responds, and otherwise returns a fixed answer. None of them consults a block. The
 * challenge-sending callback goes through the base's passChallenge.
 */
#include "BlockUtils/UIKit/BDDynamicNSURLConnectionDelegate.h"

#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace {

using Self = BDDynamicNSURLConnectionDelegate;

// Each selector is both registered below and sent to the real delegate by the method that handles
// it.
const rt::Selector kShouldUseCredentialStorage("connectionShouldUseCredentialStorage:");
const rt::Selector kWillSendForChallenge("connection:willSendRequestForAuthenticationChallenge:");
const rt::Selector kWillSendRequest("connection:willSendRequest:redirectResponse:");
const rt::Selector kNeedNewBodyStream("connection:needNewBodyStream:");
const rt::Selector kWillCacheResponse("connection:willCacheResponse:");

const bool kDescribed =
    rt::describe<Self>("BDDynamicNSURLConnectionDelegate", [](rt::ClassBuilder<Self>& cls) {
        // Registered at runtime level, so a runtime query about the data delegate protocol reaches
        // the override.
        cls.method<&Self::conformsToProtocol>("conformsToProtocol:");
        cls.method<&Self::didFailWithError>("connection:didFailWithError:");
        cls.method<&Self::shouldUseCredentialStorage>(kShouldUseCredentialStorage.name());
        cls.method<&Self::willSendRequestForAuthenticationChallenge>(kWillSendForChallenge.name());
        cls.method<&Self::willSendRequest>(kWillSendRequest.name());
        cls.method<&Self::didReceiveResponse>("connection:didReceiveResponse:");
        cls.method<&Self::didReceiveData>("connection:didReceiveData:");
        cls.method<&Self::needNewBodyStream>(kNeedNewBodyStream.name());
        cls.method<&Self::didSendBodyData>(
            "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:");
        cls.method<&Self::willCacheResponse>(kWillCacheResponse.name());
        cls.method<&Self::didFinishLoading>("connectionDidFinishLoading:");
        cls.method<&Self::didReceiveAuthenticationChallenge>(
            "connection:didReceiveAuthenticationChallenge:");
        cls.method<&Self::canAuthenticateAgainstProtectionSpace>(
            "connection:canAuthenticateAgainstProtectionSpace:");
        cls.conformsTo("NSURLConnectionDelegate");
    });

} // namespace

bool BDDynamicNSURLConnectionDelegate::conformsToProtocol(const rt::Id& protocol)
{
    // Looked up on every call. When the runtime has no protocol of that name, dataDelegate is null
    // and the non-null check lets nothing match here.
    rt::Protocol* dataDelegate = rt::getProtocol("NSURLConnectionDataDelegate");
    if (protocol && protocol.get() == dataDelegate)
        return true;
    return BDDynamicDelegate::conformsToProtocol(protocol);
}

bool BDDynamicNSURLConnectionDelegate::shouldUseCredentialStorage(const rt::Id& connection)
{
    // Empty when there is no real delegate or it does not respond; true is then the answer.
    return rt::askIfResponds<bool>(realDelegate(), kShouldUseCredentialStorage, connection)
        .value_or(true);
}

void BDDynamicNSURLConnectionDelegate::willSendRequestForAuthenticationChallenge(
    const rt::Id& connection, const rt::Id& challenge)
{
    // The selector passed lets passChallenge ask the real delegate under this callback's own name.
    passChallenge(kWillSendForChallenge, connection, challenge);
}

rt::Id BDDynamicNSURLConnectionDelegate::willSendRequest(const rt::Id& connection,
                                                         const rt::Id& request,
                                                         const rt::Id& redirectResponse)
{
    // Example: on a redirect with no responding real delegate, the proposed request is followed
    // unchanged.
    return rt::askIfResponds<rt::Id>(realDelegate(), kWillSendRequest, connection, request,
                                     redirectResponse)
        .value_or(request);
}

rt::Id BDDynamicNSURLConnectionDelegate::needNewBodyStream(const rt::Id& connection,
                                                           const rt::Id& request)
{
    // A null answer means no replacement stream.
    return rt::askIfResponds<rt::Id>(realDelegate(), kNeedNewBodyStream, connection, request)
        .value_or(nullptr);
}

rt::Id BDDynamicNSURLConnectionDelegate::willCacheResponse(const rt::Id& connection,
                                                           const rt::Id& cachedResponse)
{
    // Without a real delegate's answer, the proposed response is kept for caching.
    return rt::askIfResponds<rt::Id>(realDelegate(), kWillCacheResponse, connection, cachedResponse)
        .value_or(cachedResponse);
}
