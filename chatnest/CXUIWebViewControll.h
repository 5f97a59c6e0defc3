#pragma once

// The screen of a web authorisation: a web view as large as the main screen that loads the pages
// of the Chatnest service and logs the steps of each load.

#include <memory>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/ViewController.h"
#include "uikit/WebView.h"

class CXUIWebViewControll : public ui::ViewController, public ui::WebViewDelegate {
    UI_CLASS(CXUIWebViewControll)

    CXUIWebViewControll();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    /// Loads the page at the URL.
    void refresh(const std::string& url);

    /// The web view, once the view is loaded.
    const std::shared_ptr<ui::WebView>& webView() const { return m_webView; }

    bool shouldStartLoadWithRequest(ui::WebView&, const ui::WebRequest&,
                                    ui::WebViewNavigationType) override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoadWithError(ui::WebView&, const ns::Error& error) override;

private:
    std::shared_ptr<ui::WebView> m_webView;
};
