#pragma once

// The news module's root screen, through which the rest of the app enters the module. Pushed
// onto the opener's navigation controller, it puts a two-segment switch into that navigation bar
// ("关键词": the keyword groups, "按日期": the articles by date, shown first) and holds the two
// pages as stacked child views, swapping which is in front at each change of the switch. It
// pushes a keyword's list or the shared article page when a page reports a tap, and the article
// page for an article id after a news push. It fills the module's shared settings (Common): the
// news server's base URL and the token every request carries. The back button comes from the
// opener; its tap goes to the delegate, or, without one, shows the tab bar and returns to the
// navigation root.
//
// An opener calls, in this order: the constructor, setBackButton, setWebServiceURL, setToken,
// setDelegate, then pushes the screen, and only to open one article openDetailNewsViewWithNewsID
// right after the push. The URL and token must be set before the view loads: the pages are made
// when it loads, and each page's server client copies the token when it is made.
//
// The switch stays in the shared navigation bar while the screen lives, shown only while the
// screen is; it leaves the bar with the screen. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "framework/ZolViewController.h"
#include "news/NewsListViewControllerDelegate.h"
#include "news/NewsSearchViewControllerDelegate.h"

namespace ui {
class Button;
class Control;
class SegmentedControl;
} // namespace ui

class Common;
class DetailNewsViewController;
class KeyWordsNewListViewController;
class NewsListViewController;
class NewsSearchViewController;
class NewsViewControllerDelegate;

class NewsViewController : public ZolViewController,
                           public NewsSearchViewControllerDelegate,
                           public NewsListViewControllerDelegate {
    UI_CLASS(NewsViewController)

    /// The interface file the module's own app delegate makes the screen from.
    static constexpr const char* kNibName = "NewsViewController";
    /// The base URL Common starts with until the opener gives its own.
    static constexpr const char* kDefaultWebServiceURL = "http://127.0.0.1:8080/";
    /// The token Common starts with until the opener gives its own.
    static constexpr const char* kFallbackToken = "eron:abrew:2e3v3o6b4e3s53c25k6x6i6l8n8l8v99";
    static constexpr int kKeyWordsSegment = 0;
    static constexpr int kByDateSegment = 1;
    /// The switch's width and height in the bar.
    static constexpr double kSegmentWidth = 160;
    static constexpr double kSegmentHeight = 30;

    /// Writes the default base URL and the fallback token into Common.
    NewsViewController();
    explicit NewsViewController(std::optional<std::string> nibName);
    /// Takes the switch out of the navigation bar.
    ~NewsViewController() override;

    // Screen events.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    /// Tints the bar, makes the switch, puts it into the bar and the back button at the left.
    void setUpNavigationBar();
    /// The skin's background and the keyword groups' view.
    void setUpSubView();
    /// The switch changed: swaps the two pages and the segments' backgrounds.
    void segmentValueChange(ui::Control& segment);
    /// The back button: to the delegate, or back to the navigation root.
    void backBtClick(ui::Control& button);

    // What the pages report, and the opener's way to one article.
    void newsListView(NewsListViewController& listView,
                      const std::shared_ptr<News>& withANews) override;
    void newSearchView(NewsSearchViewController& searchView, ui::Button& button) override;
    void openDetailNewsViewWithNewsID(int32_t newsID);

    /// Positions of the two pages' views among the view's subviews, at the last switch.
    uint32_t newsListViewIndex() const { return m_newsListViewIndex; }
    uint32_t newsSearchViewIndex() const { return m_newsSearchViewIndex; }
    // The pages, made on first use.
    const std::shared_ptr<NewsListViewController>& newsListViewController();
    const std::shared_ptr<NewsSearchViewController>& newsSearchViewController();
    const std::shared_ptr<KeyWordsNewListViewController>& keyWordsNewListViewController();
    const std::shared_ptr<DetailNewsViewController>& detailNewsViewController();
    /// The switch, made on first use.
    const std::shared_ptr<ui::SegmentedControl>& segment();

    const std::optional<ns::URL>& webServiceURL() const { return m_webServiceURL; }
    /// Kept, and copied into Common.
    void setWebServiceURL(std::optional<ns::URL> url);
    const std::optional<std::string>& token() const { return m_token; }
    /// Kept, and copied into Common.
    void setToken(std::optional<std::string> token);
    std::shared_ptr<NewsViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NewsViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<ui::Button>& backButton() const { return m_backButton; }
    void setBackButton(std::shared_ptr<ui::Button> button) { m_backButton = std::move(button); }

private:
    std::shared_ptr<NewsViewController> self();
    /// `screen` is the top screen already (or there is no navigation to push it on).
    bool isOnTop(const std::shared_ptr<ui::ViewController>& screen);
    /// The segments' backgrounds for the selected segment.
    void showSelection(int selected);

    uint32_t m_newsListViewIndex = 0;
    uint32_t m_newsSearchViewIndex = 0;
    std::shared_ptr<NewsListViewController> m_newsListViewController;
    std::shared_ptr<NewsSearchViewController> m_newsSearchViewController;
    std::shared_ptr<KeyWordsNewListViewController> m_keyWordsNewListViewController;
    std::shared_ptr<DetailNewsViewController> m_detailNewsViewController;
    std::shared_ptr<ui::SegmentedControl> m_segment;
    std::optional<ns::URL> m_webServiceURL;
    std::optional<std::string> m_token;
    std::shared_ptr<Common> m_common;
    std::weak_ptr<NewsViewControllerDelegate> m_delegate;
    std::shared_ptr<ui::Button> m_backButton;
};
