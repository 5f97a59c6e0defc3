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

std::shared_ptr<NewsListViewController> NewsListViewController::self()
{
    return std::static_pointer_cast<NewsListViewController>(shared_from_this());
}

NewsWebServices& NewsListViewController::webService()
{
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
    m_isdragOn = false;
    m_isDragDown = false;
    const double scale = ui::Screen::mainScreen()->scale();
    m_loadingImage = ArticleThumbnails::decodedOpaque(ui::Image::named(kLoadingImage), scale);
    m_loadFailImage = ArticleThumbnails::decodedOpaque(ui::Image::named(kLoadFailImage), scale);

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
    m_newsTableView->setPullDelegate(std::static_pointer_cast<PullRefreshTableViewDelegate>(me));
    m_newsTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    m_newsTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    m_newsTableView->setBackgroundColor(tableBackgroundColor());
    // The rows read from the store show once the first reply (or failure) has come.
    m_newsTableView->setHidden(true);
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
    m_isdragOn = false;
    loadImagesForOnscreenRows();
    m_newsTableView->setPullLastRefreshDate(ns::Date::now());
    m_newsTableView->setPullRefreshTableIsRefreshing(false);
}

void NewsListViewController::loadMoreDataToTable()
{
    m_isDragDown = false;
    loadImagesForOnscreenRows();
    m_newsTableView->setPullRefreshTableIsLoadingMore(false);
}

void NewsListViewController::loadImagesForOnscreenRows()
{
    if (m_newsArray.empty() || m_isdragOn || m_isDragDown || !m_newsTableView)
        return;
    std::vector<ui::IndexPath> stale;
    for (const ui::IndexPath& path : m_newsTableView->indexPathsForVisibleRows()) {
        if (path.row < static_cast<int>(m_newsArray.size()) &&
            !m_newsArray[size_t(path.row)]->isLoaded())
            stale.push_back(path);
    }
    if (!stale.empty())
        m_newsTableView->reloadRowsAtIndexPaths(stale, ui::TableViewRowAnimation::Automatic);
}

void NewsListViewController::pullRefreshTableViewDidTriggerRefresh(PullRefreshTableView&)
{
    m_isdragOn = true;
    setCurrentMaxNews_idAndCurrentMinNews_id();
    webService().getLeatestNews(m_currentMaxNews_id, kRequestCount,
                                getCurrentLastestNews_idString());
    std::weak_ptr<NewsListViewController> weak = self();
    ns::performAfterDelay(kPullSpinnerDuration, [weak] {
        if (auto list = weak.lock())
            list->refreshTable();
    });
}

void NewsListViewController::pullRefreshTableViewDidTriggerLoadMore(PullRefreshTableView&)
{
    m_isDragDown = true;
    setCurrentMaxNews_idAndCurrentMinNews_id();
    webService().getNewsFrom(m_currentMinNews_id, kRequestCount, getCurrentLastestNews_idString());
    std::weak_ptr<NewsListViewController> weak = self();
    ns::performAfterDelay(kPullSpinnerDuration, [weak] {
        if (auto list = weak.lock())
            list->loadMoreDataToTable();
    });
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
    showRows();
    if (!list.empty()) {
        localservice().insertNews(list);
        if (requestType == NewsWebServices::kRequestTypeForward) {
            m_newsArray = articlerows::mergeNewest(m_newsArray, kRequestCount, [&](int32_t count) {
                return localservice().getLatestNews(count);
            });
        } else {
            // Bounds of the rows as they are now: another reply may have been merged since
            // this request was sent.
            setCurrentMaxNews_idAndCurrentMinNews_id();
            for (auto& record : localservice().getNewsFrom(m_currentMinNews_id, kRequestCount))
                m_newsArray.push_back(std::move(record));
        }
        setCurrentMaxNews_idAndCurrentMinNews_id();
    }
    refreshTableView();
    if (!m_newsArray.empty())
        requestShareCounts();
}

void NewsListViewController::requestShareCounts()
{
    std::vector<int32_t> ids;
    for (const auto& record : m_newsArray)
        ids.push_back(record->newsID());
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
    const size_t count = std::min(ids.size(), counts.size());
    for (size_t i = 0; i < count; ++i) {
        const auto shares = static_cast<int32_t>(counts[i].integerValue());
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
    auto cell = std::dynamic_pointer_cast<NewsListCell>(
        tableView.dequeueReusableCellWithIdentifier(NewsListCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<NewsListCell>(ui::TableViewCellStyle::Default,
                                              NewsListCell::kReuseIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (path.row >= 0 && path.row < static_cast<int>(m_newsArray.size())) {
        const auto& record = m_newsArray[size_t(path.row)];
        cell->setHeaderTitle(record->header(), record->introduction(), record->releaseDate(),
                             record->numOfShared(), record->isRead());
        if (record->img()) {
            cell->setAvatarImage(record->img());
        } else {
            // A reused cell never shows another article's picture while this one loads.
            cell->setAvatarImage(m_loadingImage);
            if (!m_newsTableView->isDragging() && !m_newsTableView->isDecelerating())
                startThumbnailLoad(record);
        }
    }
    cell->setNeedsDisplay();
    return cell;
}

void NewsListViewController::startThumbnailLoad(const std::shared_ptr<News>& record)
{
    if (!m_thumbnails) {
        localservice();
        m_thumbnails = std::make_unique<ArticleThumbnails>(m_localservice);
    }
    std::weak_ptr<NewsListViewController> weak = self();
    m_thumbnails->load(record, [weak, record](const ArticleThumbnails::Result& thumbnail) {
        if (auto list = weak.lock())
            list->thumbnailLoaded(record, thumbnail);
    });
}

size_t NewsListViewController::thumbnailLoadsInFlight() const
{
    return m_thumbnails ? m_thumbnails->inFlight() : 0;
}

std::optional<int> NewsListViewController::rowOf(const News& record) const
{
    for (size_t row = 0; row < m_newsArray.size(); ++row) {
        if (m_newsArray[row].get() == &record)
            return static_cast<int>(row);
    }
    return std::nullopt;
}

void NewsListViewController::thumbnailLoaded(const std::shared_ptr<News>& record,
                                             const ArticleThumbnails::Result& thumbnail)
{
    if (thumbnail.fetched)
        record->setIsLoaded(true);
    // The picture goes only to a cell that shows this record now: cells are reused while the
    // load runs.
    std::shared_ptr<NewsListCell> cell;
    if (auto row = rowOf(*record))
        cell = std::dynamic_pointer_cast<NewsListCell>(
            m_newsTableView->cellForRowAtIndexPath(ui::IndexPath::forRow(*row, 0)));
    if (!thumbnail.decoded) {
        if (cell)
            cell->setAvatarImage(m_loadFailImage);
        return;
    }
    record->setImg(thumbnail.decoded);
    if (thumbnail.localURL)
        record->setImgURL(thumbnail.localURL);
    if (cell) {
        cell->setAvatarImage(record->img());
        cell->setNeedsDisplayInRect(cell->imgViewFrame());
    }
    // The store now points at the local file.
    localservice().updateNews(*record);
}

void NewsListViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& path)
{
    if (path.row < 0 || path.row >= static_cast<int>(m_newsArray.size()))
        return;
    std::shared_ptr<News> record = m_newsArray[size_t(path.row)];
    record->setIsRead(true);
    localservice().updateNews(*record);
    tableView.reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
    if (auto target = delegate())
        target->newsListView(*this, record);
}

void NewsListViewController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate)
{
    if (!willDecelerate)
        loadImagesForOnscreenRows();
}

void NewsListViewController::scrollViewDidEndDecelerating(ui::ScrollView&)
{
    loadImagesForOnscreenRows();
}

void NewsListViewController::updateShareCount(const ns::Notification& notification)
{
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
    if (m_newsTableView)
        articlerows::trimThumbnails(m_newsArray, m_newsTableView->indexPathsForVisibleRows(),
                                    kMemoryWarningKeepDistance);
    if (m_thumbnails)
        m_thumbnails->emptyCache();
}
