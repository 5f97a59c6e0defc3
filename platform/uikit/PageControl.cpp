/*
 * Draws a horizontally centred row of equal dots, one per page, filling the current page's dot
 * with the current tint and the others with the page tint. A touch that ends inside the control
 * moves one page towards the tapped side and sends value-changed only when the page actually
 * changes. The page count and current page are clamped whenever they are set, so drawing and touch
 * handling can index pages without further checks.
 */
#include "uikit/PageControl.h"

#include <algorithm>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "uikit/Event.h"

namespace ui {

PageControl::PageControl(const Rect& frame) : Control(frame)
{
    // Redraw content mode makes a bounds change redraw the dots, which drawRect re-centres from
    // the new bounds.
    setContentMode(ContentMode::Redraw);
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = std::max(0, pages);
    // Re-clamps the current page against the new count, so shrinking from 5 pages to 3 while on
    // page 4 leaves page 2, and a count of 0 leaves page 0.
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    updateVisibility();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    updateVisibility();
}

void PageControl::updateVisibility()
{
    // With the flag off, the hidden state is left as it is.
    if (m_hidesForSinglePage)
        setHidden(m_pages <= 1);
}

void PageControl::setPageIndicatorTintColor(const Color& color)
{
    m_tint = color;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(const Color& color)
{
    m_currentTint = color;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) const
{
    if (pages <= 0)
        return Size{0, 37};
    // For 3 pages: 3 × 7 + 2 × 9 = 39 points wide; the height is a fixed 37 whatever the count.
    return Size{pages * kDotSize + (pages - 1) * kDotSpacing, 37};
}

void PageControl::drawRect(const Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context || m_pages <= 0)
        return;
    Rect b = bounds();
    double width = sizeForNumberOfPages(m_pages).width;
    // Starts half the dot row's width left of the centre, so the row is centred even when the
    // bounds are narrower than the dots.
    double x = b.midX() - width / 2;
    double y = b.midY() - kDotSize / 2;
    for (int page = 0; page < m_pages; ++page) {
        context->setFillColor(page == m_current ? m_currentTint : m_tint);
        context->fillEllipseInRect(Rect(x, y, kDotSize, kDotSize));
        x += kDotSize + kDotSpacing;
    }
}

void PageControl::touchesEnded(const TouchSet& touches, const Event& event)
{
    Point location = touches.empty() ? Point{} : touches.front()->locationInView(this);
    // The location and inside test are taken before the touch is forwarded to Control.
    bool inside = !touches.empty() && pointInside(location, &event);
    Control::touchesEnded(touches, event);
    if (!inside || m_pages <= 0)
        return;
    // Left of the middle steps back, otherwise forward, clamped to the ends: a left tap on page 0
    // yields 0 again and returns below without sending an action.
    int page = std::clamp(m_current + (location.x < bounds().midX() ? -1 : 1), 0, m_pages - 1);
    if (page == m_current)
        return;
    setCurrentPage(page);
    sendActionsForControlEvents(kControlEventValueChanged);
}

} // namespace ui
