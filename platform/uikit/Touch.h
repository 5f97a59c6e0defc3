#pragma once

// One finger on the screen for the length of a touch sequence: its phase, the view it went down
// on, where it is now and was before, how many quick taps it is part of, and when it last
// changed. Locations are kept in the coordinates of the root view the touch was delivered to
// and converted to any view of that tree on request. Made by TouchDriver.

#include <memory>
#include <vector>

#include "foundation/Object.h"
#include "uikit/Types.h"

namespace ui {

class View;

class Touch : public ns::Object {
public:
    enum class Phase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

    Touch(std::shared_ptr<View> root, std::shared_ptr<View> view, Point location, int tapCount,
          double timestamp);

    Phase phase() const { return m_phase; }
    /// The view the touch went down on (null when it hit nothing).
    const std::shared_ptr<View>& view() const { return m_view; }
    /// The location in the view's coordinates; null: in the root view's (the window's).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    int tapCount() const { return m_tapCount; }
    /// Clock-service seconds of the last change.
    double timestamp() const { return m_timestamp; }

    /// Moves the touch (root coordinates) and stamps the change; used by the touch driver.
    void update(Phase phase, Point location, double timestamp);

    std::string className() const override { return "UITouch"; }

private:
    std::weak_ptr<View> m_root;
    std::shared_ptr<View> m_view;
    Phase m_phase = Phase::Began;
    Point m_location;
    Point m_previousLocation;
    int m_tapCount;
    double m_timestamp;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

} // namespace ui
