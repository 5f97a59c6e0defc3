#pragma once

// The news module's page of articles by date: one table, newest first, filled from the local
// article store at once and then from the news server, 20 articles a request. Pulling the table
// down asks for newer articles, pulling it up at the end for older ones; each pull's spinner
// runs 3 s on the clock whether the reply has come or not. Every reply goes into the store and
// the rows are rebuilt from the store, so the list never shows a gap. Share counts are asked for
// after each reply and applied by article id. Thumbnails load off the main thread once
// scrolling stops, only for visible rows; an "http" thumbnail is kept as a file in the store's
// "Image" directory and the article then points at that file. A tap marks the article read and
// hands it to the delegate; "updateShareCount" from the article page adds one share to the row.
//
// Made by the module's root from the interface file "NewsListViewController", whose root view
// holds the table. Main thread only: the server client's callbacks and the thumbnail loads hand
// their results to the main queue.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/PullRefreshTableView.h"
#include "news/NewsWebServicesDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/TableView.h"
#include "uikit/ViewController.h"

namespace ns {
class Notification;
} // namespace ns

class News;
class NewsListViewControllerDelegate;
template <class Record, class Cell> class ArticleListRows;
class NewsListCell;
class NewsLocalServices;
class NewsWebServices;

class NewsListViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public PullRefreshTableViewDelegate,
                               public NewsWebServicesDelegate {
    UI_CLASS(NewsListViewController)

    /// The interface file the root makes the screen from.
    static constexpr const char* kNibName = "NewsListViewController";
    /// Articles asked for by each request and read from the store by each page.
    static constexpr int32_t kRequestCount = 20;
    /// How long each pull's spinner runs, in seconds.
    static constexpr double kPullSpinnerDuration = 3.0;
    /// Rows at least this far from the middle of the screen lose their thumbnail on a memory
    /// warning.
    static constexpr int kMemoryWarningKeepDistance = 11;

    /// The opaque background of the article lists' tables.
    static ui::Color tableBackgroundColor();

    NewsListViewController() : NewsListViewController(std::string(kNibName)) {}
    explicit NewsListViewController(std::optional<std::string> nibName);
    ~NewsListViewController() override;

    // Screen events.
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    /// Prepares the two placeholder pictures, fills the rows from the store and sends the first
    /// request.
    void setUpData();
    /// Builds the table, hidden until the first reply or failure.
    void setUpSubView();
    /// The ids of the first 20 rows, in row order, joined by ","; "" for no rows.
    std::string getCurrentLastestNews_idString() const;
    /// Recomputes the highest and lowest id of the rows (0 and 0 for none).
    void setCurrentMaxNews_idAndCurrentMinNews_id();
    void refreshTableView();
    /// End the pull-to-refresh and the load-more spinners (3 s after their pulls).
    void refreshTable();
    void loadMoreDataToTable();
    /// Reloads the visible rows whose thumbnail was never fetched, unless a pull is running.
    void loadImagesForOnscreenRows();
    /// "updateShareCount": one share more for every row of the shared article.
    void updateShareCount(const ns::Notification& notification);

    // The server client (on its request queue).
    void getNewsSuccess(const std::vector<std::shared_ptr<News>>& list,
                        const std::string& request_type) override;
    void getNewsFailed(const std::optional<ns::Error>& error) override;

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
    const std::vector<std::shared_ptr<News>>& newsArray() const { return m_newsArray; }
    std::shared_ptr<NewsListViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NewsListViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<PullRefreshTableView>& newsTableView() const { return m_newsTableView; }
    const ui::ImageRef& loadingImage();
    const ui::ImageRef& loadFailImage();
    /// Thumbnails being read or written off the main thread now.
    size_t thumbnailLoadsInFlight() const;

private:
    using Rows = ArticleListRows<News, NewsListCell>;
    Rows& rows();
    std::shared_ptr<NewsListViewController> self();
    NewsWebServices& webService();
    NewsLocalServices& localservice();
    /// The first reply or failure came: the table shows, the HUD goes.
    void showRows();
    /// Takes a page reply into the store and the rows.
    void mergeNews(const std::vector<std::shared_ptr<News>>& list, const std::string& requestType);
    /// Sets the counts of the ids (one count per id, in the order sent) on their rows.
    void applyShareCounts(const std::vector<int32_t>& ids, const ns::Array& counts);
    void requestShareCounts();

    int32_t m_currentMaxNews_id = 0;
    int32_t m_currentMinNews_id = 0;
    std::vector<std::shared_ptr<News>> m_newsArray;
    std::shared_ptr<NewsWebServices> m_webService;
    std::shared_ptr<NewsLocalServices> m_localservice;
    std::shared_ptr<Rows> m_rows;
    std::weak_ptr<NewsListViewControllerDelegate> m_delegate;
    std::shared_ptr<PullRefreshTableView> m_newsTableView;
};
