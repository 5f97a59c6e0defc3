#include "news/NewsListViewController.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "core/NSString+Zol.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "dispatch/Queue.h"
#include "foundation/Cache.h"
#include "foundation/Data.h"
#include "foundation/DataFromURL.h"
#include "foundation/Date.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/URL.h"
#include "framework/StatusHUD.h"
#include "news/DetailNewsViewController.h"
#include "news/News.h"
#include "news/NewsListCell.h"
#include "news/NewsListViewControllerDelegate.h"
#include "news/NewsLocalServices.h"
#include "news/NewsWebServices.h"
#include "uikit/Image.h"
#include "uikit/Nib.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kLoadingImage = "news_loading";
constexpr const char* kLoadFailImage = "news_Load_Fail";
constexpr const char* kLoadingText = "正在加载...";
// The height of the status and navigation bars above the list.
constexpr double kBarsHeight = 64;

ui::Color tableBackgroundColor()
{
    return ui::Color::rgb(249 / 255.0, 247 / 255.0, 247 / 255.0);
}

// The interface file: its root view is the container of the table.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    const ui::Size screen = ui::Screen::mainScreen()->bounds().size;
    auto view =
        std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height - kBarsHeight));
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    if (auto controller = std::dynamic_pointer_cast<NewsListViewController>(owner))
        controller->setView(view);
    return ui::Nib::Objects{view};
}

[[maybe_unused]] const bool kInterfaceRegistered =
    (ui::Nib::registerBuilder(NewsListViewController::kNibName, buildInterface), true);

// The picture drawn once into an opaque bitmap of its own size at `scale`, so that showing it
// never decodes again. Transparent parts come out white, the colour of the rows.
ui::ImageRef decodedOpaque(const ui::ImageRef& picture, double scale)
{
    if (!picture)
        return nullptr;
    const ui::Size size = picture->size();
    cg::beginImageContextWithOptions(size, true, scale);
    ui::ImageRef decoded;
    if (cg::Context* context = cg::currentContext()) {
        context->setFillColor(ui::Color::whiteColor());
        context->fillRect(ui::Rect(ui::Point{}, size));
        picture->drawInRect(*context, ui::Rect(ui::Point{}, size));
        decoded = cg::imageFromCurrentImageContext();
    }
    cg::endImageContext();
    return decoded;
}

bool beginsWithHTTP(const std::string& text)
{
    return text.rfind("http", 0) == 0;
}

} // namespace

// What a thumbnail load brings back to the main thread.
struct NewsListViewController::Thumbnail {
    // The bytes were read from the address (not found in the cache).
    bool fetched = false;
    // The picture, decoded; none when the bytes were missing or not a picture.
    ui::ImageRef decoded;
    // The local file the "http" thumbnail was written to.
    std::optional<ns::URL> localURL;
};

// Hears the share counts of one request: it knows the ids it asked for, so each count goes to
// the rows of its own id whatever the rows are by the time the reply comes.
class NewsListViewController::ShareCounts : public NewsWebServicesDelegate {
public:
    ShareCounts(std::vector<int32_t> ids, std::weak_ptr<NewsListViewController> screen)
        : m_ids(std::move(ids)), m_screen(std::move(screen))
    {}

    void getShareCountOfNewsSuccess(const ns::Array& counts) override
    {
        dispatch::async(dispatch::mainQueue(),
                        [ids = m_ids, screen = m_screen, counts = counts.copy()] {
                            if (auto list = screen.lock())
                                list->applyShareCounts(ids, counts);
                        });
    }
    // A failed count request leaves the counts as they are.
    void getShareCountOfNewsFailed(const ns::Error&) override {}

private:
    std::vector<int32_t> m_ids;
    std::weak_ptr<NewsListViewController> m_screen;
};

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
    m_loadingImage = decodedOpaque(ui::Image::named(kLoadingImage), scale);
    m_loadFailImage = decodedOpaque(ui::Image::named(kLoadFailImage), scale);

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
        ui::Rect(0, 0, screen.width, screen.height - kBarsHeight), ui::TableViewStyle::Plain);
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
    std::string ids;
    const size_t count = std::min<size_t>(m_newsArray.size(), kRequestCount);
    for (size_t i = 0; i < count; ++i)
        ids += (i == 0 ? "" : ",") + std::to_string(m_newsArray[i]->newsID());
    return ids;
}

void NewsListViewController::setCurrentMaxNews_idAndCurrentMinNews_id()
{
    if (m_newsArray.empty()) {
        m_currentMaxNews_id = 0;
        m_currentMinNews_id = 0;
        return;
    }
    m_currentMaxNews_id = m_currentMinNews_id = m_newsArray.front()->newsID();
    for (const auto& record : m_newsArray) {
        m_currentMaxNews_id = std::max(m_currentMaxNews_id, record->newsID());
        m_currentMinNews_id = std::min(m_currentMinNews_id, record->newsID());
    }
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
        // Bounds of the rows as they are now: another reply may have been merged since this
        // request was sent.
        setCurrentMaxNews_idAndCurrentMinNews_id();
        if (requestType == NewsWebServices::kRequestTypeForward) {
            // The rows become the store's articles from the newest down to the lowest one
            // shown, so that new articles push no row out of the list. Rows that stay keep
            // their record, and with it the decoded thumbnail.
            std::vector<std::shared_ptr<News>> stored;
            if (m_newsArray.empty()) {
                stored = localservice().getLatestNews(kRequestCount);
            } else {
                for (auto& record : localservice().getLatestNews(0)) {
                    if (record->newsID() < m_currentMinNews_id)
                        break;
                    stored.push_back(std::move(record));
                }
            }
            std::unordered_map<int32_t, std::shared_ptr<News>> shown;
            for (const auto& record : m_newsArray)
                shown.emplace(record->newsID(), record);
            for (auto& record : stored) {
                if (auto found = shown.find(record->newsID()); found != shown.end())
                    record = found->second;
            }
            m_newsArray = std::move(stored);
        } else {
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
    std::string idList;
    for (const auto& record : m_newsArray) {
        idList += (ids.empty() ? "" : ",") + std::to_string(record->newsID());
        ids.push_back(record->newsID());
    }
    // The request keeps the delegate it was sent with: this one knows the ids of its reply.
    NewsWebServices& service = webService();
    auto counts = std::make_shared<ShareCounts>(std::move(ids), self());
    service.setDelegate(counts);
    service.getShareCountOfNews(NewsWebServices::kAppType, idList);
    service.setDelegate(std::static_pointer_cast<NewsWebServicesDelegate>(self()));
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
    if (!m_thumbnailsLoading.insert(record.get()).second)
        return;
    // The load reads nothing of the record or the screen off the main thread: it gets the
    // address, the cache, the store and the screen's scale.
    std::optional<ns::URL> address = record->imgURL();
    std::shared_ptr<ns::Cache> cache = m_cache;
    if (!cache)
        cache = m_cache = std::make_shared<ns::Cache>();
    localservice();
    std::shared_ptr<NewsLocalServices> store = m_localservice;
    const double scale = ui::Screen::mainScreen()->scale();
    std::weak_ptr<NewsListViewController> weak = self();
    dispatch::async(dispatch::globalQueue(dispatch::kQueuePriorityDefault), [=] {
        Thumbnail thumbnail;
        std::optional<ns::Data> bytes;
        if (address) {
            const ns::Value key(address->absoluteString());
            if (const ns::Value cached = cache->objectForKey(key); cached.isData()) {
                bytes = cached.asData();
            } else if ((bytes = ns::dataWithContentsOfURL(*address))) {
                cache->setObject(ns::Value(*bytes), key);
                thumbnail.fetched = true;
            }
        }
        if (bytes)
            thumbnail.decoded = decodedOpaque(ui::Image::withData(*bytes), scale);
        if (thumbnail.decoded && beginsWithHTTP(address->absoluteString()))
            thumbnail.localURL = store->saveImageData(*bytes, address->path());
        dispatch::async(dispatch::mainQueue(), [weak, record, thumbnail] {
            if (auto list = weak.lock())
                list->thumbnailLoaded(record, thumbnail);
        });
    });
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
                                             const Thumbnail& thumbnail)
{
    m_thumbnailsLoading.erase(record.get());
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
    std::vector<ui::IndexPath> visible = m_newsTableView
                                             ? m_newsTableView->indexPathsForVisibleRows()
                                             : std::vector<ui::IndexPath>();
    if (!visible.empty()) {
        std::sort(visible.begin(), visible.end());
        const int middle = visible[visible.size() / 2].row;
        for (size_t row = 0; row < m_newsArray.size(); ++row) {
            if (std::abs(static_cast<int>(row) - middle) >= kMemoryWarningKeepDistance) {
                m_newsArray[row]->setImg(nullptr);
                m_newsArray[row]->setIsLoaded(false);
            }
        }
    }
    if (m_cache)
        m_cache->removeAllObjects();
}
