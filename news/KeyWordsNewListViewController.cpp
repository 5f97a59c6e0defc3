/*
 * Drives the screen that lists one keyword's articles. Each appearance empties the rows, and then
 * setUpData fills them from the local store and asks the web service for newer ones. Replies
 * arrive through the NewsWebServicesDelegate callbacks and move to the main queue. There mergeNews
 * rebuilds m_keyWordsNews from the store, retakes the id bounds that the next request pages from,
 * reloads the table and asks for share counts. Pull-to-refresh and load-more send the same kind of
 * request, starting from the newest or the oldest id. The ArticleListRows helper is built on first
 * use from m_keyWordsNews and the store; it draws the cells, loads thumbnails and marks rows read.
 */
#include "news/KeyWordsNewListViewController.h"

#include <tuple>

#include "core/NSString+Zol.h"
#include "dispatch/Queue.h"
#include "foundation/Date.h"
#include "foundation/Perform.h"
#include "framework/StatusHUD.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "news/ArticleListRows.h"
#include "news/ArticleRows.h"
#include "news/DetailNewsViewController.h"
#include "news/KeyWordsNews.h"
#include "news/KeyWordsNewsCell.h"
#include "news/NewsBackButton.h"
#include "news/NewsInterfaces.h"
#include "news/NewsListViewController.h"
#include "news/NewsLocalServices.h"
#include "news/NewsWebServices.h"
#include "news/ShareCountRequest.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kLoadingImage = "news_loading";
constexpr const char* kLoadFailImage = "news_Load_Fail";
constexpr const char* kLoadingText = "正在加载...";
constexpr const char* kNetworkErrorText = "网络异常.";

// Calls registerContainer once during static initialisation; the stored flag itself is never read.
[[maybe_unused]] const bool kInterfaceRegistered =
    newsinterfaces::registerContainer(KeyWordsNewListViewController::kNibName);

} // namespace

KeyWordsNewListViewController::KeyWordsNewListViewController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

KeyWordsNewListViewController::~KeyWordsNewListViewController()
{
    m_keyWordsNews.clear();
}

// shared_from_this needs the screen to be owned by a shared_ptr already, so the constructor never
// calls it; every delegate and callback registration below goes through this method.
std::shared_ptr<KeyWordsNewListViewController> KeyWordsNewListViewController::self()
{
    return std::static_pointer_cast<KeyWordsNewListViewController>(shared_from_this());
}

// The client is made on the first call, with this screen as its delegate, so its answers reach
// getKeyWordNewsSuccess and getKeyWordNewsFailed; later calls reuse the same client.
NewsWebServices& KeyWordsNewListViewController::webService()
{
    if (!m_webService) {
        m_webService = NewsWebServices::make();
        m_webService->setDelegate(std::static_pointer_cast<NewsWebServicesDelegate>(self()));
    }
    return *m_webService;
}

// The store is the shared instance, fetched on the first call and kept from then on.
NewsLocalServices& KeyWordsNewListViewController::localservice()
{
    if (!m_localservice)
        m_localservice = NewsLocalServices::shareInstance();
    return *m_localservice;
}

void KeyWordsNewListViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    // Uses the skin's table background when one is set, otherwise white.
    view()->setBackgroundColor(
        UITableViewEx::skinBackgroundColor().value_or(ui::Color::whiteColor()));
    setUpSubViews();
}

void KeyWordsNewListViewController::setUpSubViews()
{
    if (auto navigation = navigationController()) {
        ui::TitleTextAttributes title = navigation->navigationBar()->titleTextAttributes();
        title.textColor = ui::Color::blackColor();
        navigation->navigationBar()->setTitleTextAttributes(title);
    }
    // The back button is built from m_backBtn here, while the view loads, so setBackBtn only
    // changes its look if it is called before then.
    auto back = newsbackbutton::make(m_backBtn);
    back->addTarget(self(), &KeyWordsNewListViewController::backToMainView,
                    ui::kControlEventTouchUpInside);
    additions::addLeftBarButtonItem(*navigationItem(), ui::BarButtonItem::withCustomView(back));

    // As wide as the screen: the rows place their dates from its right edge.
    const ui::Size screen = ui::Screen::mainScreen()->bounds().size;
    m_tableView = std::make_shared<PullRefreshTableView>(
        ui::Rect(0, 0, screen.width, screen.height - newsinterfaces::kBarsHeight),
        ui::TableViewStyle::Plain);
    // The same shared pointer serves the table as its pull delegate, data source and delegate.
    auto me = self();
    m_tableView->setPullDelegate(std::static_pointer_cast<PullRefreshTableViewDelegate>(me));
    m_tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    m_tableView->setBackgroundColor(NewsListViewController::tableBackgroundColor());
    // Gives the table to the rows helper, making the helper if it does not exist yet, so the
    // helper can reload the table and find the rows on screen.
    rows().setTable(m_tableView);
    view()->addSubview(m_tableView);
}

void KeyWordsNewListViewController::viewWillAppear(bool)
{
    // Clearing the rows and then reloading blanks the table while the new load runs; viewDidAppear
    // then starts that load.
    m_keyWordsNews.clear();
    refreshTableView();
}

void KeyWordsNewListViewController::viewDidAppear(bool)
{
    navigationItem()->setTitle(m_keyWords);
    // The HUD stays up until mergeNews dismisses it, loadFailed replaces it with the error, or
    // viewWillDisappear dismisses it.
    StatusHUD::showWithStatus(zol::localize(kLoadingText));
    setUpData();
}

void KeyWordsNewListViewController::viewWillDisappear(bool animated)
{
    ZolViewController::viewWillDisappear(animated);
    StatusHUD::dismiss();
}

void KeyWordsNewListViewController::setUpData()
{
    // Gives the helper the names of the loading and load-failure placeholder pictures.
    rows().prepare(kLoadingImage, kLoadFailImage);

    // The stored rows show once the server's reply has been merged with them.
    m_keyWordsNews = localservice().getLatestNews(kRequestCount, m_keyWords);
    // The bounds come from the stored rows, so the first request starts from the newest stored id.
    setCurrentMaxNews_idAndCurrentMinNews_id();
    webService().getLeatestNews(m_currentMaxNews_id, kRequestCount, m_keyWords,
                                getCurrentLastestNews_idString());
}

void KeyWordsNewListViewController::backToMainView()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

std::string KeyWordsNewListViewController::getCurrentLastestNews_idString() const
{
    return articlerows::idString(m_keyWordsNews, kRequestCount);
}

void KeyWordsNewListViewController::setCurrentMaxNews_idAndCurrentMinNews_id()
{
    std::tie(m_currentMaxNews_id, m_currentMinNews_id) = articlerows::idBounds(m_keyWordsNews);
}

void KeyWordsNewListViewController::refreshTableView()
{
    if (m_tableView)
        m_tableView->reloadData();
}

void KeyWordsNewListViewController::refreshTable()
{
    rows().endRefresh();
}

void KeyWordsNewListViewController::loadMoreDataToTable()
{
    rows().endLoadMore();
}

void KeyWordsNewListViewController::loadImagesForOnscreenRows()
{
    rows().loadImagesForOnscreenRows();
}

// The bounds are retaken from the rows shown now, so the refresh asks from the newest id on
// screen, with the same page size and keyword as the first load.
void KeyWordsNewListViewController::pullRefreshTableViewDidTriggerRefresh(PullRefreshTableView&)
{
    rows().pullStarted(false);
    setCurrentMaxNews_idAndCurrentMinNews_id();
    webService().getLeatestNews(m_currentMaxNews_id, kRequestCount, m_keyWords,
                                getCurrentLastestNews_idString());
}

// Load-more asks the server for up to kRequestCount articles from the oldest id shown; mergeNews
// handles the reply in its non-forward branch.
void KeyWordsNewListViewController::pullRefreshTableViewDidTriggerLoadMore(PullRefreshTableView&)
{
    rows().pullStarted(true);
    setCurrentMaxNews_idAndCurrentMinNews_id();
    webService().getNewsFrom(m_currentMinNews_id, kRequestCount, m_keyWords,
                             getCurrentLastestNews_idString());
}

// Runs on the server client's queue. The lambda captures the list and the request type by value,
// so both outlive this call.
void KeyWordsNewListViewController::getKeyWordNewsSuccess(
    const std::vector<std::shared_ptr<KeyWordsNews>>& list, const std::string& request_type)
{
    // The reply keeps the screen until it is merged, as the request kept it until now.
    dispatch::async(dispatch::mainQueue(), [screen = self(), list, request_type] {
        screen->mergeNews(list, request_type);
    });
}

// The error is not looked at; every failure ends the same way on the main queue.
void KeyWordsNewListViewController::getKeyWordNewsFailed(const std::optional<ns::Error>&)
{
    dispatch::async(dispatch::mainQueue(), [screen = self()] { screen->loadFailed(); });
}

// Clearing m_keyWordsNews also empties what the next pull pages from, because the bounds are
// retaken from the rows before each request.
void KeyWordsNewListViewController::loadFailed()
{
    StatusHUD::showErrorWithStatus(zol::localize(kNetworkErrorText));
    m_keyWordsNews.clear();
    refreshTableView();
}

void KeyWordsNewListViewController::mergeNews(
    const std::vector<std::shared_ptr<KeyWordsNews>>& list, const std::string& requestType)
{
    // The reply is written to the store first, so both branches read it back together with the
    // articles that were already stored.
    StatusHUD::dismiss();
    localservice().insertKeyWordNews(list);
    // The rows come from the store whether or not the reply held articles.
    if (requestType == NewsWebServices::kRequestTypeForward) {
        // articlerows::mergeNewest is given the current rows, the page size and two store readers
        // for the keyword: one for the newest count articles and one for count articles below an
        // id. Its result replaces the rows.
        m_keyWordsNews = articlerows::mergeNewest(
            m_keyWordsNews, kRequestCount,
            [&](int32_t count) { return localservice().getLatestNews(count, m_keyWords); },
            [&](int32_t below, int32_t count) {
                return localservice().getNewsFrom(below, count, m_keyWords);
            });
    } else {
        // Bounds of the rows as they are now: another reply may have been merged since this
        // request was sent.
        setCurrentMaxNews_idAndCurrentMinNews_id();
        // Any request type other than forward is handled as a load-more page: up to kRequestCount
        // stored articles below the oldest row are appended after the current rows.
        for (auto& record :
             localservice().getNewsFrom(m_currentMinNews_id, kRequestCount, m_keyWords))
            m_keyWordsNews.push_back(std::move(record));
    }
    // The bounds are retaken after the merge, so the next refresh or load-more pages from the rows
    // now shown.
    setCurrentMaxNews_idAndCurrentMinNews_id();
    refreshTableView();
    if (!m_keyWordsNews.empty())
        requestShareCounts();
}

void KeyWordsNewListViewController::requestShareCounts()
{
    // Sends the ids of all rows, in row order, in one request.
    std::vector<int32_t> ids;
    for (const auto& record : m_keyWordsNews)
        ids.push_back(record->newsID());
    // The callback captures a weak pointer, so an answer that arrives after the screen is gone is
    // dropped and does not keep the screen alive.
    std::weak_ptr<KeyWordsNewListViewController> weak = self();
    ShareCountRequest::send(webService(), std::move(ids),
                            [weak](const std::vector<int32_t>& asked, const ns::Array& counts) {
                                if (auto list = weak.lock())
                                    list->applyShareCounts(asked, counts);
                            });
}

void KeyWordsNewListViewController::applyShareCounts(const std::vector<int32_t>& ids,
                                                     const ns::Array& counts)
{
    // The rows show no count: the counts reach the store with the records' next update.
    const size_t count = std::min(ids.size(), counts.size());
    // Pairs ids with counts by position, up to the shorter of the two lists; for example, 20 ids
    // and 18 counts set only the first 18. Each id is checked against every row, so all rows with
    // that id get the count.
    for (size_t i = 0; i < count; ++i) {
        for (const auto& record : m_keyWordsNews) {
            if (record->newsID() == ids[i])
                record->setNumOfShared(static_cast<int32_t>(counts[i].integerValue()));
        }
    }
}

int KeyWordsNewListViewController::numberOfRowsInSection(ui::TableView&, int)
{
    // The row count is read straight from m_keyWordsNews, so a change to the vector only shows in
    // the table after refreshTableView.
    return static_cast<int>(m_keyWordsNews.size());
}

std::optional<double> KeyWordsNewListViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                             const ui::IndexPath&)
{
    // Every row has the cell's fixed height of 72.
    return KeyWordsNewsCell::kRowHeight;
}

std::shared_ptr<ui::TableViewCell>
KeyWordsNewListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& path)
{
    return rows().cellForRow(tableView, path);
}

size_t KeyWordsNewListViewController::thumbnailLoadsInFlight() const
{
    // Returns zero before the rows helper exists, and does not create it.
    return m_rows ? m_rows->thumbnailLoadsInFlight() : 0;
}

KeyWordsNewListViewController::Rows& KeyWordsNewListViewController::rows()
{
    if (!m_rows) {
        // Called first so that m_localservice is set before it is copied into the helper and into
        // its update callback.
        localservice();
        m_rows = std::make_shared<Rows>(
            m_keyWordsNews, m_localservice,
            [store = m_localservice](const KeyWordsNews& record) {
                store->updateKeyWordNews(record);
            },
            Rows::Redraw::WholeCell);
    }
    return *m_rows;
}

bool KeyWordsNewListViewController::isdragOn() const
{
    // Returns false before the helper exists, and does not create it.
    return m_rows && m_rows->isdragOn();
}

bool KeyWordsNewListViewController::isDragDown() const
{
    return m_rows && m_rows->isDragDown();
}

void KeyWordsNewListViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                            const ui::IndexPath& path)
{
    std::shared_ptr<KeyWordsNews> record = rows().markRead(tableView, path);
    // When markRead returns no record for the tapped row, nothing opens.
    if (!record)
        return;
    // The article page is the shared instance, fetched on the first tap and reused for every later
    // one.
    if (!m_detailNewsViewController)
        m_detailNewsViewController = DetailNewsViewController::shareInstance();
    m_detailNewsViewController->setANews(record);
    if (auto navigation = navigationController())
        navigation->pushViewController(m_detailNewsViewController, true);
}

void KeyWordsNewListViewController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate)
{
    // Without deceleration the scroll has already stopped; with it, scrollViewDidEndDecelerating
    // loads the images instead, so each stop loads them once.
    if (!willDecelerate)
        loadImagesForOnscreenRows();
}

void KeyWordsNewListViewController::scrollViewDidEndDecelerating(ui::ScrollView&)
{
    loadImagesForOnscreenRows();
}

void KeyWordsNewListViewController::didReceiveMemoryWarning()
{
    ZolViewController::didReceiveMemoryWarning();
    // Passes kMemoryWarningKeepDistance (11) to the helper's memory-warning handling.
    rows().memoryWarning(kMemoryWarningKeepDistance);
}
