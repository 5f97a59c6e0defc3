#pragma once

// The articles of one keyword, pushed by the module's root when the user taps a keyword: the
// twin of the list by date, paging by article id with pull-to-refresh and load-more, 20
// articles a request with the keyword as the request's tag, 3 s pull spinners, thumbnails
// loaded when scrolling stops, and read marks. It differs in that every appearance empties the
// list, shows the HUD and loads the keyword's articles anew from the store and the server (also
// when the user comes back from the article page); a failure shows the HUD's error and an empty
// table, even with stored articles; every reply, an empty one too, rebuilds the rows from the
// store; and a tap opens the shared article page itself. Share counts are kept on the records
// but not shown.
//
// Made once by the root from the interface file "KeyWordsNewListViewController" and reused for
// every keyword. Main thread only: the server client's answers and the thumbnail loads move to
// the main queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/PullRefreshTableView.h"
#include "framework/ZolViewController.h"
#include "news/NewsWebServicesDelegate.h"
#include "uikit/TableView.h"

namespace ui {
class Button;
}

class DetailNewsViewController;
class KeyWordsNews;
template <class Record, class Cell> class ArticleListRows;
class KeyWordsNewsCell;
class NewsLocalServices;
class NewsWebServices;

class KeyWordsNewListViewController : public ZolViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public PullRefreshTableViewDelegate,
                                      public NewsWebServicesDelegate {
    UI_CLASS(KeyWordsNewListViewController)

    /// The interface file the root makes the screen from.
    static constexpr const char* kNibName = "KeyWordsNewListViewController";
    /// Articles asked for by each request and read from the store by each page.
    static constexpr int32_t kRequestCount = 20;
    static constexpr double kPullSpinnerDuration = 3.0;
    static constexpr int kMemoryWarningKeepDistance = 11;

    KeyWordsNewListViewController() : KeyWordsNewListViewController(std::string(kNibName)) {}
    explicit KeyWordsNewListViewController(std::optional<std::string> nibName);
    ~KeyWordsNewListViewController() override;

    // Screen events.
    void viewDidLoad() override;
    /// Empties the list.
    void viewWillAppear(bool animated) override;
    /// Titles the bar with the keyword, shows the HUD and loads the list.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    /// The bar's title colour, the back button and the table.
    void setUpSubViews();
    /// Prepares the placeholder pictures, fills the rows from the store and asks the server.
    void setUpData();
    /// Pops this screen.
    void backToMainView();
    std::string getCurrentLastestNews_idString() const;
    void setCurrentMaxNews_idAndCurrentMinNews_id();
    void refreshTableView();
    /// End the pull-to-refresh and the load-more spinners (3 s after their pulls).
    void refreshTable();
    void loadMoreDataToTable();
    /// Reloads the visible rows whose thumbnail was never fetched, unless a pull is running.
    void loadImagesForOnscreenRows();

    // The server client (on its request queue).
    void getKeyWordNewsSuccess(const std::vector<std::shared_ptr<KeyWordsNews>>& list,
                               const std::string& request_type) override;
    void getKeyWordNewsFailed(const std::optional<ns::Error>& error) override;

    // The pull gestures.
    void pullRefreshTableViewDidTriggerRefresh(PullRefreshTableView& table) override;
    void pullRefreshTableViewDidTriggerLoadMore(PullRefreshTableView& table) override;

    // The table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& path) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    int32_t currentMaxNews_id() const { return m_currentMaxNews_id; }
    int32_t currentMinNews_id() const { return m_currentMinNews_id; }
    bool isdragOn() const;
    bool isDragDown() const;
    /// The rows, in display order.
    const std::vector<std::shared_ptr<KeyWordsNews>>& keyWordsNews() const
    {
        return m_keyWordsNews;
    }
    /// The keyword of the list.
    const std::string& keyWords() const { return m_keyWords; }
    void setKeyWords(std::string keyWords) { m_keyWords = std::move(keyWords); }
    /// The opener's back button, whose look this screen's back button copies.
    const std::shared_ptr<ui::Button>& backBtn() const { return m_backBtn; }
    void setBackBtn(std::shared_ptr<ui::Button> button) { m_backBtn = std::move(button); }
    const std::shared_ptr<PullRefreshTableView>& tableView() const { return m_tableView; }
    /// Thumbnails being read or written off the main thread now.
    size_t thumbnailLoadsInFlight() const;

private:
    using Rows = ArticleListRows<KeyWordsNews, KeyWordsNewsCell>;
    Rows& rows();
    std::shared_ptr<KeyWordsNewListViewController> self();
    NewsWebServices& webService();
    NewsLocalServices& localservice();
    void mergeNews(const std::vector<std::shared_ptr<KeyWordsNews>>& list,
                   const std::string& requestType);
    void loadFailed();
    void requestShareCounts();
    void applyShareCounts(const std::vector<int32_t>& ids, const ns::Array& counts);

    int32_t m_currentMaxNews_id = 0;
    int32_t m_currentMinNews_id = 0;
    std::vector<std::shared_ptr<KeyWordsNews>> m_keyWordsNews;
    std::shared_ptr<DetailNewsViewController> m_detailNewsViewController;
    std::shared_ptr<NewsWebServices> m_webService;
    std::shared_ptr<NewsLocalServices> m_localservice;
    std::string m_keyWords;
    std::shared_ptr<PullRefreshTableView> m_tableView;
    std::shared_ptr<ui::Button> m_backBtn;
    std::shared_ptr<Rows> m_rows;
};
