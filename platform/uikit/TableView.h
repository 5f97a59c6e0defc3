#pragma once

// A table: a scroll view of rows in sections, with section headers and footers and a table
// header and footer view. The data source gives the counts and the cells; the delegate the
// heights, header views and selection answers. Only the rows inside the visible bounds have
// cells: rows that scroll out are taken off and queued for reuse by their reuse identifier,
// and the data source is asked for the rows that scroll in. A tap selects a row (will-select,
// deselect of the previous row, did-select); a left swipe on an editable row, or its delete
// control while editing, shows the delete confirmation, whose tap commits the deletion through
// the data source.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/IndexPath.h"
#include "uikit/ScrollView.h"
#include "uikit/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation {
    Fade = 0,
    Right = 1,
    Left = 2,
    Top = 3,
    Bottom = 4,
    None = 5,
    Middle = 6,
    Automatic = 100,
};
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, int)
    {
        return std::nullopt;
    }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, int)
    {
        return std::nullopt;
    }
    virtual bool canEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    /// No answer: the table's rowHeight.
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual ViewRef viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual ViewRef viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    /// The row to select instead (the same by default), or none to select nothing.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& path)
    {
        return path;
    }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView&, const IndexPath& path)
    {
        return path;
    }
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::optional<std::string>
    titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return std::nullopt;
    }
};

class TableView : public ScrollView {
public:
    static constexpr double kDefaultRowHeight = 44;

    explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return m_style; }
    // Subclasses may stand between the table and its data source or delegate (a pull-to-refresh
    // table sees the scrolls first), so these are virtual.
    virtual void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    /// The delegate also hears the scrolls (ScrollView::setDelegate, which this hides, sets
    /// only those).
    virtual void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& color);
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const EdgeInsets& insets);
    const ViewRef& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(ViewRef view);
    const ViewRef& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(ViewRef view);
    const ViewRef& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(ViewRef view);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);

    /// Asks the data source and delegate again for everything, drops the selection and shows
    /// the rows in view.
    virtual void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation);
    /// Takes the data source's new counts after rows were inserted or deleted; raises
    /// NSInternalInconsistencyException when they do not add up.
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation);
    /// Updates between these two take effect together at endUpdates.
    void beginUpdates();
    void endUpdates();

    int numberOfSections();
    int numberOfRowsInSection(int section);
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    Rect rectForRowAtIndexPath(const IndexPath& path);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    /// The cell of a visible row, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& path);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    /// A queued cell of the identifier (prepared for reuse), or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(std::string_view identifier);

    std::optional<IndexPath> indexPathForSelectedRow() const;
    /// Selects the row (none: clears the selection) without asking the delegate.
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& path, bool animated);
    void scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position,
                                bool animated);

    /// Shows the delete confirmation on a row (what a swipe or the delete control does).
    void showDeleteConfirmationForRowAtIndexPath(const IndexPath& path);
    void hideDeleteConfirmation();

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    std::string className() const override { return "UITableView"; }

protected:
    void didScroll() override;
    bool shouldScrollForPan(Point translation) override;

private:
    struct Section {
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double bottom = 0;
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
    };

    void ensureGeometry();
    void computeGeometry();
    void tile();
    void enqueue(const IndexPath& path, const std::shared_ptr<TableViewCell>& cell);
    void removeAllVisible();
    void configureCell(TableViewCell& cell, const IndexPath& path);
    ViewRef makeHeaderFooter(int section, bool header);
    void placeTableHeaderAndFooter();
    void userSelect(const IndexPath& path);
    void updateRows(const std::vector<IndexPath>& paths, int sign);
    bool isValid(const IndexPath& path) const;
    double contentHeight() const;

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight = kDefaultRowHeight;
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    Color m_separatorColor = Color::rgb(0.78, 0.78, 0.8);
    EdgeInsets m_separatorInset{0, 15, 0, 0};
    ViewRef m_tableHeaderView;
    ViewRef m_tableFooterView;
    ViewRef m_backgroundView;
    bool m_allowsSelection = true;
    bool m_allowsSelectionDuringEditing = false;
    bool m_editing = false;

    bool m_needsReload = true;
    int m_updateDepth = 0;
    std::vector<std::pair<IndexPath, int>> m_pendingChanges;
    std::vector<Section> m_sections;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::map<std::pair<int, bool>, ViewRef> m_visibleHeaders;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>, std::less<>> m_reusePool;
    std::set<IndexPath> m_selected;
    std::optional<IndexPath> m_pressed;
    std::optional<IndexPath> m_confirming;
    bool m_tiling = false;
};

} // namespace ui
