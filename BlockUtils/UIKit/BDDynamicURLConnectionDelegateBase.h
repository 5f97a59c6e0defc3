#pragma once

// What the two dynamic delegates of URL connections (BDDynamicNSURLConnectionDelegate and
// BDDynamicBKURLConnectionInformalDelegate) do alike: each callback goes to the real delegate
// first (when it responds), then feeds the blocks. The body is kept on the connection while no
// real delegate takes the data, progress is reported as fractions, and the load ends with the
// success block (connection, response, body or nil) or the failure block (connection, error).
// The blocks that are not linked to a protocol method live in handlers() under the keys below.
//
// Not a class of the runtime itself: each subclass describes the methods it serves.

#include <cstdint>
#include <string_view>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Data.h"

class BDDynamicURLConnectionDelegateBase : public BDDynamicDelegate {
public:
    /// The handlers() keys of the success, upload and download blocks (the last spelled so).
    static constexpr std::string_view kSuccessKey = "NSURLConnectionDidFinishLoading";
    static constexpr std::string_view kUploadKey = "NSURLConnectionDidSendData";
    static constexpr std::string_view kDownloadKey = "NSURLConnectionDidRecieveData";

    /// The block kept in `delegate`'s handlers() under `key`, or null.
    static rt::BlockRef handlerBlock(BDDynamicDelegate& delegate, std::string_view key);
    /// Keeps `block` under `key`; null removes the entry.
    static void setHandlerBlock(BDDynamicDelegate& delegate, std::string_view key,
                                const rt::BlockRef& block);

    /// The real delegate; then the body and its length restart, the response is kept, and the
    /// block of "connection:didReceiveResponse:" runs.
    void didReceiveResponse(const rt::Id& connection, const rt::Id& response);
    /// Counts the chunk, reports the download fraction when the response announced a length,
    /// then hands the chunk to a real delegate that takes data, else keeps it.
    void didReceiveData(const rt::Id& connection, const ns::Data& data);
    /// The real delegate, then the upload fraction (none when the total to send is 0 or less).
    void didSendBodyData(const rt::Id& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                         int64_t totalBytesExpectedToWrite);
    /// The real delegate, then the success block with the kept body (nil when none or empty).
    void didFinishLoading(const rt::Id& connection);
    /// The real delegate; the length and the kept body go to 0; then the failure block.
    void didFailWithError(const rt::Id& connection, const rt::Id& error);
    /// The real delegate answers; without one the load goes on without a credential.
    void didReceiveAuthenticationChallenge(const rt::Id& connection, const rt::Id& challenge);
    /// The real delegate's answer; NO without one.
    bool canAuthenticateAgainstProtectionSpace(const rt::Id& connection,
                                               const rt::Id& protectionSpace);

protected:
    /// Sends `selector` (connection, challenge) to a real delegate that responds; otherwise
    /// answers the challenge by going on without a credential, so the load still ends.
    void passChallenge(rt::Selector selector, const rt::Id& connection, const rt::Id& challenge);
};
