/*
 * Keeps an ordered list of shared icon descriptions and shows them as a grid in a child scroll
 * view. Each edit first checks its positions with checkedIndex and then calls
 * refreashSudokuScrollView. That call replaces the scroll view and lays the icons out one at a
 * time through dynamicLayoutIconWithObj. The column and row counters carry the next free place
 * from one layout call to the next. Icon views report taps back to this grid, which passes them on
 * to a weakly held delegate.
 */
#include "settings/SudokuScrollView.h"

#include "dispatch/Queue.h"
#include "foundation/Exception.h"
#include "foundation/Format.h"
#include "settings/SudokuIconObj.h"
#include "settings/SudokuIconTouchEvent.h"
#include "settings/SudokuIconView.h"
#include "uikit/ScrollView.h"

namespace {

// The first column's and row's offsets from a pitch: x = column × 76 − 60, y = row × 94 − 74.
constexpr double kColumnInset = 60;
constexpr double kRowInset = 74;

// A position past the list (or, with `inclusive`, past its end) is a caller's error, as the
// platform's arrays treat it.
size_t checkedIndex(int64_t index, size_t count, bool inclusive = false)
{
    // With inclusive set, the end position itself is allowed, since inserting at count appends: a
    // count of 3 then accepts 0 to 3, and otherwise only 0 to 2.
    const size_t limit = inclusive ? count + 1 : count;
    if (index < 0 || static_cast<size_t>(index) >= limit) {
        throw ns::Exception("NSRangeException", ns::format("index %lld beyond bounds [0 .. %lld]",
                                                           static_cast<long long>(index),
                                                           static_cast<long long>(limit) - 1));
    }
    return static_cast<size_t>(index);
}

} // namespace

// The frame is kept so that every scroll view made by a rebuild gets the same frame as this first
// one.
SudokuScrollView::SudokuScrollView(const ui::Rect& frame)
    : ui::View(frame), m_scrollViewFrame(frame)
{
    setBackgroundColor(ui::Color::whiteColor());
    m_sudokuScrollView = std::make_shared<ui::ScrollView>(m_scrollViewFrame);
    addSubview(m_sudokuScrollView);
}

SudokuScrollView::IconObjRef SudokuScrollView::getIconObjAtIndex(int64_t index) const
{
    return m_sudokuObjArr[checkedIndex(index, m_sudokuObjArr.size())];
}

void SudokuScrollView::getIconObjByIconTag(int64_t tag,
                                           std::function<void(const IconObjRef&)> HandleIconObj)
{
    for (const IconObjRef& icon : m_sudokuObjArr) {
        // The list is walked now, on the calling thread. Each task holds its own reference to one
        // icon and does the tag test itself, so later list edits do not change which icons are
        // tested. When no icon matches, the handler is never called.
        dispatch::async(dispatch::globalQueue(dispatch::kQueuePriorityDefault),
                        [icon, tag, HandleIconObj] {
                            if (icon->iconTag() == tag && HandleIconObj)
                                HandleIconObj(icon);
                        });
    }
}

SudokuScrollView::IconObjRef SudokuScrollView::getIconObjByIconTag(int64_t tag) const
{
    for (const IconObjRef& icon : m_sudokuObjArr) {
        if (icon->iconTag() == tag)
            return icon;
    }
    return nullptr;
}

void SudokuScrollView::addIconWithObj(IconObjRef icon)
{
    m_sudokuObjArr.push_back(std::move(icon));
    refreashSudokuScrollView();
}

void SudokuScrollView::removeIconAtIndex(int64_t index)
{
    m_sudokuObjArr.erase(m_sudokuObjArr.begin() +
                         static_cast<ptrdiff_t>(checkedIndex(index, m_sudokuObjArr.size())));
    refreashSudokuScrollView();
}

void SudokuScrollView::exchangeIcon1(int64_t index, int64_t withIcon2)
{
    std::swap(m_sudokuObjArr[checkedIndex(index, m_sudokuObjArr.size())],
              m_sudokuObjArr[checkedIndex(withIcon2, m_sudokuObjArr.size())]);
    refreashSudokuScrollView();
}

void SudokuScrollView::insertIconWithObj(IconObjRef icon, int64_t atIndex)
{
    const size_t position = checkedIndex(atIndex, m_sudokuObjArr.size(), true);
    m_sudokuObjArr.insert(m_sudokuObjArr.begin() + static_cast<ptrdiff_t>(position),
                          std::move(icon));
    refreashSudokuScrollView();
}

void SudokuScrollView::replaceIconAtIndex(int64_t index, IconObjRef withObj)
{
    m_sudokuObjArr[checkedIndex(index, m_sudokuObjArr.size())] = std::move(withObj);
    refreashSudokuScrollView();
}

void SudokuScrollView::moveIconFromIndex(int64_t fromIndex, int64_t toIndex)
{
    // The reference is taken before removal so the description outlives leaving the list. An
    // invalid fromIndex throws here, before anything changes. toIndex counts in the shortened
    // list: in a list of 3, moving 0 to 2 puts the icon at the end.
    IconObjRef moved = getIconObjAtIndex(fromIndex);
    removeIconAtIndex(fromIndex);
    insertIconWithObj(std::move(moved), toIndex);
}

void SudokuScrollView::refreashSudokuScrollView()
{
    // The counters must restart before the loop, because dynamicLayoutIconWithObj continues from
    // whatever place they hold.
    m_iconTotalCount = 1;
    m_iconTotalRows = 1;
    if (m_sudokuScrollView)
        m_sudokuScrollView->removeFromSuperview();
    m_sudokuScrollView = std::make_shared<ui::ScrollView>(m_scrollViewFrame);
    addSubview(m_sudokuScrollView);
    for (const IconObjRef& icon : m_sudokuObjArr)
        dynamicLayoutIconWithObj(*icon);
}

std::shared_ptr<SudokuIconView>
SudokuScrollView::dynamicLayoutIconWithObj(const SudokuIconObj& icon)
{
    // Column 5 wraps: the fifth icon arrives with count 5 and becomes column 1 of row 2. It lands
    // at x 16, y 114, and the content grows to 188 points high.
    if (m_iconTotalCount == kColumns + 1) {
        m_iconTotalCount = 1;
        ++m_iconTotalRows;
    }
    const double rows = static_cast<double>(m_iconTotalRows);
    m_sudokuScrollView->setContentSize(ui::Size{kContentWidth, rows * kRowPitch});
    auto view = std::make_shared<SudokuIconView>(
        ui::Rect(static_cast<double>(m_iconTotalCount) * kColumnPitch - kColumnInset,
                 rows * kRowPitch - kRowInset, SudokuIconView::kWidth, SudokuIconView::kHeight),
        &icon);
    // The icon view's delegate is this grid itself, reached through its shared pointer, so taps
    // come back to iconFunction.
    view->set_delegate(std::dynamic_pointer_cast<SudokuScrollView>(sharedView()));
    view->showNewImg(icon.showNewImg(), icon.showBadge());
    m_sudokuScrollView->addSubview(view);
    ++m_iconTotalCount;
    return view;
}

void SudokuScrollView::iconFunction(int64_t tag, SudokuIconView& withIcon)
{
    // The delegate is held weakly; once it is gone the tap is dropped.
    if (auto delegate = m_delegate.lock())
        delegate->sudokuIconTouchEventWithTag(tag, withIcon);
}
