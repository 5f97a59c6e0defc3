/*
 * Lays out and recycles the rows of a scrolling table. computeGeometry asks the data source and
 * delegate, once per reload, for section counts, titles, header and footer views, and heights.
 * From these it stores each section's top, bottom, and row tops and heights. tile compares that
 * geometry with the visible bounds: it sends cells that left the screen to a reuse pool keyed by
 * identifier, asks the data source for cells that came into view, and adds or takes out header and
 * footer views. Reload requests only set m_needsReload, and every geometry query calls
 * ensureGeometry first, so data is read lazily. Selection, touch highlighting, the swipe-to-delete
 * confirmation and batched row insertions and deletions are all kept by index path; batched
 * changes are checked against the data source's new counts.
 */
#include "uikit/TableView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Exception.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "uikit/Event.h"
#include "uikit/Label.h"
#include "uikit/PanGestureRecognizer.h"

namespace ui {

namespace {

// Height of a grouped section's title bar when the section has a title but neither a delegate view
// nor an explicit height.
constexpr double kGroupedTitleHeight = 38;
constexpr const char* kDefaultDeleteTitle = "Delete";

// A section title's text starts where the cells' text does.
constexpr double kTitleInset = 15;

// The view that shows a section's title when the delegate gives no view of its own.
ViewRef titleView(const std::string& title, TableViewStyle style, bool header)
{
    // Made at a width of its own, the label inset within it; the table then sets the view's
    // width, and the label keeps its insets.
    const Rect made(0, 0, 2 * kTitleInset + 1, kGroupedTitleHeight);
    auto view = std::make_shared<View>(made);
    auto label = std::make_shared<Label>(made.inset(kTitleInset, 0));
    label->setText(title);
    if (style == TableViewStyle::Plain) {
        view->setBackgroundColor(Color::white(0.97));
        label->setFont(Font::boldSystemFont(header ? 17 : 14));
    } else {
        label->setFont(Font::systemFont(14));
        label->setTextColor(Color::white(0.43));
        // Grouped titles may wrap onto any number of lines.
        label->setNumberOfLines(0);
    }
    label->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    label->setTag(1);
    view->addSubview(label);
    return view;
}

} // namespace

// Plain tables default to 22-point section headers and footers, grouped ones to 10.
TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), m_style(style),
      m_sectionHeaderHeight(style == TableViewStyle::Plain ? 22 : 10),
      m_sectionFooterHeight(style == TableViewStyle::Plain ? 22 : 10)
{
    // The table bounces vertically even when its content is shorter than its bounds.
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Plain ? Color::whiteColor()
                                                      : Color::rgb(0.94, 0.94, 0.96));
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    // Changing the data source only marks the geometry stale; the next layout pass or tile reloads
    // it.
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    m_delegate = delegate;
    // The same object also becomes the scroll view's delegate. It is locked here, so a delegate
    // that has already expired yields an empty weak pointer.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    // Negative heights are clamped to 0.
    m_rowHeight = std::max(0.0, height);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = std::max(0.0, height);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = std::max(0.0, height);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    m_separatorStyle = style;
    // Separator changes restyle only the cells on screen; cells made later get the new style in
    // configureCell.
    for (const auto& [path, cell] : m_visibleCells)
        configureCell(*cell, path);
}

void TableView::setSeparatorColor(const Color& color)
{
    m_separatorColor = color;
    for (const auto& [path, cell] : m_visibleCells)
        configureCell(*cell, path);
}

void TableView::setSeparatorInset(const EdgeInsets& insets)
{
    m_separatorInset = insets;
    for (const auto& [path, cell] : m_visibleCells)
        configureCell(*cell, path);
}

void TableView::setTableHeaderView(ViewRef view)
{
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
    // While a reload is pending, ensureGeometry will recompute anyway. Otherwise the geometry is
    // rebuilt now so the rows shift by the new header's height.
    if (!m_needsReload) {
        computeGeometry();
        tile();
    }
}

void TableView::setTableFooterView(ViewRef view)
{
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(view);
    if (m_tableFooterView)
        addSubview(m_tableFooterView);
    if (!m_needsReload) {
        computeGeometry();
        tile();
    }
}

void TableView::setBackgroundView(ViewRef view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView) {
        // Index 0 keeps the background behind everything; for the same reason tile inserts cells
        // at index 1 when a background view exists.
        insertSubview(m_backgroundView, 0);
        m_backgroundView->setFrame(bounds());
    }
}

void TableView::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    // Leaving edit mode also puts away any delete confirmation. The animated flag has no effect.
    if (!editing)
        hideDeleteConfirmation();
    (void)animated;
    for (const auto& [path, cell] : m_visibleCells)
        configureCell(*cell, path);
}

bool TableView::isValid(const IndexPath& path) const
{
    // Validity is checked against the last computed geometry, not against the data source's
    // current counts.
    return path.section >= 0 && path.section < int(m_sections.size()) && path.row >= 0 &&
           path.row < int(m_sections[size_t(path.section)].rowTops.size());
}

void TableView::ensureGeometry()
{
    if (!m_needsReload)
        return;
    // The flag is cleared before the work, so a call that comes back here during the reload
    // returns at once. All visible cells are recycled and the selection is dropped, since the old
    // paths may no longer exist.
    m_needsReload = false;
    removeAllVisible();
    m_selected.clear();
    computeGeometry();
}

void TableView::computeGeometry()
{
    auto dataSource = m_dataSource.lock();
    auto delegate = m_delegate.lock();
    // Header and footer views from the previous pass are discarded and asked for again, since the
    // delegate may now give different ones.
    for (auto& [key, view] : m_visibleHeaders)
        view->removeFromSuperview();
    m_visibleHeaders.clear();
    m_sections.clear();
    // Content starts below the table header view, whose height comes from its own frame.
    double y = m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0;
    // A negative section count counts as 0, and with no data source the table has no sections.
    int sectionCount = dataSource ? std::max(0, dataSource->numberOfSectionsInTableView(*this)) : 0;
    bool grouped = m_style == TableViewStyle::Grouped;
    for (int s = 0; s < sectionCount; ++s) {
        Section section;
        section.top = y;
        section.headerTitle = dataSource->titleForHeaderInSection(*this, s);
        section.footerTitle = dataSource->titleForFooterInSection(*this, s);
        // Views the delegate gives are asked for once a reload, so that their presence sets
        // the default heights.
        ViewRef headerView = delegate ? delegate->viewForHeaderInSection(*this, s) : nullptr;
        ViewRef footerView = delegate ? delegate->viewForFooterInSection(*this, s) : nullptr;
        if (headerView)
            m_visibleHeaders[{s, true}] = headerView;
        if (footerView)
            m_visibleHeaders[{s, false}] = footerView;
        // The header height comes from the first rule that applies: the delegate's explicit height
        // clamped at 0; the default height when a view was given; for a title, 38 in grouped style
        // or the default in plain style; otherwise the default in grouped style and 0 in plain
        // style. For example, a grouped section with a title and no delegate gets 38.
        auto headerHeight = delegate ? delegate->heightForHeaderInSection(*this, s) : std::nullopt;
        if (headerHeight)
            section.headerHeight = std::max(0.0, *headerHeight);
        else if (headerView)
            section.headerHeight = m_sectionHeaderHeight;
        else if (section.headerTitle)
            section.headerHeight = grouped ? kGroupedTitleHeight : m_sectionHeaderHeight;
        else
            section.headerHeight = grouped ? m_sectionHeaderHeight : 0;
        y += section.headerHeight;
        // A negative row count counts as 0. A row with no delegate height gets m_rowHeight; a row
        // of height 0 still takes an index but tile never shows it.
        int rows = std::max(0, dataSource->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            auto height =
                delegate ? delegate->heightForRowAtIndexPath(*this, IndexPath{s, r}) : std::nullopt;
            double h = height ? std::max(0.0, *height) : m_rowHeight;
            section.rowTops.push_back(y);
            section.rowHeights.push_back(h);
            y += h;
        }
        auto footerHeight = delegate ? delegate->heightForFooterInSection(*this, s) : std::nullopt;
        if (footerHeight)
            section.footerHeight = std::max(0.0, *footerHeight);
        else if (footerView)
            section.footerHeight = m_sectionFooterHeight;
        else if (section.footerTitle)
            section.footerHeight = grouped ? kGroupedTitleHeight : m_sectionFooterHeight;
        else
            section.footerHeight = grouped ? m_sectionFooterHeight : 0;
        y += section.footerHeight;
        section.bottom = y;
        m_sections.push_back(std::move(section));
    }
    // The views not yet in the tree are kept aside until they scroll into view.
    for (auto& [key, view] : m_visibleHeaders)
        view->removeFromSuperview();
    if (m_tableFooterView)
        y += m_tableFooterView->frame().size.height;
    // Content width follows the bounds. Height sums the header view, every section and the footer
    // view: a 44-point header and one plain, untitled section of three 44-point rows give 176.
    setContentSize(Size{bounds().size.width, y});
}

double TableView::contentHeight() const
{
    return contentSize().height;
}

ViewRef TableView::makeHeaderFooter(int section, bool header)
{
    // A view cached from the delegate or made earlier is reused. Otherwise a plain title view is
    // made only when the section has a title, so a section with neither yields null.
    auto key = std::make_pair(section, header);
    if (auto found = m_visibleHeaders.find(key); found != m_visibleHeaders.end())
        return found->second;
    const Section& info = m_sections[size_t(section)];
    const auto& title = header ? info.headerTitle : info.footerTitle;
    if (!title)
        return nullptr;
    ViewRef view = titleView(*title, m_style, header);
    m_visibleHeaders[key] = view;
    return view;
}

void TableView::configureCell(TableViewCell& cell, const IndexPath& path)
{
    // The cell's selected state always comes from the table's selection set, since cells are
    // reused across rows.
    cell.setSelected(m_selected.count(path) > 0, false);
    auto dataSource = m_dataSource.lock();
    auto delegate = m_delegate.lock();
    // Without a data source no row is editable; without a delegate the editing style is Delete.
    bool editable = dataSource && dataSource->canEditRowAtIndexPath(*this, path);
    TableViewCellEditingStyle style = delegate
                                          ? delegate->editingStyleForRowAtIndexPath(*this, path)
                                          : TableViewCellEditingStyle::Delete;
    cell.setEditing(m_editing && editable && style != TableViewCellEditingStyle::None, false);
    std::optional<Color> separator;
    if (m_separatorStyle != TableViewCellSeparatorStyle::None)
        separator = m_separatorColor;
    // In grouped style the last row of each section gets a separator inset of 0, so its line spans
    // the full width; other rows use the left separator inset.
    bool lastInSection =
        isValid(path) && path.row == int(m_sections[size_t(path.section)].rowTops.size()) - 1;
    cell.setSeparator(
        separator, m_style == TableViewStyle::Grouped && lastInSection ? 0 : m_separatorInset.left);
    // Both actions capture weak pointers to the table and cell, so the cell's callbacks do not
    // keep the table alive. They look up the row when called, because the cell may by then show
    // another path.
    std::weak_ptr<TableView> weak = std::static_pointer_cast<TableView>(sharedView());
    std::weak_ptr<View> weakCell = std::static_pointer_cast<View>(cell.weak_from_this().lock());
    cell.setEditingActions(
        [weak, weakCell] {
            auto table = weak.lock();
            auto cellView = std::static_pointer_cast<TableViewCell>(weakCell.lock());
            if (!table || !cellView)
                return;
            if (auto path = table->indexPathForCell(*cellView))
                table->showDeleteConfirmationForRowAtIndexPath(*path);
        },
        [weak, weakCell] {
            auto table = weak.lock();
            auto cellView = std::static_pointer_cast<TableViewCell>(weakCell.lock());
            if (!table || !cellView)
                return;
            auto path = table->indexPathForCell(*cellView);
            table->hideDeleteConfirmation();
            if (!path)
                return;
            if (auto source = table->m_dataSource.lock())
                source->commitEditingStyle(*table, TableViewCellEditingStyle::Delete, *path);
        });
}

void TableView::enqueue(const IndexPath& path, const std::shared_ptr<TableViewCell>& cell)
{
    cell->removeFromSuperview();
    if (auto delegate = m_delegate.lock())
        delegate->didEndDisplayingCell(*this, *cell, path);
    // Cells with an empty reuse identifier are not pooled and are dropped here.
    if (!cell->reuseIdentifier().empty())
        m_reusePool[cell->reuseIdentifier()].push_back(cell);
}

void TableView::removeAllVisible()
{
    // The map is moved out before enqueuing, so didEndDisplayingCell callbacks see no visible
    // cells. The clear puts the moved-from map into a known empty state.
    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (const auto& [path, cell] : cells)
        enqueue(path, cell);
    m_confirming.reset();
    // The confirmation and the pressed row refer to cells just removed, so both are dropped.
    m_pressed.reset();
}

void TableView::tile()
{
    // The flag stops re-entry, since inserting views and delegate callbacks can lead back to tile.
    // keep holds a strong reference so the table outlives any callback that releases it.
    if (m_tiling)
        return;
    m_tiling = true;
    ViewRef keep = sharedView();
    ensureGeometry();
    Rect visible = bounds();
    double width = visible.size.width;
    std::vector<IndexPath> wanted;
    // binary_search below needs wanted sorted by IndexPath's comparison. The list is built section
    // by section, row by row.
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (section.bottom <= visible.minY() || section.top >= visible.maxY())
            continue;
        for (size_t r = 0; r < section.rowTops.size(); ++r) {
            double top = section.rowTops[r];
            double height = section.rowHeights[r];
            // Rows of height 0 are never shown; any other row is wanted when any part of it
            // overlaps the visible bounds.
            if (height > 0 && top < visible.maxY() && top + height > visible.minY())
                wanted.push_back(IndexPath{int(s), int(r)});
        }
    }
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        IndexPath path = it->first;
        // A cell that leaves the screen takes its delete confirmation with it.
        if (m_confirming == path)
            m_confirming.reset();
        it = m_visibleCells.erase(it);
        enqueue(path, cell);
    }
    auto dataSource = m_dataSource.lock();
    auto delegate = m_delegate.lock();
    // New cells go just above the background view, below every earlier subview, so headers and
    // footers draw over rows.
    size_t cellIndex = m_backgroundView ? 1 : 0;
    for (const IndexPath& path : wanted) {
        const Section& section = m_sections[size_t(path.section)];
        Rect frame(0, section.rowTops[size_t(path.row)], width,
                   section.rowHeights[size_t(path.row)]);
        if (auto found = m_visibleCells.find(path); found != m_visibleCells.end()) {
            found->second->setFrame(frame);
            continue;
        }
        // Without a data source the loop stops making cells.
        if (!dataSource)
            break;
        std::shared_ptr<TableViewCell> cell = dataSource->cellForRowAtIndexPath(*this, path);
        // A missing cell is logged and its row left empty. Since nothing is stored for the row,
        // the next tile asks again.
        if (!cell) {
            ns::log(ns::format("UITableView: the data source gave no cell for row %d of section %d",
                               path.row, path.section));
            continue;
        }
        cell->setFrame(frame);
        configureCell(*cell, path);
        insertSubview(cell, cellIndex);
        m_visibleCells[path] = cell;
        if (delegate)
            delegate->willDisplayCell(*this, *cell, path);
    }
    // A header or footer whose rect overlaps the bounds is made or fetched, stretched to full
    // width and added. One that leaves the bounds is taken out of the view tree but kept in
    // m_visibleHeaders for later.
    for (size_t s = 0; s < m_sections.size(); ++s) {
        for (bool header : {true, false}) {
            Rect rect = header ? rectForHeaderInSection(int(s)) : rectForFooterInSection(int(s));
            bool shown = rect.size.height > 0 && rect.minY() < visible.maxY() &&
                         rect.maxY() > visible.minY();
            ViewRef view;
            if (shown)
                view = makeHeaderFooter(int(s), header);
            else if (auto found = m_visibleHeaders.find({int(s), header});
                     found != m_visibleHeaders.end())
                view = found->second;
            if (!view)
                continue;
            if (shown) {
                view->setFrame(Rect(0, rect.minY(), width, rect.size.height));
                if (view->superview().get() != this)
                    addSubview(view);
            } else if (view->superview().get() == this) {
                view->removeFromSuperview();
            }
        }
    }
    placeTableHeaderAndFooter();
    // The background view follows the visible bounds so it stays still while the content scrolls.
    if (m_backgroundView)
        m_backgroundView->setFrame(visible);
    m_tiling = false;
}

void TableView::placeTableHeaderAndFooter()
{
    double width = bounds().size.width;
    if (m_tableHeaderView) {
        m_tableHeaderView->setFrame(Rect(0, 0, width, m_tableHeaderView->frame().size.height));
    }
    if (m_tableFooterView) {
        double height = m_tableFooterView->frame().size.height;
        // The footer sits below the last section, or right below the header view when there are no
        // sections.
        double top = m_sections.empty()
                         ? (m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0)
                         : m_sections.back().bottom;
        m_tableFooterView->setFrame(Rect(0, top, width, height));
    }
}

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    ensureGeometry();
    // After a width change the content width is refreshed and the computed height is kept.
    if (contentSize().width != bounds().size.width)
        setContentSize(Size{bounds().size.width, contentHeight()});
    tile();
}

void TableView::didScroll()
{
    tile();
}

void TableView::reloadData()
{
    ns::assertMainThread();
    m_needsReload = true;
    // The reload happens within this call, through tile, instead of waiting for the next layout
    // pass.
    tile();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    // Visible cells of the reloaded rows are recycled so tile asks the data source for fresh ones.
    // Heights are recomputed for every section, and the selection is kept.
    ensureGeometry();
    for (const IndexPath& path : paths) {
        auto found = m_visibleCells.find(path);
        if (found == m_visibleCells.end())
            continue;
        auto cell = found->second;
        m_visibleCells.erase(found);
        enqueue(path, cell);
    }
    computeGeometry();
    tile();
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    ensureGeometry();
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        if (std::find(sections.begin(), sections.end(), it->first.section) == sections.end()) {
            ++it;
            continue;
        }
        auto cell = it->second;
        IndexPath path = it->first;
        it = m_visibleCells.erase(it);
        enqueue(path, cell);
    }
    // Selected rows in the reloaded sections are deselected; rows elsewhere keep their selection.
    std::erase_if(m_selected, [&](const IndexPath& path) {
        return std::find(sections.begin(), sections.end(), path.section) != sections.end();
    });
    computeGeometry();
    tile();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    updateRows(paths, +1);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    updateRows(paths, -1);
}

void TableView::beginUpdates()
{
    ensureGeometry();
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    if (m_updateDepth == 0)
        return;
    // Nested begin/end pairs only count depth. The outermost endUpdates applies every queued
    // change by passing an empty list. An endUpdates at depth 0 does nothing.
    if (--m_updateDepth == 0)
        updateRows({}, 0);
}

void TableView::updateRows(const std::vector<IndexPath>& paths, int sign)
{
    ensureGeometry();
    // Changes made between beginUpdates and endUpdates are checked together at the end.
    for (const IndexPath& path : paths)
        m_pendingChanges.emplace_back(path, sign);
    if (m_updateDepth > 0)
        return;
    auto changes = std::move(m_pendingChanges);
    m_pendingChanges.clear();
    auto dataSource = m_dataSource.lock();
    int oldSections = int(m_sections.size());
    int newSections = dataSource ? std::max(0, dataSource->numberOfSectionsInTableView(*this)) : 0;
    // Only row insertions and deletions are tracked, so the section count must stay the same; a
    // change throws.
    if (newSections != oldSections) {
        throw ns::Exception("NSInternalInconsistencyException",
                            ns::format("Invalid update: invalid number of sections. The number of "
                                       "sections contained in the table view after the update "
                                       "(%d) must be equal to the number of sections contained "
                                       "in the table view before the update (%d).",
                                       newSections, oldSections));
    }
    for (int s = 0; s < newSections; ++s) {
        int before = int(m_sections[size_t(s)].rowTops.size());
        int after = std::max(0, dataSource->numberOfRowsInSection(*this, s));
        int inserted = 0;
        int deleted = 0;
        for (const auto& [path, change] : changes) {
            if (path.section != s)
                continue;
            (change > 0 ? inserted : deleted) += 1;
        }
        // For example, a section of 5 rows with one insert and two deletes queued must now report
        // 4 rows, or the update throws. A throw leaves the queued changes discarded and the old
        // geometry in place.
        if (after != before + inserted - deleted) {
            throw ns::Exception(
                "NSInternalInconsistencyException",
                ns::format("Invalid update: invalid number of rows in section %d. The number of "
                           "rows contained in an existing section after the update (%d) must be "
                           "equal to the number of rows contained in that section before the "
                           "update (%d), plus or minus the number of rows inserted or deleted "
                           "from that section (%d inserted, %d deleted).",
                           s, after, before, inserted, deleted));
        }
    }
    // The selection follows its rows.
    std::set<IndexPath> selected;
    // Each selected row is adjusted by the changes in its section, all compared with its original
    // row. A delete at the same row removes it, a delete above moves it up one, and an insert at
    // or above moves it down one. Selected row 3 with an insert at 1 and a delete at 0 stays at 3.
    for (IndexPath path : m_selected) {
        bool gone = false;
        int shift = 0;
        for (const auto& [changed, change] : changes) {
            if (changed.section != path.section)
                continue;
            if (change < 0 && changed.row == path.row)
                gone = true;
            else if (change < 0 && changed.row < path.row)
                --shift;
            else if (change > 0 && changed.row <= path.row)
                ++shift;
        }
        if (!gone)
            selected.insert(IndexPath{path.section, path.row + shift});
    }
    m_selected = std::move(selected);
    // Every cell is recycled and the geometry rebuilt. The offset is pulled back if the content
    // shrank below it.
    removeAllVisible();
    computeGeometry();
    Point maximum = maximumContentOffset();
    if (contentOffset().y > maximum.y)
        setContentOffset(Point{contentOffset().x, maximum.y});
    tile();
}

int TableView::numberOfSections()
{
    ensureGeometry();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section)
{
    ensureGeometry();
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return int(m_sections[size_t(section)].rowTops.size());
}

Rect TableView::rectForSection(int section)
{
    ensureGeometry();
    if (section < 0 || section >= int(m_sections.size()))
        return Rect();
    const Section& info = m_sections[size_t(section)];
    return Rect(0, info.top, bounds().size.width, info.bottom - info.top);
}

Rect TableView::rectForHeaderInSection(int section)
{
    ensureGeometry();
    if (section < 0 || section >= int(m_sections.size()))
        return Rect();
    const Section& info = m_sections[size_t(section)];
    return Rect(0, info.top, bounds().size.width, info.headerHeight);
}

Rect TableView::rectForFooterInSection(int section)
{
    ensureGeometry();
    if (section < 0 || section >= int(m_sections.size()))
        return Rect();
    const Section& info = m_sections[size_t(section)];
    return Rect(0, info.bottom - info.footerHeight, bounds().size.width, info.footerHeight);
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& path)
{
    ensureGeometry();
    if (!isValid(path))
        return Rect();
    const Section& info = m_sections[size_t(path.section)];
    return Rect(0, info.rowTops[size_t(path.row)], bounds().size.width,
                info.rowHeights[size_t(path.row)]);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point)
{
    ensureGeometry();
    // Points outside the table's width match no row. Rows are found by a linear scan of the
    // section containing y; header and footer areas match nothing.
    if (point.x < 0 || point.x >= bounds().size.width)
        return std::nullopt;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (point.y < section.top || point.y >= section.bottom)
            continue;
        for (size_t r = 0; r < section.rowTops.size(); ++r) {
            double top = section.rowTops[r];
            if (point.y >= top && point.y < top + section.rowHeights[r])
                return IndexPath{int(s), int(r)};
        }
    }
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect)
{
    ensureGeometry();
    std::vector<IndexPath> paths;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        for (size_t r = 0; r < section.rowTops.size(); ++r) {
            Rect row(0, section.rowTops[r], bounds().size.width, section.rowHeights[r]);
            // Rows of height 0 are left out even when they touch the rect.
            if (row.intersects(rect) && row.size.height > 0)
                paths.push_back(IndexPath{int(s), int(r)});
        }
    }
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (const auto& [path, visible] : m_visibleCells) {
        if (visible.get() == &cell)
            return path;
    }
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path)
{
    // tile runs first so the answer matches the current bounds; a row off screen gives null.
    tile();
    auto found = m_visibleCells.find(path);
    return found == m_visibleCells.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells()
{
    tile();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [path, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    tile();
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : m_visibleCells)
        paths.push_back(path);
    return paths;
}

std::shared_ptr<TableViewCell>
TableView::dequeueReusableCellWithIdentifier(std::string_view identifier)
{
    auto found = m_reusePool.find(identifier);
    if (found == m_reusePool.end() || found->second.empty())
        return nullptr;
    // The most recently pooled cell is handed out and prepared for reuse. An unknown identifier or
    // an empty pool gives null, and the caller then has to make a cell.
    std::shared_ptr<TableViewCell> cell = found->second.back();
    found->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty())
        return std::nullopt;
    // With several rows selected, this returns the first one in the set's IndexPath order.
    return *m_selected.begin();
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated,
                                     TableViewScrollPosition position)
{
    ensureGeometry();
    // Loops over a copy so that erasing from the selection is allowed. Every other selected row is
    // deselected without delegate callbacks.
    for (const IndexPath& old : std::set<IndexPath>(m_selected)) {
        if (path && old == *path)
            continue;
        m_selected.erase(old);
        if (auto cell = m_visibleCells.find(old); cell != m_visibleCells.end())
            cell->second->setSelected(false, animated);
    }
    // A null or invalid path only clears the selection.
    if (!path || !isValid(*path))
        return;
    m_selected.insert(*path);
    if (auto cell = m_visibleCells.find(*path); cell != m_visibleCells.end())
        cell->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*path, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated)
{
    if (!m_selected.erase(path))
        return;
    if (auto cell = m_visibleCells.find(path); cell != m_visibleCells.end())
        cell->second->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position,
                                       bool animated)
{
    // Top puts the row's top at the top of the bounds, Middle centres the row, and Bottom puts its
    // bottom at the bottom; all are clamped to the scrollable range. None scrolls only as far as
    // needed. A 44-point row at y 440 in a 400-point-tall view with Middle asks for offset 262
    // before clamping.
    Rect row = rectForRowAtIndexPath(path);
    if (!isValid(path))
        return;
    double visible = bounds().size.height;
    Point offset = contentOffset();
    switch (position) {
    case TableViewScrollPosition::Top: offset.y = row.minY(); break;
    case TableViewScrollPosition::Middle: offset.y = row.midY() - visible / 2; break;
    case TableViewScrollPosition::Bottom: offset.y = row.maxY() - visible; break;
    case TableViewScrollPosition::None: scrollRectToVisible(row, animated); return;
    }
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    offset.y = std::clamp(offset.y, minimum.y, maximum.y);
    setContentOffset(offset, animated);
}

void TableView::showDeleteConfirmationForRowAtIndexPath(const IndexPath& path)
{
    // Only one row shows a confirmation at a time. The button reads Delete unless the delegate
    // gives its own title.
    hideDeleteConfirmation();
    auto cell = cellForRowAtIndexPath(path);
    if (!cell)
        return;
    std::string title = kDefaultDeleteTitle;
    if (auto delegate = m_delegate.lock()) {
        if (auto custom = delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, path))
            title = *custom;
    }
    cell->showDeleteConfirmation(title);
    m_confirming = path;
}

void TableView::hideDeleteConfirmation()
{
    if (!m_confirming)
        return;
    if (auto cell = m_visibleCells.find(*m_confirming); cell != m_visibleCells.end())
        cell->second->hideDeleteConfirmation();
    m_confirming.reset();
}

bool TableView::shouldScrollForPan(Point translation)
{
    // Mostly vertical pans, and any pan while editing, scroll as usual. Returning false stops the
    // scroll in favour of the swipe.
    if (m_editing || std::fabs(translation.x) <= std::fabs(translation.y))
        return true;
    if (translation.x > 0) {
        // A swipe back to the right puts the confirmation away.
        if (!m_confirming)
            return true;
        hideDeleteConfirmation();
        return false;
    }
    Point now = panGestureRecognizer()->locationInView(this);
    // The row is found at the pan's starting point, which is the current location minus the
    // translation.
    auto path = indexPathForRowAtPoint(Point{now.x - translation.x, now.y - translation.y});
    if (!path)
        return true;
    auto dataSource = m_dataSource.lock();
    auto delegate = m_delegate.lock();
    bool editable = dataSource && dataSource->canEditRowAtIndexPath(*this, *path);
    auto style = delegate ? delegate->editingStyleForRowAtIndexPath(*this, *path)
                          : TableViewCellEditingStyle::Delete;
    // Only rows the data source can edit and whose style is Delete get a swipe confirmation.
    if (!editable || style != TableViewCellEditingStyle::Delete)
        return true;
    showDeleteConfirmationForRowAtIndexPath(*path);
    return false;
}

void TableView::userSelect(const IndexPath& path)
{
    ViewRef keep = sharedView();
    auto delegate = m_delegate.lock();
    std::optional<IndexPath> target = path;
    // The delegate may redirect the selection to another row or cancel it with null; a target
    // outside the geometry is dropped.
    if (delegate)
        target = delegate->willSelectRowAtIndexPath(*this, path);
    if (!target || !isValid(*target))
        return;
    for (const IndexPath& old : std::set<IndexPath>(m_selected)) {
        if (old == *target)
            continue;
        std::optional<IndexPath> deselect = old;
        // Each other selected row is deselected unless willDeselect returns null; the delegate may
        // also name a different row to deselect.
        if (delegate)
            deselect = delegate->willDeselectRowAtIndexPath(*this, old);
        if (!deselect)
            continue;
        deselectRowAtIndexPath(*deselect, false);
        if (delegate)
            delegate->didDeselectRowAtIndexPath(*this, *deselect);
    }
    // Unlike selectRowAtIndexPath, a selection made by the user reports didSelect to the delegate.
    m_selected.insert(*target);
    if (auto cell = m_visibleCells.find(*target); cell != m_visibleCells.end())
        cell->second->setSelected(true, false);
    if (delegate)
        delegate->didSelectRowAtIndexPath(*this, *target);
}

void TableView::touchesBegan(const TouchSet& touches, const Event&)
{
    m_pressed.reset();
    if (touches.empty())
        return;
    // A touch that dismisses a confirmation selects and highlights nothing.
    if (m_confirming) {
        // A touch anywhere else first puts the delete confirmation away.
        hideDeleteConfirmation();
        return;
    }
    // Editing and normal modes have separate selection switches, and the delegate can also refuse
    // the highlight.
    bool allowed = m_editing ? m_allowsSelectionDuringEditing : m_allowsSelection;
    auto path = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (!allowed || !path)
        return;
    if (auto delegate = m_delegate.lock();
        delegate && !delegate->shouldHighlightRowAtIndexPath(*this, *path))
        return;
    m_pressed = path;
    if (auto cell = m_visibleCells.find(*path); cell != m_visibleCells.end())
        cell->second->setHighlighted(true, false);
}

void TableView::touchesMoved(const TouchSet&, const Event&) {}

void TableView::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_pressed)
        return;
    IndexPath path = *m_pressed;
    m_pressed.reset();
    if (auto cell = m_visibleCells.find(path); cell != m_visibleCells.end())
        cell->second->setHighlighted(false, false);
    // The row is selected only when the touch ends over the same row it began on; the highlight is
    // cleared either way.
    if (touches.empty() || indexPathForRowAtPoint(touches.front()->locationInView(this)) != path)
        return;
    userSelect(path);
}

void TableView::touchesCancelled(const TouchSet&, const Event&)
{
    // A cancelled touch clears the highlight and selects nothing.
    if (!m_pressed)
        return;
    if (auto cell = m_visibleCells.find(*m_pressed); cell != m_visibleCells.end())
        cell->second->setHighlighted(false, false);
    m_pressed.reset();
}

} // namespace ui
