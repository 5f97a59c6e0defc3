#pragma once

// The Chatnest SDK's entry points: registration of the app with Chatnest, sending requests and
// responses (an exchange record on the pasteboard and a "chatnest://app/<id>/..." URL, or a URL
// alone), and handling the URLs Chatnest opens back into the app, whose answers reach a
// CXApiDelegate. It keeps the registered app id and the conversation account of the last record
// read, for the process. Every failure answers false or none and shows nothing. Main thread
// only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/URL.h"

class AddCardToCXCardPackageReq;
class BaseReq;
class BaseResp;
class CXApiDelegate;
class JumpToBizProfileReq;
class JumpToBizWebviewReq;
class PayReq;
class SendAuthReq;

class CXApi {
public:
    CXApi() = delete;

    using Text = std::optional<std::string>;
    using Delegate = std::shared_ptr<CXApiDelegate>;

    /// The version of the SDK, as every exchange record carries it.
    static constexpr const char* kApiVersion = "1.5";

    /// Makes the id the registered app id and writes the app's entry on "chatnest_register";
    /// false for no id.
    static bool registerApp(const Text& appId);
    static bool registerApp(const Text& appId, const Text& description);
    /// Whether the device can open "chatnest://app/<id>/"; false before registration.
    static bool isCXAppInstalled();
    static bool isCXAppSupportApi();
    /// The Chatnest app's page in the app store.
    static std::string getCXAppInstallUrl();
    static std::string getApiVersion();
    /// Opens Chatnest; false before registration.
    static bool openCXApp();

    /// The pairs of a query ("a=1&b=2"), values as written; a piece without "=" has the value
    /// "", empty pieces are skipped, a later key replaces an earlier one.
    static std::map<std::string, std::string> parseURLParams(const Text& query);

    /// Each answers whether the URL was the SDK's, and hands what it carried to the delegate.
    static bool handleAuthOpenUrl(const ns::URL& url, const Delegate& delegate);
    static bool handlePayOpenUrl(const ns::URL& url, const Delegate& delegate);
    static bool handleAddCardOpenUrl(const ns::URL& url, const Delegate& delegate);
    /// Tries the three callbacks above, then reads the exchange record Chatnest left; false
    /// without a delegate.
    static bool handleOpenURL(const ns::URL& url, const Delegate& delegate);

    /// Packs the request (or response) onto the pasteboard and answers the URL that tells
    /// Chatnest; none when it cannot be packed or written.
    static std::optional<ns::URL> packReq(const std::shared_ptr<BaseReq>& req);
    static std::optional<ns::URL> packResp(const std::shared_ptr<BaseResp>& resp);

    static bool auth(const std::shared_ptr<SendAuthReq>& req);
    static bool pay(const std::shared_ptr<PayReq>& req);
    static bool openProfile(const std::shared_ptr<JumpToBizProfileReq>& req);
    static bool jumpToBizWebview(const std::shared_ptr<JumpToBizWebviewReq>& req);
    static bool addCardToCXCardPackageReq(const std::shared_ptr<AddCardToCXCardPackageReq>& req);

    /// Sends the request (or response); true when Chatnest was opened. When it was not, the
    /// pasteboards get back what they held before, so nothing the user copied is lost.
    static bool sendReq(const std::shared_ptr<BaseReq>& req);
    static bool sendResp(const std::shared_ptr<BaseResp>& resp);
};
