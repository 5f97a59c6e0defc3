#pragma once

// A row of segment buttons that the delegate makes, with a divider picture between each two: a
// touch selects one segment and dims the others, and the delegate hears of touches down and taps.
// The history screen lays one into its navigation bar. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "history/CustomSegmentedControlDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Control;
} // namespace ui

class CustomSegmentedControl : public ui::View {
    UI_CLASS(CustomSegmentedControl)

    /// An empty control: initWithSegmentCount makes the real one.
    CustomSegmentedControl();

    /// initWithSegmentCount:segmentsize:dividerImage:tag:delegate:: `segmentCount` buttons from
    /// the delegate, each placed at its own size one segment width plus the divider's width after
    /// the one before, with the divider picture after every button but the last. The control is
    /// as wide as the segments and dividers and as tall as a segment.
    static std::shared_ptr<CustomSegmentedControl>
    initWithSegmentCount(int segmentCount, ui::Size segmentsize, const ui::ImageRef& dividerImage,
                         int32_t tag, std::weak_ptr<CustomSegmentedControlDelegate> delegate);

    /// The button becomes selected and not highlighted, every other one neither.
    void dimAllButtonsExcept(ui::Button& button);
    /// Touch down: dims, then tells the delegate the segment (when it listens).
    void touchDownAction(ui::Control& sender);
    /// Touch up inside: dims, then tells the delegate the segment (when it listens).
    void touchUpInsideAction(ui::Control& sender);
    /// Touch up outside, drag outside and drag inside: only dims.
    void otherTouchesAction(ui::Control& sender);

    /// The segment buttons, in index order.
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return m_buttons; }
    /// Held weakly.
    std::shared_ptr<CustomSegmentedControlDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CustomSegmentedControlDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    /// The index of the button among buttons(), or -1.
    int indexOf(const ui::Control& button) const;

    std::vector<std::shared_ptr<ui::Button>> m_buttons;
    std::weak_ptr<CustomSegmentedControlDelegate> m_delegate;
};
