/*
 * Filters the event's touches to those whose view is the given one, keeping their order.
 */
#include "uikit/Event.h"

namespace ui {

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet touches;
    for (const auto& touch : m_touches) {
        if (touch->view().get() == view)
            touches.push_back(touch);
    }
    return touches;
}

} // namespace ui
