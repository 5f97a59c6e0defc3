/*
 * Builds a row of segment buttons that the delegate supplies, laid out left to right with a
 * divider picture after each one but the last, and routes the buttons' touch events back to the
 * control. Each touch handler selects the touched button and clears the others through
 * dimAllButtonsExcept. For touch down and tap only, it then reports the button's index to the
 * delegate, provided the delegate says it implements that notice.
 */
#include "history/CustomSegmentedControl.h"

#include <algorithm>

#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"

CustomSegmentedControl::CustomSegmentedControl() = default;

std::shared_ptr<CustomSegmentedControl>
CustomSegmentedControl::initWithSegmentCount(int segmentCount, ui::Size segmentsize,
                                             const ui::ImageRef& dividerImage, int32_t tag,
                                             std::weak_ptr<CustomSegmentedControlDelegate> delegate)
{
    // A null divider image counts as zero size, so the segments abut.
    const ui::Size divider = dividerImage ? dividerImage->size() : ui::Size{};
    auto control = std::make_shared<CustomSegmentedControl>();
    // A negative count is treated as zero and gives a control of zero width. For example, 3
    // segments 80 wide with a 2-point divider make 3*80 + 2*2 = 244.
    const int count = std::max(segmentCount, 0);
    control->setFrame(ui::Rect(0, 0,
                               count * segmentsize.width + std::max(count - 1, 0) * divider.width,
                               segmentsize.height));
    control->setTag(tag);
    control->m_delegate = delegate;

    auto owner = delegate.lock();
    double x = 0;
    for (int i = 0; i < count; ++i) {
        // A delegate that is gone or returns null gets a plain button in that slot, so the indices
        // stay in order.
        auto button = owner ? owner->buttonFor(*control, i) : nullptr;
        if (!button)
            button = std::make_shared<ui::Button>();
        button->addTarget(control, &CustomSegmentedControl::touchDownAction,
                          ui::kControlEventTouchDown);
        button->addTarget(control, &CustomSegmentedControl::touchUpInsideAction,
                          ui::kControlEventTouchUpInside);
        button->addTarget(control, &CustomSegmentedControl::otherTouchesAction,
                          ui::kControlEventTouchUpOutside | ui::kControlEventTouchDragOutside |
                              ui::kControlEventTouchDragInside);
        control->m_buttons.push_back(button);
        const ui::Size own = button->frame().size;
        // Only the x position is set here; the button's width and height stay as the delegate made
        // them.
        button->setFrame(ui::Rect(x, 0, own.width, own.height));
        control->addSubview(button);
        if (i < count - 1) {
            auto line = std::make_shared<ui::ImageView>(dividerImage);
            // Each divider sits right after its segment's width, at the picture's own size.
            line->setFrame(ui::Rect(x + segmentsize.width, 0, divider.width, divider.height));
            control->addSubview(line);
        }
        // Each step advances by a segment plus a divider: 80 + 2 = 82 in the example above.
        x += segmentsize.width + divider.width;
    }
    return control;
}

int CustomSegmentedControl::indexOf(const ui::Control& button) const
{
    auto found = std::find_if(m_buttons.begin(), m_buttons.end(), [&button](const auto& candidate) {
        return candidate.get() == &button;
    });
    // A sender that is not among the buttons gives -1, and that value reaches the delegate
    // unchanged.
    return found == m_buttons.end() ? -1 : static_cast<int>(found - m_buttons.begin());
}

void CustomSegmentedControl::dimAllButtonsExcept(ui::Button& button)
{
    for (const auto& candidate : m_buttons) {
        candidate->setSelected(candidate.get() == &button);
        candidate->setHighlighted(false);
    }
}

void CustomSegmentedControl::touchDownAction(ui::Control& sender)
{
    // A sender that is not a Button is not dimmed but is still reported.
    if (auto* button = dynamic_cast<ui::Button*>(&sender))
        dimAllButtonsExcept(*button);
    auto delegate = m_delegate.lock();
    if (delegate &&
        delegate->implements(CustomSegmentedControlDelegate::Method::TouchDownAtSegmentIndex))
        delegate->touchDownAtSegmentIndex(indexOf(sender));
}

void CustomSegmentedControl::touchUpInsideAction(ui::Control& sender)
{
    if (auto* button = dynamic_cast<ui::Button*>(&sender))
        dimAllButtonsExcept(*button);
    auto delegate = m_delegate.lock();
    if (delegate &&
        delegate->implements(CustomSegmentedControlDelegate::Method::TouchUpInsideSegmentIndex))
        delegate->touchUpInsideSegmentIndex(indexOf(sender));
}

void CustomSegmentedControl::otherTouchesAction(ui::Control& sender)
{
    if (auto* button = dynamic_cast<ui::Button*>(&sender))
        dimAllButtonsExcept(*button);
}
