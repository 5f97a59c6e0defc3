#pragma once

// A page control: a row of dots, one a page, the current one lit. A tap on the left half of the
// control goes back a page, on the right half forward a page, and sends value-changed.

#include "uikit/Control.h"

namespace ui {

class PageControl : public Control {
public:
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;

    explicit PageControl(const Rect& frame = Rect());

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    /// Kept within 0 ... numberOfPages - 1.
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    const Color& pageIndicatorTintColor() const { return m_tint; }
    void setPageIndicatorTintColor(const Color& color);
    const Color& currentPageIndicatorTintColor() const { return m_currentTint; }
    void setCurrentPageIndicatorTintColor(const Color& color);

    /// The size the dots of that many pages need.
    Size sizeForNumberOfPages(int pages) const;
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(m_pages); }
    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    std::string className() const override { return "UIPageControl"; }

private:
    void updateVisibility();

    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    Color m_tint = Color::white(1, 0.3);
    Color m_currentTint = Color::whiteColor();
};

} // namespace ui
