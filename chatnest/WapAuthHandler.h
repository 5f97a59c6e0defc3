#pragma once

// An authorisation run in a web page inside the app, beside Chatnest rather than through it: the
// Chatnest service's mobile-check page shows in a modal web screen, and when the page calls the
// app back ("<id>://wapoauth?url=..."), the authorisation address it names is loaded with the
// request's scope and state. One shared handler for the process. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/URL.h"

class CXUIWebViewControll;
class SendAuthReq;

namespace ui {
class ViewController;
}

class WapAuthHandler : public ns::Object, public std::enable_shared_from_this<WapAuthHandler> {
public:
    /// The Chatnest service's page that checks the phone before an authorisation.
    static constexpr const char* kMobileCheckUrl =
        "http://open.chatnest.example/connect/mobilecheck";
    /// The cancel button's title.
    static constexpr const char* kCancelTitle = "取消";

    static const std::shared_ptr<WapAuthHandler>& shareWapAuthHandlerInstance();

    /// Ends an authorisation still running, then presents the web screen over `currentVC` and
    /// loads the mobile-check page 0.1 s later. Always true.
    bool beginWapAuth(const std::shared_ptr<SendAuthReq>& req,
                      const std::shared_ptr<ui::ViewController>& currentVC,
                      const std::string& appId);
    /// Loads the authorisation address the callback names; false when no authorisation runs,
    /// the URL is not its callback, or it names no address.
    bool handleWapOAuthOpenUrl(const ns::URL& url);
    /// Takes the web screen away; false when no authorisation runs.
    bool endWapAuth();
    void onCancelOAuthWebView();

    /// The mobile-check page of the running authorisation, with the app id and its "uid".
    std::string getMobileCheckUrl() const;
    /// The web screen, made when first needed.
    std::shared_ptr<CXUIWebViewControll> getWebViewController();
    std::map<std::string, std::string>
    parseURLParams(const std::optional<std::string>& query) const;

    std::string className() const override { return "WapAuthHandler"; }

    /// Back to no authorisation, without screens (tests start each case so).
    void reset();

private:
    void dismissWebScreen();

    std::shared_ptr<CXUIWebViewControll> m_webViewController;
    std::string m_appId;
    uint64_t m_timeStamp = 0;
    std::shared_ptr<SendAuthReq> m_sendAuthReq;
    bool m_running = false;
};
