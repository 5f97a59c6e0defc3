#pragma once

// The dynamic delegate of a URL connection (protocol "NSURLConnectionDelegate"; it also counts as
// an "NSURLConnectionDataDelegate"). Every method below is a method of its runtime class, so the
// connection always sends it; the callbacks shared with the informal counterpart are described in
// BDDynamicURLConnectionDelegateBase.h. The questions only a real delegate can answer get the
// platform's defaults without one: the proposed request and cached response unchanged, YES for
// the credential storage, no new body stream; a challenge nobody answers goes on without a
// credential.

#include <string>

#include "BlockUtils/UIKit/BDDynamicURLConnectionDelegateBase.h"

class BDDynamicNSURLConnectionDelegate : public BDDynamicURLConnectionDelegateBase {
public:
    /// YES for "NSURLConnectionDataDelegate" and the proxy's own protocol; otherwise the base
    /// proxy's answer.
    bool conformsToProtocol(const rt::Id& protocol) override;
    bool shouldUseCredentialStorage(const rt::Id& connection);
    void willSendRequestForAuthenticationChallenge(const rt::Id& connection,
                                                   const rt::Id& challenge);
    rt::Id willSendRequest(const rt::Id& connection, const rt::Id& request,
                           const rt::Id& redirectResponse);
    rt::Id needNewBodyStream(const rt::Id& connection, const rt::Id& request);
    rt::Id willCacheResponse(const rt::Id& connection, const rt::Id& cachedResponse);

    std::string className() const override { return "BDDynamicNSURLConnectionDelegate"; }
};
