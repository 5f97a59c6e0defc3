/*
 * Builds the news module's root screen. The constructor points the Common from shareInstance at a
 * default server and token. viewDidLoad puts the switch into the navigation bar and adds the
 * keyword groups page as a child. It then selects the by-date segment and runs segmentValueChange
 * once; that makes the article list page, stacks its view and swaps it to the front. Each later
 * change of the switch swaps the two pages' positions among the root view's subviews again. Taps
 * reported by the pages, and openDetailNewsViewWithNewsID, push the keyword list or the shared
 * article page unless it is already on top.
 */
#include "news/NewsViewController.h"

#include <algorithm>

#include "core/NSString+Zol.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "news/Common.h"
#include "news/DetailNewsViewController.h"
#include "news/KeyWordsNewListViewController.h"
#include "news/News.h"
#include "news/NewsInterfaces.h"
#include "news/NewsListViewController.h"
#include "news/NewsSearchViewController.h"
#include "news/NewsViewControllerDelegate.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/SegmentedControl.h"

namespace {

constexpr const char* kKeyWordsTitle = "关键词";
constexpr const char* kByDateTitle = "按日期";
constexpr const char* kLeftOnImage = "news_button_left_on";
constexpr const char* kLeftOffImage = "news_button_left_off";
constexpr const char* kRightOnImage = "news_button_right_on";
constexpr const char* kRightOffImage = "news_button_right_off";
constexpr const char* kDividerImage = "news_split";
// The switch's top in the bar when it is made, and how far it is moved up once in the bar.
constexpr double kSegmentTop = 10;
constexpr double kSegmentLift = 3;

// Runs registerContainer once at static initialization; the bool exists only to give the call a
// place to run.
[[maybe_unused]] const bool kInterfaceRegistered =
    newsinterfaces::registerContainer(NewsViewController::kNibName);

// The position of `view` among the subviews of `parent`.
uint32_t positionOf(const ui::View& parent, const ui::View& view)
{
    const auto& subviews = parent.subviews();
    auto found = std::find_if(subviews.begin(), subviews.end(),
                              [&](const ui::ViewRef& each) { return each.get() == &view; });
    // If `view` is not among the subviews, the result equals the subview count.
    return static_cast<uint32_t>(found - subviews.begin());
}

} // namespace

NewsViewController::NewsViewController() : NewsViewController(std::nullopt) {}

// Every construction writes the defaults into Common, so setWebServiceURL and setToken must come
// after construction to take effect.
NewsViewController::NewsViewController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName)), m_common(Common::shareInstance())
{
    m_common->setWebUrl(ns::URL::URLWithString(kDefaultWebServiceURL));
    m_common->setToken(std::string(kFallbackToken));
}

NewsViewController::~NewsViewController()
{
    // A hidden switch of a screen that is gone would stay in the shared bar for ever.
    if (m_segment)
        m_segment->removeFromSuperview();
}

std::shared_ptr<NewsViewController> NewsViewController::self()
{
    return std::static_pointer_cast<NewsViewController>(shared_from_this());
}

void NewsViewController::setWebServiceURL(std::optional<ns::URL> url)
{
    m_webServiceURL = std::move(url);
    // Also kept locally, so webServiceURL() returns what the opener gave rather than reading
    // Common.
    m_common->setWebUrl(m_webServiceURL);
}

void NewsViewController::setToken(std::optional<std::string> token)
{
    m_token = std::move(token);
    m_common->setToken(m_token);
}

const std::shared_ptr<NewsListViewController>& NewsViewController::newsListViewController()
{
    // segmentValueChange adds this page's view only while this member is still empty, so the
    // page's first creation has to happen there for its view to be stacked.
    if (!m_newsListViewController) {
        m_newsListViewController =
            std::make_shared<NewsListViewController>(NewsListViewController::kNibName);
        m_newsListViewController->setDelegate(
            std::static_pointer_cast<NewsListViewControllerDelegate>(self()));
    }
    return m_newsListViewController;
}

const std::shared_ptr<NewsSearchViewController>& NewsViewController::newsSearchViewController()
{
    if (!m_newsSearchViewController) {
        m_newsSearchViewController =
            std::make_shared<NewsSearchViewController>(NewsSearchViewController::kNibName);
        m_newsSearchViewController->setDelegate(
            std::static_pointer_cast<NewsSearchViewControllerDelegate>(self()));
    }
    return m_newsSearchViewController;
}

const std::shared_ptr<KeyWordsNewListViewController>&
NewsViewController::keyWordsNewListViewController()
{
    if (!m_keyWordsNewListViewController)
        m_keyWordsNewListViewController = std::make_shared<KeyWordsNewListViewController>(
            KeyWordsNewListViewController::kNibName);
    return m_keyWordsNewListViewController;
}

const std::shared_ptr<DetailNewsViewController>& NewsViewController::detailNewsViewController()
{
    // The article page comes from DetailNewsViewController::shareInstance rather than being made
    // per root screen.
    if (!m_detailNewsViewController)
        m_detailNewsViewController = DetailNewsViewController::shareInstance();
    return m_detailNewsViewController;
}

const std::shared_ptr<ui::SegmentedControl>& NewsViewController::segment()
{
    if (!m_segment) {
        // Centred horizontally; on a 320-point screen, x = 160 - 80 = 80.
        const double width = ui::Screen::mainScreen()->bounds().size.width;
        m_segment = std::make_shared<ui::SegmentedControl>(
            ui::Rect(width * 0.5 - kSegmentWidth / 2, kSegmentTop, kSegmentWidth, kSegmentHeight));
    }
    return m_segment;
}

void NewsViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setUpNavigationBar();
    setUpSubView();
    // setUpNavigationBar left the keyword segment selected. Calling the handler directly here
    // makes the list page and moves it to the front, so by-date is shown first.
    segment()->setSelectedSegmentIndex(kByDateSegment);
    segmentValueChange(*segment());
}

void NewsViewController::setUpNavigationBar()
{
    auto navigation = navigationController();
    // Without a navigation controller, the switch never enters a bar and no back button is added.
    if (!navigation)
        return;
    const auto& bar = navigation->navigationBar();
    bar->setTintColor(ui::Color::whiteColor());

    ui::SegmentedControl& control = *segment();
    ui::TitleTextAttributes normal;
    normal.font = ui::Font::boldSystemFont(16);
    normal.textColor = ui::Color::blackColor();
    control.setTitleTextAttributes(normal, ui::kControlStateNormal);
    ui::TitleTextAttributes pressed;
    pressed.textColor = ui::Color::blackColor();
    control.setTitleTextAttributes(pressed, ui::kControlStateHighlighted);
    control.setTitleTextAttributes(pressed, ui::kControlStateSelected);
    // Segments are inserted at the fixed indices that showSelection and the segment constants
    // assume: keywords at 0, by-date at 1.
    control.insertSegmentWithTitle(zol::localize(kKeyWordsTitle), kKeyWordsSegment, true);
    control.insertSegmentWithTitle(zol::localize(kByDateTitle), kByDateSegment, true);
    control.addTarget(self(), &NewsViewController::segmentValueChange,
                      ui::kControlEventValueChanged);
    control.setSegmentedControlStyle(ui::SegmentedControlStyle::Plain);
    // The background images depend on the selected segment, so they are set by hand to match the
    // selection.
    control.setSelectedSegmentIndex(kKeyWordsSegment);
    showSelection(kKeyWordsSegment);
    const ui::ImageRef divider = ui::Image::named(kDividerImage);
    // One divider is set for both orders of selected and normal neighbours, so it looks the same
    // whichever side is on.
    control.setDividerImage(divider, ui::kControlStateSelected, ui::kControlStateNormal,
                            ui::BarMetrics::Default);
    control.setDividerImage(divider, ui::kControlStateNormal, ui::kControlStateSelected,
                            ui::BarMetrics::Default);
    // In the bar itself, not as the title view: the bar keeps it where it is put.
    bar->addSubview(m_segment);

    // The back button comes from the opener through setBackButton; without one, the bar's left
    // side is left alone.
    if (m_backButton) {
        m_backButton->addTarget(self(), &NewsViewController::backBtClick,
                                ui::kControlEventTouchUpInside);
        additions::addLeftBarButtonItem(*navigationItem(),
                                        ui::BarButtonItem::withCustomView(m_backButton));
    }
    ui::Rect frame = control.frame();
    // Lifts the switch once it is in the bar, for example from y 10 to 7.
    frame.origin.y -= kSegmentLift;
    control.setFrame(frame);
}

void NewsViewController::setUpSubView()
{
    view()->setBackgroundColor(
        UITableViewEx::skinBackgroundColor().value_or(ui::Color::whiteColor()));
    // Only the keyword groups page is added here; the list page is added by the first
    // segmentValueChange, so its view is stacked after this one.
    const auto& search = newsSearchViewController();
    addChildViewController(search);
    view()->addSubview(search->view());
}

void NewsViewController::showSelection(int selected)
{
    // Each case pairs the selected segment's "on" image with the other segment's "off" image; any
    // other index leaves the backgrounds unchanged.
    const char* selectedImage = nullptr;
    const char* normalImage = nullptr;
    if (selected == kKeyWordsSegment) {
        selectedImage = kLeftOnImage;
        normalImage = kRightOffImage;
    } else if (selected == kByDateSegment) {
        selectedImage = kRightOnImage;
        normalImage = kLeftOffImage;
    } else {
        return;
    }
    segment()->setBackgroundImage(ui::Image::named(selectedImage), ui::kControlStateSelected,
                                  ui::BarMetrics::Default);
    segment()->setBackgroundImage(ui::Image::named(normalImage), ui::kControlStateNormal,
                                  ui::BarMetrics::Default);
}

void NewsViewController::segmentValueChange(ui::Control& control)
{
    ui::View& root = *view();
    const auto& search = newsSearchViewController();
    // First call: the list view is added on top, then the groups view is brought back to the
    // front, so the swap below leaves the list in front.
    if (!m_newsListViewController) {
        const auto& list = newsListViewController();
        addChildViewController(list);
        root.addSubview(list->view());
        root.bringSubviewToFront(search->view().get());
    }
    // Positions are read again on every change; if the list is at 0 and the groups at 1, the
    // exchange puts the groups at 0 and the list at 1.
    m_newsListViewIndex = positionOf(root, *m_newsListViewController->view());
    m_newsSearchViewIndex = positionOf(root, *search->view());
    // Each change swaps which page is in front; the segments alternate with it.
    root.exchangeSubview(m_newsListViewIndex, m_newsSearchViewIndex);
    // The cast relies on the switch being the sender, as in both calls set up in this file.
    showSelection(static_cast<ui::SegmentedControl&>(control).selectedSegmentIndex());
}

void NewsViewController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    // The switch lives in the shared navigation bar, so it is shown only while this screen
    // appears.
    segment()->setHidden(false);
}

void NewsViewController::viewWillDisappear(bool animated)
{
    ZolViewController::viewWillDisappear(animated);
    // Hidden so screens pushed above this one do not show the switch in the shared bar.
    segment()->setHidden(true);
}

void NewsViewController::backBtClick(ui::Control& button)
{
    // A delegate takes over the back tap entirely; the fallback below runs only when there is
    // none.
    if (auto target = delegate()) {
        target->backButtonClick(static_cast<ui::Button&>(button));
        return;
    }
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Only a tab-bar navigation controller gets its tab bar shown again before popping to the
    // root.
    if (auto tabs = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tabs->showTabbar();
    navigation->popToRootViewControllerAnimated(true);
}

bool NewsViewController::isOnTop(const std::shared_ptr<ui::ViewController>& screen)
{
    auto navigation = navigationController();
    // Returning true when there is no navigation also makes callers skip their push, since there
    // is nothing to push onto.
    return !navigation || navigation->topViewController() == screen;
}

void NewsViewController::newsListView(NewsListViewController&,
                                      const std::shared_ptr<News>& withANews)
{
    const auto& page = detailNewsViewController();
    // Skips a second push when the shared article page is already on top, for example after a
    // quick double tap.
    if (isOnTop(page))
        return;
    page->setANews(withANews);
    page->setBackBtn(m_backButton);
    navigationController()->pushViewController(page, true);
}

void NewsViewController::newSearchView(NewsSearchViewController&, ui::Button& button)
{
    const auto& list = keyWordsNewListViewController();
    if (isOnTop(list))
        return;
    // The keyword passed to the list page is the tapped button's title.
    list->setKeyWords(button.titleLabel()->text());
    list->setBackBtn(m_backButton);
    navigationController()->pushViewController(list, true);
}

void NewsViewController::openDetailNewsViewWithNewsID(int32_t newsID)
{
    const auto& page = detailNewsViewController();
    if (isOnTop(page))
        return;
    // The article object is cleared and only the id is given, so the shared page does not keep an
    // article set by an earlier newsListView.
    page->setANews(nullptr);
    page->setNewsID(newsID);
    page->setBackBtn(m_backButton);
    navigationController()->pushViewController(page, true);
}
