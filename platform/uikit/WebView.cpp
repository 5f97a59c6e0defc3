/*
 * Implements a web view that fetches a page through a WebContentLoader and shows only its text,
 * drawn by a PageView inside a scroll view. Each load (loadRequest, followLink, reload, the
 * history moves and loadHTMLString) first asks the delegate, then interrupts any running load,
 * bumps m_loadID and posts the start report. Completions and posted blocks carrying an older load
 * ID are dropped. A C++ WebViewDelegate is wrapped in an adapter class described to the runtime
 * under the UIWebViewDelegate selectors, and the view sends each selector only when its delegate
 * responds. Finished pages are stored as raw HTML, turned into text for drawing, and entered into
 * the back/forward list when the load asked for it.
 */
#include "uikit/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Perform.h"
#include "foundation/Text.h"
#include "foundation/URLRequest.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/ScrollView.h"

namespace ui {

namespace {

// Inset of the drawn text from each edge of the page view. Drawing and height measuring both use
// it, so they agree.
constexpr double kPageMargin = 8;

// Built once on first use and shared by the runtime description and the view's sends, so both name
// the same selectors.
struct Selectors {
    rt::Selector setDelegate{"setDelegate:"};
    rt::Selector shouldStart{"webView:shouldStartLoadWithRequest:navigationType:"};
    rt::Selector didStart{"webViewDidStartLoad:"};
    rt::Selector didFinish{"webViewDidFinishLoad:"};
    rt::Selector didFail{"webView:didFailLoadWithError:"};
};

const Selectors& selectors()
{
    static const Selectors made;
    return made;
}

// A page request as the platform's URL request, keeping the page's own form for the C++
// delegate.
class PageRequest final : public ns::MutableURLRequest {
public:
    // The URL comes from parsing request.url, and the headers, a non-empty body and the timeout
    // are copied, so a runtime delegate sees the same fields. page keeps the original so
    // pageRequestOf can hand it back unchanged.
    explicit PageRequest(const WebRequest& request)
        : ns::MutableURLRequest(ns::URL::URLWithString(request.url)), page(request)
    {
        setHTTPMethod(request.method);
        for (const auto& [name, value] : request.headers)
            setValue(value, name);
        if (request.body.length() > 0)
            setHTTPBody(request.body);
        setTimeoutInterval(request.timeoutInterval);
    }

    WebRequest page;
};

// A PageRequest gives back the exact WebRequest it was made from. Any other platform request is
// rebuilt field by field, with an empty URL string when it has no URL.
WebRequest pageRequestOf(const ns::URLRequest& request)
{
    if (auto* page = dynamic_cast<const PageRequest*>(&request))
        return page->page;
    WebRequest made(request.URL() ? request.URL()->absoluteString() : std::string(),
                    request.HTTPMethod());
    for (const auto& [name, value] : request.allHTTPHeaderFields())
        made.headers[name] = value;
    if (request.HTTPBody())
        made.body = *request.HTTPBody();
    made.timeoutInterval = request.timeoutInterval();
    return made;
}

// Stands for a C++ WebViewDelegate in the runtime.
class WebViewDelegateAdapter final : public rt::DelegateAdapter<WebViewDelegate> {
public:
    using Web = std::shared_ptr<WebView>;
    using DelegateAdapter::DelegateAdapter;

    // With no delegate, view or request, the load is allowed. Otherwise the C++ delegate decides,
    // and it receives the request in its WebRequest form.
    bool shouldStart(const Web& view, const std::shared_ptr<ns::URLRequest>& request,
                     long navigationType)
    {
        auto delegate = target();
        return !delegate || !view || !request ||
               delegate->shouldStartLoadWithRequest(
                   *view, pageRequestOf(*request),
                   static_cast<WebViewNavigationType>(navigationType));
    }
    void didStart(const Web& view)
    {
        if (auto delegate = target(); delegate && view)
            delegate->webViewDidStartLoad(*view);
    }
    void didFinish(const Web& view)
    {
        if (auto delegate = target(); delegate && view)
            delegate->webViewDidFinishLoad(*view);
    }
    void didFail(const Web& view, const std::shared_ptr<ns::Error>& error)
    {
        if (auto delegate = target(); delegate && view && error)
            delegate->didFailLoadWithError(*view, *error);
    }

    std::string className() const override { return "UIWebViewDelegateAdapter"; }
};

// Runs during static initialization. It describes the delegate protocol's four optional methods
// and the view's delegate property, then registers the adapter's member functions under the same
// selector names so that runtime sends reach them.
const bool kDescribed = [] {
    rt::describeProtocol("UIWebViewDelegate", [](rt::ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional("webView:shouldStartLoadWithRequest:navigationType:", "B@:@@q")
            .optional("webViewDidStartLoad:", "v@:@")
            .optional("webViewDidFinishLoad:", "v@:@")
            .optional("webView:didFailLoadWithError:", "v@:@@");
    });
    rt::describe<WebView>("UIWebView", [](rt::ClassBuilder<WebView>& view) {
        view.property<&WebView::delegateObject, &WebView::setDelegateObject>(
            "delegate", "T@\"<UIWebViewDelegate>\",W,N");
    });
    rt::describe<WebViewDelegateAdapter>(
        "UIWebViewDelegateAdapter", [](rt::ClassBuilder<WebViewDelegateAdapter>& adapter) {
            const auto& names = selectors();
            adapter.method<&WebViewDelegateAdapter::shouldStart>(names.shouldStart.name());
            adapter.method<&WebViewDelegateAdapter::didStart>(names.didStart.name());
            adapter.method<&WebViewDelegateAdapter::didFinish>(names.didFinish.name());
            adapter.method<&WebViewDelegateAdapter::didFail>(names.didFail.name());
            adapter.conformsTo("UIWebViewDelegate");
        });
    return true;
}();

// Replaces the named entities in kNamed and numeric references. Anything else is copied unchanged,
// one character at a time.
std::string decodeEntities(const std::string& text)
{
    static const std::pair<const char*, const char*> kNamed[] = {
        {"&amp;", "&"}, {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
        {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "},
    };
    std::string result;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            result += text[i++];
            continue;
        }
        bool replaced = false;
        for (const auto& [entity, character] : kNamed) {
            if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                result += character;
                i += std::char_traits<char>::length(entity);
                replaced = true;
                break;
            }
        }
        // A numeric reference needs its semicolon within ten characters of the ampersand; "&#233;"
        // and "&#xE9;" both become é. Codes above 0xFFFF are split into a UTF-16 surrogate pair:
        // 0x1F600 gives 0xD83D 0xDE00. A code of zero, or of 0x110000 and above, stays as literal
        // text.
        if (!replaced && i + 2 < text.size() && text[i + 1] == '#') {
            size_t end = text.find(';', i);
            if (end != std::string::npos && end - i <= 10) {
                bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
                long code = std::strtol(text.c_str() + i + (hex ? 3 : 2), nullptr, hex ? 16 : 10);
                if (code > 0 && code < 0x110000) {
                    result += ns::text::fromUTF16(
                        code < 0x10000
                            ? std::u16string(1, char16_t(code))
                            : std::u16string{char16_t(0xD800 + ((code - 0x10000) >> 10)),
                                             char16_t(0xDC00 + ((code - 0x10000) & 0x3FF))});
                    i = end + 1;
                    replaced = true;
                }
            }
        }
        // An ampersand that starts no known entity is copied as it is.
        if (!replaced)
            result += text[i++];
    }
    return result;
}

// The text a page shows: markup, scripts and styles dropped, block elements as line breaks,
// runs of blanks folded into one.
std::string textOfHTML(const std::string& html)
{
    std::string text;
    // Tags are matched on a lowercased copy read at the same positions as html, so "<SCRIPT>" and
    // "<script>" are treated alike.
    std::string lowered = ns::text::asciiLowercase(html);
    for (size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            char c = html[i++];
            // Any whitespace becomes at most one space, and none at the start of the text or right
            // after a line break: "a \n\t b" gives "a b".
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (!text.empty() && text.back() != ' ' && text.back() != '\n')
                    text += ' ';
            } else {
                text += c;
            }
            continue;
        }
        size_t close = html.find('>', i);
        // A '<' with no closing '>' ends the text there.
        if (close == std::string::npos)
            break;
        std::string tag = lowered.substr(i + 1, close - i - 1);
        // The name runs to the first blank, slash or '>' after the tag's start. A leading slash is
        // skipped when searching, so closing tags keep it: "</p>" gives "/p" and "<br/>" gives
        // "br".
        std::string name = tag.substr(0, tag.find_first_of(" \t\n/>", tag[0] == '/' ? 1 : 0));
        // The bodies of script, style and title elements are skipped whole, up to the '>' of their
        // closing tag. With no closing tag, the rest of the page is dropped.
        if (name == "script" || name == "style" || name == "title") {
            size_t end = lowered.find("</" + name, close);
            i = end == std::string::npos ? html.size() : lowered.find('>', end) + 1;
            continue;
        }
        static const char* kBlocks[] = {"br", "p",  "/p", "div", "/div", "li", "tr",
                                        "h1", "h2", "h3", "/h1", "/h2",  "/h3"};
        // Block tags end the current line: trailing spaces are trimmed and one newline is added
        // unless the text is empty or already ends in one. So "<p>a</p><p>b</p>" gives "a\nb";
        // every other tag is dropped without a break.
        if (std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks)) {
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            if (!text.empty() && text.back() != '\n')
                text += '\n';
        }
        i = close + 1;
    }
    // Entities are decoded only after the folding, so an &nbsp; becomes a real space even where
    // blanks were folded.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return decodeEntities(text);
}

// Takes the contents of the first title element, decoded and trimmed. A page with no title, or no
// closing tag, gives an empty string.
std::string titleOfHTML(const std::string& html)
{
    std::string lowered = ns::text::asciiLowercase(html);
    size_t open = lowered.find("<title");
    if (open == std::string::npos)
        return std::string();
    size_t start = lowered.find('>', open);
    size_t end = lowered.find("</title", start);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    return ns::text::trimWhitespaceAndNewlines(
        decodeEntities(html.substr(start + 1, end - start - 1)));
}

// Draws the page's text.
class PageView : public View {
public:
    // The page view takes no touches, so they reach the scroll view that holds it.
    PageView() { setUserInteractionEnabled(false); }

    // Draws nothing without a current graphics context or without text. The text is drawn in
    // black, 16-point system font, and wraps at the view's width less both margins.
    void drawRect(const Rect&) override
    {
        cg::Context* context = cg::currentContext();
        if (!context || text.empty())
            return;
        cg::TextLayoutOptions options;
        options.width = std::max(0.0, bounds().size.width - 2 * kPageMargin);
        cg::TextLayout layout(text, Font::systemFont(16), options);
        context->setFillColor(Color::blackColor());
        context->drawText(layout, Point{kPageMargin, kPageMargin});
    }

    // The height the text needs at the given width, rounded up, with both margins added. No text
    // gives 0, so layoutSubviews falls back to the web view's own height.
    double heightFor(double width) const
    {
        if (text.empty())
            return 0;
        cg::TextLayoutOptions options;
        options.width = std::max(0.0, width - 2 * kPageMargin);
        return std::ceil(cg::TextLayout(text, Font::systemFont(16), options).size().height) +
               2 * kPageMargin;
    }

    std::string className() const override { return "UIWebBrowserView"; }

    std::string text;
};

// The error a load reports when a newer load or stopLoading interrupts it.
ns::Error cancelledError(const WebRequest& request)
{
    return ns::Error::withDescription(kURLErrorDomain, kURLErrorCancelled,
                                      "cancelled: " + request.url);
}

} // namespace

// The scroll view fills the web view and resizes with it. The page view lives inside the scroll
// view and is sized in layoutSubviews.
WebView::WebView(const Rect& frame) : View(frame)
{
    setBackgroundColor(Color::whiteColor());
    m_scrollView = std::make_shared<ScrollView>(bounds());
    m_scrollView->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    m_page = std::make_shared<PageView>();
    m_scrollView->addSubview(m_page);
    addSubview(m_scrollView);
}

// Cancels the running load so the loader can stop it. Unlike interruptLoad, no failure is sent to
// the delegate.
WebView::~WebView()
{
    if (m_handle)
        m_handle->cancel();
}

void WebView::setContentLoader(std::shared_ptr<WebContentLoader> loader)
{
    m_loader = std::move(loader);
}

void WebView::loadRequest(const WebRequest& request)
{
    start(request, WebViewNavigationType::Other, true);
}

void WebView::followLink(const WebRequest& request)
{
    start(request, WebViewNavigationType::LinkClicked, true);
}

// Restarts the last request started, without touching history. Does nothing before the first load.
void WebView::reload()
{
    if (m_request)
        start(*m_request, WebViewNavigationType::Reload, false);
}

// The history index moves before the load starts, and it is not moved back if the delegate refuses
// the load or the load fails.
void WebView::goBack()
{
    if (!canGoBack())
        return;
    --m_historyIndex;
    start(m_history[size_t(m_historyIndex)], WebViewNavigationType::BackForward, false);
}

void WebView::goForward()
{
    if (!canGoForward())
        return;
    ++m_historyIndex;
    start(m_history[size_t(m_historyIndex)], WebViewNavigationType::BackForward, false);
}

// Does nothing when no load runs. Bumping m_loadID makes the cancelled load's posted start report,
// and any late completion, find an old ID and do nothing. The delegate then hears a
// kURLErrorCancelled failure for the interrupted request.
void WebView::interruptLoad()
{
    if (!m_loading)
        return;
    if (m_handle)
        m_handle->cancel();
    m_handle.reset();
    m_loading = false;
    ++m_loadID;
    WebRequest interrupted = m_request.value_or(WebRequest{});
    tellFailure(cancelledError(interrupted));
}

void WebView::stopLoading()
{
    // Holds a strong reference, so a delegate that drops the last one while handling the failure
    // does not free the view in the middle of this call.
    ViewRef keep = sharedView();
    interruptLoad();
}

void WebView::start(const WebRequest& request, WebViewNavigationType type, bool addToHistory)
{
    ViewRef keep = sharedView();
    // A refused load leaves the current one running and changes nothing.
    if (!delegateAllowsLoad(request, type))
        return;
    // The old load is interrupted, and its failure reported, before the new request and ID are
    // set.
    interruptLoad();
    m_request = request;
    m_loading = true;
    unsigned loadID = ++m_loadID;
    std::weak_ptr<View> weak = sharedView();
    // The delegate hears of the start on a later pass, as the platform tells it.
    m_startReported = false;
    ns::performOnMainThread(
        [weak, loadID] {
            auto view = std::static_pointer_cast<WebView>(weak.lock());
            if (view && view->m_loadID == loadID)
                view->reportStart();
        },
        ns::WaitUntilDone::No);
    // A loader set on this view wins over the process-wide default; the default is read again at
    // each load.
    std::shared_ptr<WebContentLoader> loader =
        m_loader ? m_loader : WebContentLoader::defaultLoader();
    // The completion holds only a weak pointer and the load ID. Because finish checks the ID, the
    // results of an interrupted load are dropped.
    m_handle = loader->load(
        request, [weak, loadID, request, addToHistory](std::optional<WebResponse> response,
                                                       std::optional<ns::Error> error) {
            if (auto view = std::static_pointer_cast<WebView>(weak.lock()))
                view->finish(loadID, request, std::move(response), std::move(error), addToHistory);
        });
}

void WebView::finish(unsigned loadID, const WebRequest& request,
                     std::optional<WebResponse> response, std::optional<ns::Error> error,
                     bool addToHistory)
{
    // Ignored when a newer load has taken over or the load was interrupted.
    if (loadID != m_loadID || !m_loading)
        return;
    ViewRef keep = sharedView();
    // A loader that answers before the start was reported still gets the platform's order.
    reportStart();
    // The delegate's start handler may itself begin or stop a load, which changes the ID. This
    // load then ends here without touching the new one.
    if (loadID != m_loadID)
        return;
    m_loading = false;
    m_handle.reset();
    // A missing response that comes without an error is reported as kURLErrorBadURL.
    if (error || !response) {
        tellFailure(error.value_or(ns::Error::withDescription(kURLErrorDomain, kURLErrorBadURL,
                                                              "no response: " + request.url)));
        return;
    }
    // The body is kept as raw bytes, whatever the response's MIME type or encoding name.
    m_html.assign(reinterpret_cast<const char*>(response->body.bytes()), response->body.length());
    if (addToHistory) {
        // Adding to history drops every entry after the current one, then appends: with pages A B
        // C at index 0, a new page D leaves A D at index 1.
        m_history.resize(size_t(m_historyIndex + 1));
        m_history.push_back(request);
        m_historyIndex = int(m_history.size()) - 1;
    }
    showPage();
    tellFinish();
}

// Takes the same path as a load: delegate check, interruption, then a new ID. The string is shown
// on a later main-thread pass without any loader and is never added to history. Its URL is the
// base URL, or about:blank.
void WebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    ViewRef keep = sharedView();
    WebRequest request;
    request.url = baseURL.value_or("about:blank");
    if (!delegateAllowsLoad(request, WebViewNavigationType::Other))
        return;
    interruptLoad();
    m_request = request;
    m_loading = true;
    unsigned loadID = ++m_loadID;
    m_startReported = false;
    std::weak_ptr<View> weak = sharedView();
    ns::performOnMainThread(
        [weak, loadID, html] {
            auto view = std::static_pointer_cast<WebView>(weak.lock());
            if (!view || view->m_loadID != loadID)
                return;
            view->reportStart();
            // The start report may lead the delegate to begin another load; this block then stops.
            if (view->m_loadID != loadID)
                return;
            view->m_loading = false;
            view->m_html = html;
            view->showPage();
            view->tellFinish();
        },
        ns::WaitUntilDone::No);
}

// Sends the start message at most once per load, whichever of the posted block or finish comes
// first.
void WebView::reportStart()
{
    if (m_startReported)
        return;
    m_startReported = true;
    rt::sendIfResponds(m_delegate.get(), selectors().didStart, rt::idOf(*this));
}

std::shared_ptr<WebViewDelegate> WebView::delegate() const
{
    return WebViewDelegateAdapter::targetOf(m_delegate.adapter());
}

// An expired delegate clears it. Otherwise the delegate is wrapped in a new adapter, which
// m_delegate receives through the setDelegate: selector.
void WebView::setDelegate(std::weak_ptr<WebViewDelegate> delegate)
{
    rt::Id adapter;
    if (!delegate.expired())
        adapter = std::make_shared<WebViewDelegateAdapter>(std::move(delegate));
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

// A delegate that does not respond to the selector allows every load.
bool WebView::delegateAllowsLoad(const WebRequest& request, WebViewNavigationType type)
{
    return rt::askIfResponds<bool>(m_delegate.get(), selectors().shouldStart, rt::idOf(*this),
                                   std::make_shared<PageRequest>(request), static_cast<long>(type))
        .value_or(true);
}

void WebView::tellFailure(const ns::Error& error)
{
    rt::sendIfResponds(m_delegate.get(), selectors().didFail, rt::idOf(*this),
                       std::make_shared<ns::Error>(error));
}

void WebView::tellFinish()
{
    rt::sendIfResponds(m_delegate.get(), selectors().didFinish, rt::idOf(*this));
}

std::string WebView::pageText() const
{
    return textOfHTML(m_html);
}

// Only the script "document.title" is answered, with the page's title; surrounding blanks and one
// trailing semicolon are allowed. Every other script gives an empty string.
std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) const
{
    std::string trimmed = ns::text::trimWhitespaceAndNewlines(script);
    if (!trimmed.empty() && trimmed.back() == ';')
        trimmed.pop_back();
    if (trimmed == "document.title")
        return titleOfHTML(m_html);
    return std::string();
}

// Each new page scrolls back to the top and asks for layout, so the page view's height fits the
// new text.
void WebView::showPage()
{
    auto page = std::static_pointer_cast<PageView>(m_page);
    page->text = pageText();
    page->setNeedsDisplay();
    m_scrollView->setContentOffset(Point{});
    setNeedsLayout();
}

// The page view is as tall as its text needs at the full width, but never shorter than the web
// view. The scroll view's content size follows it.
void WebView::layoutSubviews()
{
    m_scrollView->setFrame(bounds());
    auto page = std::static_pointer_cast<PageView>(m_page);
    double width = bounds().size.width;
    double height = std::max(bounds().size.height, page->heightFor(width));
    page->setFrame(Rect(0, 0, width, height));
    m_scrollView->setContentSize(Size{width, height});
}

} // namespace ui
