#pragma once

// A touch event: the touches that changed together, and when. Views and gesture recognizers
// receive one with each touches-began, -moved, -ended and -cancelled message.

#include "foundation/Object.h"
#include "uikit/Touch.h"

namespace ui {

class Event : public ns::Object {
public:
    enum class Type { Touches = 0, Motion = 1, RemoteControl = 2 };

    Event(TouchSet touches, double timestamp)
        : m_touches(std::move(touches)), m_timestamp(timestamp)
    {}

    Type type() const { return Type::Touches; }
    const TouchSet& allTouches() const { return m_touches; }
    /// The touches that went down on the view.
    TouchSet touchesForView(const View* view) const;
    double timestamp() const { return m_timestamp; }

    std::string className() const override { return "UIEvent"; }

private:
    TouchSet m_touches;
    double m_timestamp;
};

} // namespace ui
