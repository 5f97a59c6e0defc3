#pragma once

// The portal page of the optional third tab: a page of the makers' server
// ("/clientportal/menstruation_portal/") loaded in a web view with a form-encoded POST that
// identifies the user and the device. The title comes from the page: from a second request for
// the same path (with the common request parameters) and again from the loaded page's
// "document.title". Each appearance re-skins the screen, clears the tab's dot and the tab bar's
// gift badge, and remembers the gift being shown, so that the same gift raises no dot again.
// The app core adds the tab, asks for the gift badge and hands the gift id over. One instance a
// process. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "framework/ZolViewController.h"
#include "uikit/WebView.h"

class WebViewController : public ZolViewController, public ui::WebViewDelegate {
    UI_CLASS(WebViewController)

    struct Key {
        explicit Key() = default;
    };

    /// The page's path under the server's base URL.
    static constexpr const char* kPortalPath = "/clientportal/menstruation_portal/";
    /// The tab the screen is the root of.
    static constexpr int32_t kPortalTab = 2;
    /// Points of the screen's height the web view leaves to the bars.
    static constexpr double kBarsHeight = 93;

    /// Made only by sharedWebViewController.
    explicit WebViewController(Key);

    /// The single instance, made on first use (from any thread).
    static std::shared_ptr<WebViewController> sharedWebViewController();
    /// The single instance: how the app core makes the tab's root.
    static std::shared_ptr<WebViewController> controllerInstance();

    /// An empty title, the base's loading, then a new web view that loads the page.
    void viewDidLoad() override;
    /// Re-skins the screen and removes the tab's dot.
    void viewWillAppear(bool animated) override;
    /// Removes the tab bar's gift badge and stores the gift shown as the last one seen.
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;

    /// Posts the identifying body to the page in the web view, then asks for the title.
    void loadWebRequest();
    /// The page asked for again with the common parameters: its <title> becomes the title.
    void asyncGetTitle();
    /// The page's "document.title" becomes the title.
    void webViewDidFinishLoad(ui::WebView& webView) override;

    /// The body of the page request: the push token, MAC address, login token, time zone name,
    /// device id, app type, version, language and whole hours from GMT, each form-encoded; a
    /// value the device does not have is left out.
    static std::string portalRequestBody();

    const std::shared_ptr<ui::WebView>& webview() const { return m_webview; }
    void setWebview(std::shared_ptr<ui::WebView> webview) { m_webview = std::move(webview); }
    /// The gift of the last badge reply that showed the tab's dot.
    const std::optional<std::string>& giftIdShowing() const { return m_giftIdShowing; }
    void setGiftIdShowing(std::optional<std::string> giftId)
    {
        m_giftIdShowing = std::move(giftId);
    }

private:
    std::shared_ptr<ui::WebView> m_webview;
    std::optional<std::string> m_giftIdShowing;
};
