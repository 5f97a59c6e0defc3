/*
 * Runs the list of articles by date. At load it reads the newest stored rows, asks the server for
 * newer ones and keeps the table hidden until the first reply or failure. Replies arrive off the
 * main thread and are merged on it: they go into the local store first, then into m_newsArray, and
 * share counts are then requested for every row. Drawing, thumbnails and drag state belong to a
 * lazily made Rows helper, which is given the array and the store. A share notification from the
 * article page raises the matching row's count.
 */
#include "news/NewsListViewController.h"

#include <tuple>

#include "core/NSString+Zol.h"
#include "dispatch/Queue.h"
#include "foundation/Date.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/URL.h"
#include "framework/StatusHUD.h"
#include "news/ArticleListRows.h"
#include "news/ArticleRows.h"
#include "news/DetailNewsViewController.h"
#include "news/News.h"
#include "news/NewsInterfaces.h"
#include "news/NewsListCell.h"
#include "news/NewsListViewControllerDelegate.h"
#include "news/NewsLocalServices.h"
#include "news/NewsWebServices.h"
#include "news/ShareCountRequest.h"
#include "uikit/Image.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kLoadingImage = "news_loading";
constexpr const char* kLoadFailImage = "news_Load_Fail";
constexpr const char* kLoadingText = "正在加载...";
// Registers the screen's interface container during static initialisation, before any controller
// loads it.
[[maybe_unused]] const bool kInterfaceRegistered =
    newsinterfaces::registerContainer(NewsListViewController::kNibName);

} // namespace

ui::Color NewsListViewController::tableBackgroundColor()
{
    return ui::Color::rgb(249 / 255.0, 247 / 255.0, 247 / 255.0);
}

NewsListViewController::NewsListViewController(std::optional<std::string> nibName)
    : ui::ViewController(std::move(nibName))
{}

NewsListViewController::~NewsListViewController()
{
    m_newsArray.clear();
}

// The delegates and callbacks below take the controller through this shared pointer, so the
// controller must already be owned by one.
std::shared_ptr<NewsListViewController> NewsListViewController::self()
{
    return std::static_pointer_cast<NewsListViewController>(shared_from_this());
}

NewsWebServices& NewsListViewController::webService()
{
    // Made on first use, with this controller as its delegate.
    if (!m_webService) {
        m_webService = NewsWebServices::make();
        m_webService->setDelegate(std::static_pointer_cast<NewsWebServicesDelegate>(self()));
    }
    return *m_webService;
}

NewsLocalServices& NewsListViewController::localservice()
{
    if (!m_localservice)
        m_localservice = NewsLocalServices::shareInstance();
    return *m_localservice;
}

void NewsListViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // The status stays up until showRows runs or the screen disappears.
    StatusHUD::showWithStatus(zol::localize(kLoadingText));
    ns::NotificationCenter::defaultCenter().addObserver(
        self(), &NewsListViewController::updateShareCount,
        std::string(DetailNewsViewController::kUpdateShareCountNotification), nullptr);
    setUpData();
    setUpSubView();
}

void NewsListViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    StatusHUD::dismiss();
}

void NewsListViewController::setUpData()
{
    rows().prepare(kLoadingImage, kLoadFailImage);

    // The stored rows are read first so that the request can send their id bounds and ids.
    m_newsArray = localservice().getLatestNews(kRequestCount);
    setCurrentMaxNews_idAndCurrentMinNews_id();
    webService().getLeatestNews(m_currentMaxNews_id, kRequestCount,
                                getCurrentLastestNews_idString());
}

void NewsListViewController::setUpSubView()
{
    const ui::Size screen = ui::Screen::mainScreen()->bounds().size;
    // As wide as the screen: the rows place their dates and badges from its right edge.
    m_newsTableView = std::make_shared<PullRefreshTableView>(
        ui::Rect(0, 0, screen.width, screen.height - newsinterfaces::kBarsHeight),
        ui::TableViewStyle::Plain);
    auto me = self();
    // One object serves as the pull delegate, the data source and the table delegate; each cast
    // picks the matching base.
    m_newsTableView->setPullDelegate(std::static_pointer_cast<PullRefreshTableViewDelegate>(me));
    m_newsTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    m_newsTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    m_newsTableView->setBackgroundColor(tableBackgroundColor());
    // The rows read from the store show once the first reply (or failure) has come.
    m_newsTableView->setHidden(true);
    rows().setTable(m_newsTableView);
    view()->addSubview(m_newsTableView);
}

std::string NewsListViewController::getCurrentLastestNews_idString() const
{
    return articlerows::idString(m_newsArray, kRequestCount);
}

void NewsListViewController::setCurrentMaxNews_idAndCurrentMinNews_id()
{
    std::tie(m_currentMaxNews_id, m_currentMinNews_id) = articlerows::idBounds(m_newsArray);
}

void NewsListViewController::refreshTableView()
{
    if (m_newsTableView)
        m_newsTableView->reloadData();
}

void NewsListViewController::refreshTable()
{
    rows().endRefresh();
}

void NewsListViewController::loadMoreDataToTable()
{
    rows().endLoadMore();
}

void NewsListViewController::loadImagesForOnscreenRows()
{
    rows().loadImagesForOnscreenRows();
}

void NewsListViewController::pullRefreshTableViewDidTriggerRefresh(PullRefreshTableView&)
{
    // A pull to refresh asks for articles newer than the current maximum, and load more, below,
    // asks for older ones from the current minimum. Both recompute the bounds first, because the
    // rows may have changed since the last reply.
    rows().pullStarted(false);
    setCurrentMaxNews_idAndCurrentMinNews_id();
    webService().getLeatestNews(m_currentMaxNews_id, kRequestCount,
                                getCurrentLastestNews_idString());
}

void NewsListViewController::pullRefreshTableViewDidTriggerLoadMore(PullRefreshTableView&)
{
    rows().pullStarted(true);
    setCurrentMaxNews_idAndCurrentMinNews_id();
    webService().getNewsFrom(m_currentMinNews_id, kRequestCount, getCurrentLastestNews_idString());
}

void NewsListViewController::getNewsSuccess(const std::vector<std::shared_ptr<News>>& list,
                                            const std::string& request_type)
{
    // The reply keeps the screen until it is merged, as the request kept it until now.
    dispatch::async(dispatch::mainQueue(), [screen = self(), list, request_type] {
        screen->mergeNews(list, request_type);
    });
}

void NewsListViewController::getNewsFailed(const std::optional<ns::Error>&)
{
    // A failure still shows the table, with the rows read from the store, and dismisses the
    // status.
    dispatch::async(dispatch::mainQueue(), [screen = self()] { screen->showRows(); });
}

void NewsListViewController::showRows()
{
    if (m_newsTableView)
        m_newsTableView->setHidden(false);
    StatusHUD::dismiss();
}

void NewsListViewController::mergeNews(const std::vector<std::shared_ptr<News>>& list,
                                       const std::string& requestType)
{
    // The table is shown even for an empty reply, which ends the first-load state.
    showRows();
    if (!list.empty()) {
        // Received articles are stored first, and the rows are then read back from the store
        // rather than taken from the reply.
        localservice().insertNews(list);
        if (requestType == NewsWebServices::kRequestTypeForward) {
            // A forward reply rebuilds the array through mergeNewest from the store, given one
            // reader for the newest count and another for rows below an id.
            m_newsArray = articlerows::mergeNewest(
                m_newsArray, kRequestCount,
                [&](int32_t count) { return localservice().getLatestNews(count); },
                [&](int32_t below, int32_t count) {
                    return localservice().getNewsFrom(below, count);
                });
        } else {
            // Bounds of the rows as they are now: another reply may have been merged since
            // this request was sent.
            setCurrentMaxNews_idAndCurrentMinNews_id();
            // A reply for an older page appends up to kRequestCount stored rows below the current
            // minimum.
            for (auto& record : localservice().getNewsFrom(m_currentMinNews_id, kRequestCount))
                m_newsArray.push_back(std::move(record));
        }
        // The bounds are recomputed for the next pull.
        setCurrentMaxNews_idAndCurrentMinNews_id();
    }
    refreshTableView();
    // Every merge, even one with an empty list, reloads the table and, while rows exist, asks
    // again for all share counts.
    if (!m_newsArray.empty())
        requestShareCounts();
}

void NewsListViewController::requestShareCounts()
{
    std::vector<int32_t> ids;
    for (const auto& record : m_newsArray)
        ids.push_back(record->newsID());
    // The reply holds the list weakly, so if the screen is gone when the counts arrive, they are
    // dropped.
    std::weak_ptr<NewsListViewController> weak = self();
    ShareCountRequest::send(webService(), std::move(ids),
                            [weak](const std::vector<int32_t>& asked, const ns::Array& counts) {
                                if (auto list = weak.lock())
                                    list->applyShareCounts(asked, counts);
                            });
}

void NewsListViewController::applyShareCounts(const std::vector<int32_t>& ids,
                                              const ns::Array& counts)
{
    // Only pairs present in both lists are applied: asking for 5 ids and getting 3 counts updates
    // only the first 3 ids.
    const size_t count = std::min(ids.size(), counts.size());
    for (size_t i = 0; i < count; ++i) {
        const auto shares = static_cast<int32_t>(counts[i].integerValue());
        // Every row with a matching id gets the count, so duplicate rows stay in step; the counts
        // are not written to the store here.
        for (const auto& record : m_newsArray) {
            if (record->newsID() == ids[i])
                record->setNumOfShared(shares);
        }
    }
    refreshTableView();
}

int NewsListViewController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(m_newsArray.size());
}

std::optional<double> NewsListViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                      const ui::IndexPath&)
{
    return NewsListCell::kRowHeight;
}

std::shared_ptr<ui::TableViewCell>
NewsListViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& path)
{
    return rows().cellForRow(tableView, path);
}

size_t NewsListViewController::thumbnailLoadsInFlight() const
{
    // Reads without creating Rows, so before Rows is first used this answers 0; isdragOn and
    // isDragDown answer false in the same way.
    return m_rows ? m_rows->thumbnailLoadsInFlight() : 0;
}

NewsListViewController::Rows& NewsListViewController::rows()
{
    if (!m_rows) {
        // Called for its side effect: it fills m_localservice so that the lambda captures a store
        // that is set.
        localservice();
        m_rows = std::make_shared<Rows>(
            m_newsArray, m_localservice,
            [store = m_localservice](const News& record) { store->updateNews(record); },
            Rows::Redraw::ThumbnailArea);
    }
    return *m_rows;
}

const ui::ImageRef& NewsListViewController::loadingImage()
{
    return rows().loadingImage();
}

const ui::ImageRef& NewsListViewController::loadFailImage()
{
    return rows().loadFailImage();
}

bool NewsListViewController::isdragOn() const
{
    return m_rows && m_rows->isdragOn();
}

bool NewsListViewController::isDragDown() const
{
    return m_rows && m_rows->isDragDown();
}

void NewsListViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& path)
{
    std::shared_ptr<News> record = rows().markRead(tableView, path);
    // When markRead gives no record, the selection ends here without telling the delegate.
    if (!record)
        return;
    if (auto target = delegate())
        target->newsListView(*this, record);
}

void NewsListViewController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate)
{
    // When a drag ends with momentum, loading waits for scrollViewDidEndDecelerating, so
    // thumbnails are fetched only for the rows where the scroll stops.
    if (!willDecelerate)
        loadImagesForOnscreenRows();
}

void NewsListViewController::scrollViewDidEndDecelerating(ui::ScrollView&)
{
    loadImagesForOnscreenRows();
}

void NewsListViewController::updateShareCount(const ns::Notification& notification)
{
    // Notifications without user info, or whose shared object is not an ArticleRecord, are
    // ignored.
    if (!notification.userInfo())
        return;
    auto shared = notification.userInfo()
                      ->get(DetailNewsViewController::kShareUserInfoKey)
                      .asObjectOf<ArticleRecord>();
    if (!shared)
        return;
    for (size_t row = 0; row < m_newsArray.size(); ++row) {
        const auto& record = m_newsArray[row];
        if (record->newsID() != shared->newsID())
            continue;
        // Each matching row goes up by one locally, is written to the store and is redrawn on its
        // own.
        record->setNumOfShared(record->numOfShared() + 1);
        localservice().updateNews(*record);
        if (m_newsTableView)
            m_newsTableView->reloadRowsAtIndexPaths(
                {ui::IndexPath::forRow(static_cast<int>(row), 0)},
                ui::TableViewRowAnimation::Automatic);
    }
}

void NewsListViewController::didReceiveMemoryWarning()
{
    ui::ViewController::didReceiveMemoryWarning();
    // The warning goes on to Rows with kMemoryWarningKeepDistance; calling rows() here makes Rows
    // if it was never made.
    rows().memoryWarning(kMemoryWarningKeepDistance);
}
