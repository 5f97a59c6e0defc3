#pragma once

// What a CustomSegmentedControl asks its owner for (the button of each segment) and tells it (a
// segment touched down or tapped). The two notices are optional: the control sends only those
// the delegate says it implements.

#include <memory>

namespace ui {
class Button;
} // namespace ui

class CustomSegmentedControl;

class CustomSegmentedControlDelegate {
public:
    /// The optional methods, as implements() names them.
    enum class Method { TouchDownAtSegmentIndex, TouchUpInsideSegmentIndex };

    virtual ~CustomSegmentedControlDelegate() = default;

    /// Whether the delegate has the method; none by default.
    virtual bool implements(Method) const { return false; }

    /// buttonFor:atIndex:: the button of the segment, made by the delegate.
    virtual std::shared_ptr<ui::Button> buttonFor(CustomSegmentedControl& control, int atIndex) = 0;
    virtual void touchDownAtSegmentIndex(int) {}
    virtual void touchUpInsideSegmentIndex(int) {}
};
