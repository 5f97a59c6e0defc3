/*
 * Describes the library's connection protocol with seven required callbacks, then registers
 * BDDynamicBKURLConnectionInformalDelegate. The registration binds each of those selectors to the
 * inherited member with the matching role and declares conformance to that protocol. Both
 * descriptions run when the program starts, in file order, so the protocol exists by name before
 * the class claims it.
 */
#include "BlockUtils/UIKit/BDDynamicBKURLConnectionInformalDelegate.h"

#include "runtime/ClassDefinition.h"
#include "runtime/Protocol.h"

namespace {

using Self = BDDynamicBKURLConnectionInformalDelegate;

// The library's protocol: the callbacks a block connection needs, all required.
const bool kProtocolDescribed =
    rt::describeProtocol("BUURLConnectionInformalDelegate", [](rt::ProtocolBuilder& protocol) {
        // Type encodings: v is void, B a BOOL, @ an object, : the selector and q a 64-bit signed
        // integer. The send-body callback therefore takes a connection and three byte counts.
        protocol.adopts("NSObject")
            .required("connection:didReceiveResponse:", "v@:@@")
            .required("connection:didReceiveData:", "v@:@@")
            .required("connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:",
                      "v@:@qqq")
            .required("connectionDidFinishLoading:", "v@:@")
            .required("connection:didFailWithError:", "v@:@@")
            .required("connection:didReceiveAuthenticationChallenge:", "v@:@@")
            .required("connection:canAuthenticateAgainstProtectionSpace:", "B@:@@");
    });

const bool kDescribed =
    rt::describe<Self>("BDDynamicBKURLConnectionInformalDelegate", [](rt::ClassBuilder<Self>& cls) {
        // The members bound here come from BDDynamicURLConnectionDelegateBase; this file only maps
        // selectors to them.
        cls.method<&Self::didReceiveResponse>("connection:didReceiveResponse:");
        cls.method<&Self::didReceiveData>("connection:didReceiveData:");
        cls.method<&Self::didSendBodyData>(
            "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:");
        cls.method<&Self::didFinishLoading>("connectionDidFinishLoading:");
        cls.method<&Self::didFailWithError>("connection:didFailWithError:");
        cls.method<&Self::didReceiveAuthenticationChallenge>(
            "connection:didReceiveAuthenticationChallenge:");
        cls.method<&Self::canAuthenticateAgainstProtectionSpace>(
            "connection:canAuthenticateAgainstProtectionSpace:");
        cls.conformsTo("BUURLConnectionInformalDelegate");
    });

} // namespace
