#pragma once

// The plug-ins grid: an ordered list of icon descriptions laid out four to a row in a vertical
// scroll view (columns at x = 16, 92, 168, 244; rows 94 points apart from y = 20). Every change
// to the list rebuilds the whole scroll view from the list, so its scroll position returns to
// the top and the icon views last only until the next rebuild. Taps on an icon reach the grid's
// delegate with the icon's function number. Main thread only, except the handler of
// getIconObjByIconTag with a handler, which runs on the global queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "settings/SudokuIconViewDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class ScrollView;
} // namespace ui

class SudokuIconObj;
class SudokuIconTouchEvent;

class SudokuScrollView : public ui::View, public SudokuIconViewDelegate {
    UI_CLASS(SudokuScrollView)

    using IconObjRef = std::shared_ptr<SudokuIconObj>;

    /// Icons a row.
    static constexpr int64_t kColumns = 4;
    /// The distance between two columns' and two rows' icons.
    static constexpr double kColumnPitch = 76;
    static constexpr double kRowPitch = 94;
    /// The width of the scroll view's content.
    static constexpr double kContentWidth = 320;

    /// A white grid without icons whose scroll view takes the frame (initWithFrame:).
    explicit SudokuScrollView(const ui::Rect& frame = ui::Rect());

    /// The description at the position.
    IconObjRef getIconObjAtIndex(int64_t index) const;
    /// Calls the handler on the global queue once for each description with the tag.
    void getIconObjByIconTag(int64_t tag, std::function<void(const IconObjRef&)> HandleIconObj);
    /// The first description with the tag in list order, or null.
    IconObjRef getIconObjByIconTag(int64_t tag) const;
    int iconCount() const { return static_cast<int>(m_sudokuObjArr.size()); }

    // Changes to the list; each rebuilds the grid.
    void addIconWithObj(IconObjRef icon);
    void removeIconAtIndex(int64_t index);
    void exchangeIcon1(int64_t index, int64_t withIcon2);
    void insertIconWithObj(IconObjRef icon, int64_t atIndex);
    void replaceIconAtIndex(int64_t index, IconObjRef withObj);
    /// Takes the description out at `fromIndex` and puts it in at `toIndex` of the shorter list
    /// (rebuilding twice).
    void moveIconFromIndex(int64_t fromIndex, int64_t toIndex);

    /// Throws the scroll view away and places every description anew in a new one.
    void refreashSudokuScrollView();
    /// Places one icon in the next free place, growing the content to its row.
    std::shared_ptr<SudokuIconView> dynamicLayoutIconWithObj(const SudokuIconObj& icon);

    /// An icon's tap, passed on to the delegate.
    void iconFunction(int64_t tag, SudokuIconView& withIcon) override;

    const std::shared_ptr<ui::ScrollView>& sudokuScrollView() const { return m_sudokuScrollView; }
    void setSudokuScrollView(std::shared_ptr<ui::ScrollView> scrollView)
    {
        m_sudokuScrollView = std::move(scrollView);
    }
    const std::vector<IconObjRef>& sudokuObjArr() const { return m_sudokuObjArr; }
    std::shared_ptr<SudokuIconTouchEvent> _delegate() const { return m_delegate.lock(); }
    void set_delegate(std::weak_ptr<SudokuIconTouchEvent> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    /// 1-based column (1 to 4; 5 starts a new row) and row of the next icon.
    int64_t m_iconTotalCount = 1;
    int64_t m_iconTotalRows = 1;
    std::vector<IconObjRef> m_sudokuObjArr;
    ui::Rect m_scrollViewFrame;
    std::shared_ptr<ui::ScrollView> m_sudokuScrollView;
    std::weak_ptr<SudokuIconTouchEvent> m_delegate;
};
