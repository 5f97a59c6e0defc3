#include "news/DetailNewsViewController.h"

#include <cmath>

#include "chatnest/CXApi.h"
#include "chatnest/CXApiLimits.h"
#include "chatnest/CXMediaMessage.h"
#include "chatnest/CXWebpageObject.h"
#include "chatnest/SendMessageToCXReq.h"
#include "chatnest/SendMessageToCXResp.h"
#include "core/BrimolaToken.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "coregraphics/Bitmap.h"
#include "dispatch/Queue.h"
#include "foundation/Data.h"
#include "foundation/DataFromURL.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "framework/StatusHUD.h"
#include "framework/UIImage+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "news/KeyWordsNews.h"
#include "news/News.h"
#include "news/NewsBackButton.h"
#include "news/NewsLocalServices.h"
#include "news/NewsWebServices.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/TapGestureRecognizer.h"

namespace {

// What the page shows between two articles.
constexpr const char* kBlankPage = " ";
constexpr const char* kShareImage = "news_share";
constexpr const char* kPanelImage = "news_frame";
constexpr const char* kPanelButtonImage = "news_chatnest_button_off";
constexpr const char* kPanelButtonPressedImage = "news_chatnest_button_on";
constexpr const char* kReloadText = "点击这里,重新加载...";
constexpr const char* kNotInstalledText = "未安装Chatnest";
constexpr double kBarButtonSize = 44;
// How much smaller each try makes a thumbnail that is too big to share.
constexpr double kThumbnailShrink = 0.7;

std::shared_ptr<DetailNewsViewController>& sharedSlot()
{
    static ns::NoDestructor<std::shared_ptr<DetailNewsViewController>> slot;
    return *slot;
}

// Each test starts without a page, as a new process does.
[[maybe_unused]] const bool kResetRegistered =
    (ns::testing::registerPerTestReset([] { sharedSlot().reset(); }), true);

struct PanelButton {
    int tag;
    ui::Rect frame;
    const char* icon;
    const char* title;
    ui::EdgeInsets titleInsets;
    ui::EdgeInsets iconInsets;
};

constexpr double kPanelTitleFontSize = 12;

const PanelButton kPanelButtons[] = {
    {DetailNewsViewController::kChatButtonTag, ui::Rect(6, 16, 188, 55), "news_chatnest",
     "分享到Chatnest", ui::EdgeInsets{0, -40, 0, 0}, ui::EdgeInsets{10, 10, 10, 140}},
    {DetailNewsViewController::kTimelineButtonTag, ui::Rect(6, 77, 188, 55), "news_friend",
     "分享到动态", ui::EdgeInsets{0, -30, 0, 0}, ui::EdgeInsets{10, 0, 10, 140}},
};

ui::Size screenSize()
{
    return ui::Screen::mainScreen()->bounds().size;
}

// The persisted login token, read at each load; none stands as the empty text.
std::string escapedToken()
{
    std::string token = BrimolaToken::getFromSystem().value().value_or("");
    // Everything that would end the query field or change its meaning is escaped.
    return ns::text::addPercentEscapes(token, {}, "!*'();:@&=+$,/?%#[]");
}

// The picture as the message's thumbnail: its JPEG, made from ever smaller copies until it
// fits what Chatnest takes (a larger one would make the whole share fail).
void setThumbnail(CXMediaMessage& message, const ui::ImageRef& image)
{
    if (!image)
        return;
    message.setThumbImage(image);
    double width = image->bitmap() ? image->bitmap()->width() : 0;
    double height = image->bitmap() ? image->bitmap()->height() : 0;
    while (message.thumbData() && message.thumbData()->length() > cxlimits::kThumbData) {
        width = std::floor(width * kThumbnailShrink);
        height = std::floor(height * kThumbnailShrink);
        if (width < 1 || height < 1) {
            message.setThumbData(std::nullopt);
            return;
        }
        message.setThumbImage(zol::imageByScalingToSize(*image, ui::Size{width, height}));
    }
}

} // namespace

// Hears the server count one share: it knows the record that was shared, whatever the page
// shows by the time the reply comes.
class DetailNewsViewController::ShareCount : public NewsWebServicesDelegate {
public:
    ShareCount(std::shared_ptr<ArticleRecord> record, std::weak_ptr<DetailNewsViewController> page)
        : m_record(std::move(record)), m_page(std::move(page))
    {}

    void addShareCountOfNewsSuccess() override
    {
        dispatch::async(dispatch::mainQueue(), [record = m_record, page = m_page] {
            if (auto shown = page.lock())
                shown->shareCounted(record);
        });
    }
    // Not counted: the counts stay as they are.
    void addShareCountOfNewsFailed(const ns::Error&) override {}

private:
    std::shared_ptr<ArticleRecord> m_record;
    std::weak_ptr<DetailNewsViewController> m_page;
};

std::shared_ptr<DetailNewsViewController> DetailNewsViewController::shareInstance()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<DetailNewsViewController>();
    return slot;
}

DetailNewsViewController::DetailNewsViewController() = default;

DetailNewsViewController::~DetailNewsViewController() = default;

std::shared_ptr<DetailNewsViewController> DetailNewsViewController::self()
{
    return std::static_pointer_cast<DetailNewsViewController>(shared_from_this());
}

NewsWebServices& DetailNewsViewController::webService()
{
    if (!m_webService) {
        m_webService = NewsWebServices::make();
        m_webService->setDelegate(std::static_pointer_cast<NewsWebServicesDelegate>(self()));
    }
    return *m_webService;
}

NewsLocalServices& DetailNewsViewController::localService()
{
    if (!m_localService)
        m_localService = NewsLocalServices::shareInstance();
    return *m_localService;
}

const std::shared_ptr<ui::WebView>& DetailNewsViewController::webView()
{
    if (!m_webView) {
        const ui::Size screen = screenSize();
        // Before system version 7 the page started below the status and navigation bars.
        const double height =
            Utility::systemMajorVersion() < 7 ? screen.height - 44 - 20 : screen.height;
        m_webView = std::make_shared<ui::WebView>(ui::Rect(0, 0, screen.width, height));
        m_webView->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(self()));
    }
    return m_webView;
}

const std::shared_ptr<ui::Button>& DetailNewsViewController::reLoadButton()
{
    // Loading the view makes the button (viewDidLoad adds it), so the view comes first.
    const ui::ViewRef page = view();
    if (!m_reLoadButton) {
        m_reLoadButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
        m_reLoadButton->setTitle(zol::localize(kReloadText), ui::kControlStateNormal);
        m_reLoadButton->titleLabel()->setFont(ui::Font::withName("Helvetica", 14));
        m_reLoadButton->setTitleColor(ui::Color::grayColor(), ui::kControlStateNormal);
        m_reLoadButton->setFrame(
            ui::Rect(0, page->bounds().size.height / 2, screenSize().width, 44));
        m_reLoadButton->addTarget(self(), &DetailNewsViewController::reloadNews,
                                  ui::kControlEventTouchUpInside);
        m_reLoadButton->setHidden(true);
    }
    return m_reLoadButton;
}

const std::shared_ptr<ui::ImageView>& DetailNewsViewController::shareView()
{
    if (!m_shareView) {
        m_shareView =
            std::make_shared<ui::ImageView>(ui::Rect(screenSize().width - 205, 55, 200, 140));
        if (auto panel = ui::Image::named(kPanelImage))
            m_shareView->setImage(panel->resizableImage(ui::EdgeInsets{10, 10, 10, 100},
                                                        cg::Image::ResizingMode::Stretch));
        m_shareView->setUserInteractionEnabled(true);
        for (const PanelButton& made : kPanelButtons) {
            auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
            button->setFrame(made.frame);
            button->setTag(made.tag);
            button->setBackgroundImage(ui::Image::named(kPanelButtonImage),
                                       ui::kControlStateNormal);
            button->setBackgroundImage(ui::Image::named(kPanelButtonPressedImage),
                                       ui::kControlStateHighlighted);
            auto icon = ui::Image::named(made.icon);
            button->setImage(icon, ui::kControlStateNormal);
            button->setImage(icon, ui::kControlStateHighlighted);
            button->setTitle(zol::localize(made.title), ui::kControlStateNormal);
            button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
            // The title insets pull the title left over the icon's area: at this size the
            // longer title still starts clear of the icon and ends inside the button.
            button->titleLabel()->setFont(ui::Font::systemFont(kPanelTitleFontSize));
            button->setTitleEdgeInsets(made.titleInsets);
            button->setImageEdgeInsets(made.iconInsets);
            button->addTarget(self(), &DetailNewsViewController::shareNews,
                              ui::kControlEventTouchUpInside);
            m_shareView->addSubview(button);
        }
    }
    return m_shareView;
}

void DetailNewsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    m_isShareViewDisplayed = false;
    auto me = self();

    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    tap->addTarget(me, &DetailNewsViewController::dismissShareFromTap);
    tap->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(me));
    view()->addGestureRecognizer(tap);

    // The bar buttons are made once, from the back button of the first opening.
    auto back = newsbackbutton::make(m_backBtn);
    back->addTarget(me, &DetailNewsViewController::backToMainView, ui::kControlEventTouchUpInside);
    additions::addLeftBarButtonItem(*navigationItem(), ui::BarButtonItem::withCustomView(back));

    auto share = std::make_shared<ui::Button>(
        ui::Rect(screenSize().width - kBarButtonSize, 0, kBarButtonSize, kBarButtonSize));
    share->setBackgroundImage(ui::Image::named(kShareImage), ui::kControlStateNormal);
    share->addTarget(me, &DetailNewsViewController::showShareView, ui::kControlEventTouchUpInside);
    additions::addRightBarButtonItem(*navigationItem(), ui::BarButtonItem::withCustomView(share));

    view()->addSubview(webView());
    view()->addSubview(reLoadButton());
}

void DetailNewsViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // A blank page first: the article read before never shows for the next one.
    m_blankPending = true;
    m_openWhenBlank = false;
    webView()->loadHTMLString(kBlankPage, std::nullopt);
    reLoadButton()->setHidden(true);
    m_isStartLoading = false;
}

void DetailNewsViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // The article's load would cut the blank page short, and the page before would stay on
    // screen until the article came: it waits for the blank page.
    if (m_blankPending)
        m_openWhenBlank = true;
    else
        openArticle();
}

void DetailNewsViewController::openArticle()
{
    if (m_aNews)
        loadWebView();
    else
        webService().getNewsByNewsID(m_newsID);
}

void DetailNewsViewController::blankPageEnded()
{
    m_blankPending = false;
    if (m_openWhenBlank) {
        m_openWhenBlank = false;
        openArticle();
    }
}

void DetailNewsViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    m_openWhenBlank = false;
    webView()->stopLoading();
    if (m_isShareViewDisplayed) {
        shareView()->removeFromSuperview();
        m_isShareViewDisplayed = false;
    }
}

void DetailNewsViewController::viewDidLayoutSubviews()
{
    ui::ViewController::viewDidLayoutSubviews();
    adjustBoundsForTopLayoutGuide(*this);
}

std::string DetailNewsViewController::withQuery(const std::string& address,
                                                const std::string& fields)
{
    return address + (address.find('?') == std::string::npos ? "?" : "&") + fields;
}

void DetailNewsViewController::loadWebView()
{
    if (std::dynamic_pointer_cast<News>(m_aNews) ||
        std::dynamic_pointer_cast<KeyWordsNews>(m_aNews))
        m_newsURL = m_aNews->detailNewsURL();
    loadPage();
    m_currentURL = m_newsURL;
}

void DetailNewsViewController::loadPage()
{
    ui::WebRequest request(withQuery(m_newsURL, std::string(kPageQuery) + escapedToken()));
    request.timeoutInterval = kLoadTimeout;
    webView()->loadRequest(request);
}

void DetailNewsViewController::reloadNews()
{
    reLoadButton()->setHidden(true);
    // An article known only by its id is asked for again.
    if (!m_aNews) {
        webService().getNewsByNewsID(m_newsID);
        return;
    }
    loadPage();
}

void DetailNewsViewController::showReloadButton()
{
    reLoadButton()->setHidden(false);
    view()->setNeedsDisplay();
}

void DetailNewsViewController::getNewsByNewsIDSuccess(const std::shared_ptr<News>& news)
{
    // Read here, before the main thread has the record.
    const std::optional<ns::URL> address = news->imgURL();
    dispatch::async(dispatch::mainQueue(), [page = self(), news] {
        // Only while the page still waits for this article: it may show another one by now.
        if (page->m_aNews || page->m_newsID != news->newsID())
            return;
        page->m_aNews = news;
        page->m_fetchedNews = news;
        page->loadWebView();
    });
    // The thumbnail is read meanwhile, off the main thread, and set there.
    dispatch::async(dispatch::globalQueue(dispatch::kQueuePriorityDefault), [address, news] {
        std::optional<ns::Data> bytes;
        if (address)
            bytes = ns::dataWithContentsOfURL(*address);
        ui::ImageRef image = bytes ? ui::Image::withData(*bytes) : nullptr;
        dispatch::async(dispatch::mainQueue(), [news, image] { news->setImg(image); });
    });
}

void DetailNewsViewController::getNewsByNewsIDFailed(const ns::Error&)
{
    // A tap on the reload button asks again.
    dispatch::async(dispatch::mainQueue(), [page = self()] {
        if (!page->m_aNews)
            page->showReloadButton();
    });
}

void DetailNewsViewController::webViewDidStartLoad(ui::WebView&)
{
    m_isStartLoading = true;
}

void DetailNewsViewController::webViewDidFinishLoad(ui::WebView&)
{
    m_isStartLoading = false;
    if (m_blankPending)
        blankPageEnded();
}

void DetailNewsViewController::didFailLoadWithError(ui::WebView&, const ns::Error& error)
{
    m_isStartLoading = false;
    if (m_blankPending) {
        blankPageEnded();
        return;
    }
    // A load cut short by the next one (or by leaving the page) is no failure to show.
    if (error.domain() == ui::kURLErrorDomain && error.code() == ui::kURLErrorCancelled)
        return;
    showReloadButton();
}

void DetailNewsViewController::backToMainView()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void DetailNewsViewController::showShareView()
{
    if (m_isShareViewDisplayed) {
        shareView()->removeFromSuperview();
    } else if (auto navigation = navigationController()) {
        navigation->view()->addSubview(shareView());
    } else {
        view()->addSubview(shareView());
    }
    m_isShareViewDisplayed = !m_isShareViewDisplayed;
}

void DetailNewsViewController::disMissShareView()
{
    if (!m_isShareViewDisplayed)
        return;
    shareView()->removeFromSuperview();
    m_isShareViewDisplayed = false;
}

void DetailNewsViewController::dismissShareFromTap(ui::GestureRecognizer&)
{
    disMissShareView();
}

void DetailNewsViewController::shareNews(ui::Control& button)
{
    disMissShareView();
    if (!CXApi::isCXAppInstalled()) {
        StatusHUD::showErrorWithStatus(zol::localize(kNotInstalledText));
        return;
    }
    std::string address;
    if (std::dynamic_pointer_cast<News>(m_aNews))
        address = withQuery(m_aNews->detailNewsURL(), kShareQuery);
    else if (std::dynamic_pointer_cast<KeyWordsNews>(m_aNews))
        address = m_aNews->detailNewsURL();
    else
        return;

    auto message = CXMediaMessage::message();
    message->setTitle(m_aNews->header());
    // An article without a summary (one fetched by its id after a push has none) shares no
    // description at all, not an empty one.
    if (!m_aNews->introduction().empty())
        message->setDescription(m_aNews->introduction());
    setThumbnail(*message, m_aNews->img());
    auto page = CXWebpageObject::object();
    page->setWebpageUrl(address);
    message->setMediaObject(page);
    auto request = std::make_shared<SendMessageToCXReq>();
    request->setBText(false);
    request->setMessage(message);
    request->setScene(button.tag() != kChatButtonTag ? 1 : 0);
    // Chatnest's answer counts the article shared now, whatever the page shows by then.
    if (CXApi::sendReq(request))
        m_sharedNews = m_aNews;
}

void DetailNewsViewController::onResp(const std::shared_ptr<BaseResp>& resp)
{
    if (!std::dynamic_pointer_cast<SendMessageToCXResp>(resp) || !m_sharedNews)
        return;
    // One answer per share: a second one counts nothing.
    std::shared_ptr<ArticleRecord> shared = std::move(m_sharedNews);
    m_sharedNews = nullptr;
    if (resp->errCode() != 0)
        return;
    // The request keeps the delegate it was sent with: this one knows the record.
    NewsWebServices& service = webService();
    auto counter = std::make_shared<ShareCount>(shared, self());
    service.setDelegate(counter);
    service.addShareCountOfNews(NewsWebServices::kAppType, shared->newsID());
    service.setDelegate(std::static_pointer_cast<NewsWebServicesDelegate>(self()));
}

void DetailNewsViewController::shareCounted(const std::shared_ptr<ArticleRecord>& record)
{
    // A record fetched by id lacks what the store keeps of the article; writing it back would
    // lose that.
    if (record != m_fetchedNews.lock()) {
        if (auto news = std::dynamic_pointer_cast<News>(record))
            localService().updateNews(*news);
        else if (auto keyWordsNews = std::dynamic_pointer_cast<KeyWordsNews>(record))
            localService().updateKeyWordNews(*keyWordsNews);
    }
    ns::NotificationCenter::defaultCenter().post(
        kUpdateShareCountNotification, nullptr,
        ns::Dictionary{
            {kShareUserInfoKey, ns::Value(std::static_pointer_cast<ns::Object>(record))}});
}
