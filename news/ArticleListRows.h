#pragma once

// The table side of an article list (the list by date, a keyword's list): cells filled from
// the rows, thumbnails loaded only for rows seen while the table stands still and kept on the
// records, the pull spinners' fixed 3 s, read marks on a tap and the trimming of thumbnails on
// a memory warning. The screen owns this object and the rows it reads, and tells it the table;
// `persist` writes a changed record to the store. Main thread only.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Perform.h"
#include "framework/PullRefreshTableView.h"
#include "news/ArticleRows.h"
#include "news/ArticleThumbnails.h"
#include "uikit/Image.h"
#include "uikit/Screen.h"

template <class Record, class Cell>
class ArticleListRows : public std::enable_shared_from_this<ArticleListRows<Record, Cell>> {
public:
    using Rows = std::vector<std::shared_ptr<Record>>;
    using Persist = std::function<void(const Record& record)>;
    /// What a loaded thumbnail redraws of its cell.
    enum class Redraw { ThumbnailArea, WholeCell };

    static constexpr double kPullSpinnerDuration = 3.0;

    ArticleListRows(const Rows& rows, std::shared_ptr<NewsLocalServices> store, Persist persist,
                    Redraw redraw)
        : m_rows(rows), m_thumbnails(store), m_persist(std::move(persist)), m_redraw(redraw)
    {}

    const std::shared_ptr<PullRefreshTableView>& table() const { return m_table; }
    void setTable(std::shared_ptr<PullRefreshTableView> table) { m_table = std::move(table); }
    bool isdragOn() const { return m_isdragOn; }
    bool isDragDown() const { return m_isDragDown; }
    const ui::ImageRef& loadingImage() const { return m_loadingImage; }
    const ui::ImageRef& loadFailImage() const { return m_loadFailImage; }
    size_t thumbnailLoadsInFlight() const { return m_thumbnails.inFlight(); }

    /// Clears both pull flags and decodes the two placeholder pictures once.
    void prepare(const char* loadingImage, const char* loadFailImage)
    {
        m_isdragOn = false;
        m_isDragDown = false;
        const double scale = ui::Screen::mainScreen()->scale();
        m_loadingImage = ArticleThumbnails::decodedOpaque(ui::Image::named(loadingImage), scale);
        m_loadFailImage = ArticleThumbnails::decodedOpaque(ui::Image::named(loadFailImage), scale);
    }

    /// A pull-to-refresh (or, with `loadMore`, a load-more) started: its flag is set, and its
    /// spinner ends after 3 s on the clock whether the reply has come or not.
    void pullStarted(bool loadMore)
    {
        (loadMore ? m_isDragDown : m_isdragOn) = true;
        std::weak_ptr<ArticleListRows> weak = this->shared_from_this();
        ns::performAfterDelay(kPullSpinnerDuration, [weak, loadMore] {
            if (auto rows = weak.lock())
                loadMore ? rows->endLoadMore() : rows->endRefresh();
        });
    }
    void endRefresh()
    {
        m_isdragOn = false;
        loadImagesForOnscreenRows();
        m_table->setPullLastRefreshDate(ns::Date::now());
        m_table->setPullRefreshTableIsRefreshing(false);
    }
    void endLoadMore()
    {
        m_isDragDown = false;
        loadImagesForOnscreenRows();
        m_table->setPullRefreshTableIsLoadingMore(false);
    }

    /// Reloads the visible rows whose thumbnail was never fetched, unless a pull is running.
    void loadImagesForOnscreenRows()
    {
        if (m_rows.empty() || m_isdragOn || m_isDragDown || !m_table)
            return;
        std::vector<ui::IndexPath> stale;
        for (const ui::IndexPath& path : m_table->indexPathsForVisibleRows()) {
            if (path.row < static_cast<int>(m_rows.size()) && !m_rows[size_t(path.row)]->isLoaded())
                stale.push_back(path);
        }
        if (!stale.empty())
            m_table->reloadRowsAtIndexPaths(stale, ui::TableViewRowAnimation::Automatic);
    }

    /// The row's cell; a thumbnail not there yet loads once the table stands still.
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView,
                                                  const ui::IndexPath& path)
    {
        auto cell = std::dynamic_pointer_cast<Cell>(
            tableView.dequeueReusableCellWithIdentifier(Cell::kReuseIdentifier));
        if (!cell)
            cell = std::make_shared<Cell>(ui::TableViewCellStyle::Default, Cell::kReuseIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        if (path.row >= 0 && path.row < static_cast<int>(m_rows.size())) {
            const auto& record = m_rows[size_t(path.row)];
            cell->setHeaderTitle(record->header(), record->introduction(), record->releaseDate(),
                                 record->numOfShared(), record->isRead());
            if (record->img()) {
                cell->setAvatarImage(record->img());
            } else {
                // A reused cell never shows another article's picture while this one loads.
                cell->setAvatarImage(m_loadingImage);
                if (!m_table->isDragging() && !m_table->isDecelerating())
                    startThumbnailLoad(record);
            }
        }
        cell->setNeedsDisplay();
        return cell;
    }

    /// A tap: the row's record is marked read, stored and its row redrawn; none outside the
    /// rows.
    std::shared_ptr<Record> markRead(ui::TableView& tableView, const ui::IndexPath& path)
    {
        if (path.row < 0 || path.row >= static_cast<int>(m_rows.size()))
            return nullptr;
        std::shared_ptr<Record> record = m_rows[size_t(path.row)];
        record->setIsRead(true);
        m_persist(*record);
        tableView.reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
        return record;
    }

    /// A memory warning: far rows lose their thumbnail, the fetched bytes are forgotten.
    void memoryWarning(int keepDistance)
    {
        if (m_table)
            articlerows::trimThumbnails(m_rows, m_table->indexPathsForVisibleRows(), keepDistance);
        m_thumbnails.emptyCache();
    }

private:
    void startThumbnailLoad(const std::shared_ptr<Record>& record)
    {
        std::weak_ptr<ArticleListRows> weak = this->shared_from_this();
        m_thumbnails.load(record, [weak, record](const ArticleThumbnails::Result& thumbnail) {
            if (auto rows = weak.lock())
                rows->thumbnailLoaded(record, thumbnail);
        });
    }

    void thumbnailLoaded(const std::shared_ptr<Record>& record,
                         const ArticleThumbnails::Result& thumbnail)
    {
        if (thumbnail.fetched)
            record->setIsLoaded(true);
        // The picture goes only to a cell that shows this record now: cells are reused while
        // the load runs.
        std::shared_ptr<Cell> cell;
        auto row = std::find(m_rows.begin(), m_rows.end(), record);
        if (row != m_rows.end() && m_table)
            cell = std::dynamic_pointer_cast<Cell>(m_table->cellForRowAtIndexPath(
                ui::IndexPath::forRow(static_cast<int>(row - m_rows.begin()), 0)));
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
            if (m_redraw == Redraw::WholeCell)
                cell->setNeedsDisplay();
            else
                cell->setNeedsDisplayInRect(cell->imgViewFrame());
        }
        // The store now points at the local file.
        m_persist(*record);
    }

    const Rows& m_rows;
    ArticleThumbnails m_thumbnails;
    Persist m_persist;
    Redraw m_redraw;
    std::shared_ptr<PullRefreshTableView> m_table;
    bool m_isdragOn = false;
    bool m_isDragDown = false;
    ui::ImageRef m_loadingImage;
    ui::ImageRef m_loadFailImage;
};
