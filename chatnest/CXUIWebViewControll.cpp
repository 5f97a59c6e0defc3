#include "chatnest/CXUIWebViewControll.h"

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "uikit/Screen.h"
#include "uikit/ScrollView.h"

CXUIWebViewControll::CXUIWebViewControll() = default;

void CXUIWebViewControll::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    m_webView = std::make_shared<ui::WebView>(ui::Screen::mainScreen()->bounds());
    m_webView->setDelegate(std::static_pointer_cast<CXUIWebViewControll>(shared_from_this()));
    m_webView->setUserInteractionEnabled(true);
    view()->addSubview(m_webView);
}

void CXUIWebViewControll::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The web view fills the screen, under the status and navigation bars: its page starts
    // below them, as the platform insets a screen's scrolling content.
    ui::EdgeInsets insets = m_webView->scrollView()->contentInset();
    insets.top = topLayoutGuideLength();
    m_webView->scrollView()->setContentInset(insets);
}

void CXUIWebViewControll::refresh(const std::string& url)
{
    view();
    m_webView->loadRequest(ui::WebRequest(url));
}

bool CXUIWebViewControll::shouldStartLoadWithRequest(ui::WebView&, const ui::WebRequest&,
                                                     ui::WebViewNavigationType)
{
    ns::log("shouldStartLoad");
    return true;
}

void CXUIWebViewControll::webViewDidStartLoad(ui::WebView&)
{
    ns::log("startLoad");
}

void CXUIWebViewControll::webViewDidFinishLoad(ui::WebView& webView)
{
    ns::log("FinishLoad");
    // A new page shows from its top, below the bars.
    webView.scrollView()->setContentOffset(ui::Point{0, -webView.scrollView()->contentInset().top});
}

void CXUIWebViewControll::didFailLoadWithError(ui::WebView&, const ns::Error& error)
{
    ns::log("didFailLoadWithError:%ld", static_cast<long>(error.code()));
}
