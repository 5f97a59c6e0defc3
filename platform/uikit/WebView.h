#pragma once

// A web view: loads a page through the web content loader (or takes HTML text), keeps the page's
// HTML and the history, and reports the load to its delegate in the platform's order: the
// should-start question at once, then did-start, then did-finish or did-fail on later passes of
// the main run loop. A load interrupted by another load or by stopLoading fails with the
// cancelled error. There is no script engine: only "document.title" is answered (from the
// page's title element); every other script gives the empty text. The page shows as its text,
// without markup, in a scroll view.
//
// The delegate lives in the class runtime's way (runtime/DelegateSlot.h): UIWebView's
// "delegate" property, a method of its table, stores it, and the messages of
// "UIWebViewDelegate" go out once it responds (the request as an ns::URLRequest, an error as an
// ns::Error). A C++ WebViewDelegate is assigned through the setter as an object that stands for
// it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/DelegateSlot.h"
#include "uikit/View.h"
#include "uikit/WebContentLoader.h"

namespace ui {

class ScrollView;
class WebView;

enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView&, const WebRequest&, WebViewNavigationType)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const ns::Error&) {}
};

class WebView : public View {
public:
    explicit WebView(const Rect& frame = Rect());
    ~WebView() override;

    /// Assigns a C++ delegate through the "setDelegate:" method.
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate);
    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<WebViewDelegate> delegate() const;
    /// The stored delegate object (what "delegate" answers).
    rt::Id delegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setDelegate:").
    void setDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }
    /// The loader this view uses (WebContentLoader::defaultLoader() unless set).
    void setContentLoader(std::shared_ptr<WebContentLoader> loader);

    void loadRequest(const WebRequest& request);
    /// Shows the HTML text; `baseURL` stands for the page's address ("about:blank" without).
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL);
    /// What a tap on a link does: a load that the delegate sees as a clicked link.
    void followLink(const WebRequest& request);
    void reload();
    void stopLoading();
    bool canGoBack() const { return m_historyIndex > 0; }
    bool canGoForward() const { return m_historyIndex + 1 < int(m_history.size()); }
    void goBack();
    void goForward();

    /// The request of the page shown or loading, or none.
    const std::optional<WebRequest>& request() const { return m_request; }
    bool isLoading() const { return m_loading; }
    /// The HTML of the page shown (UTF-8 text).
    const std::string& html() const { return m_html; }
    /// The page's text without markup, as the view shows it.
    std::string pageText() const;
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) const;
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales) { m_scalesPageToFit = scales; }
    const std::shared_ptr<ScrollView>& scrollView() const { return m_scrollView; }

    void layoutSubviews() override;

    std::string className() const override { return "UIWebView"; }

private:
    void start(const WebRequest& request, WebViewNavigationType type, bool addToHistory);
    void finish(unsigned loadID, const WebRequest& request, std::optional<WebResponse> response,
                std::optional<ns::Error> error, bool addToHistory);
    void interruptLoad();
    void reportStart();
    void showPage();

    /// Asks the delegate whether `request` may load.
    bool delegateAllowsLoad(const WebRequest& request, WebViewNavigationType type);
    void tellFailure(const ns::Error& error);
    void tellFinish();

    rt::DelegateSlot m_delegate;
    std::shared_ptr<WebContentLoader> m_loader;
    std::shared_ptr<WebContentLoader::Handle> m_handle;
    std::optional<WebRequest> m_request;
    std::string m_html;
    bool m_loading = false;
    unsigned m_loadID = 0;
    bool m_startReported = true;
    std::vector<WebRequest> m_history;
    int m_historyIndex = -1;
    bool m_scalesPageToFit = false;
    std::shared_ptr<ScrollView> m_scrollView;
    std::shared_ptr<View> m_page;
};

} // namespace ui
