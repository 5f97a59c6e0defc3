#pragma once

// Synthetic touches: one finger put down, moved and lifted on a view tree, delivered as the
// platform delivers real ones. The view under the finger is found by hit testing (after a
// layout pass); the gesture recognizers of that view and its ancestors see each change first,
// then the view itself, unless a recognizer has taken the touch over. Tests and the automation
// layer tap, drag and swipe through it. Main thread only.

#include <memory>
#include <vector>

#include "uikit/Types.h"

namespace ui {

class GestureRecognizer;
class Touch;
class View;

class TouchDriver {
public:
    /// Delivers to the tree `view` belongs to; points are in that tree's root coordinates.
    explicit TouchDriver(std::shared_ptr<View> view);
    ~TouchDriver();
    TouchDriver(const TouchDriver&) = delete;
    TouchDriver& operator=(const TouchDriver&) = delete;

    /// Puts the finger down at the point; answers the view it landed on (null: none). A finger
    /// still down is cancelled first.
    std::shared_ptr<View> touchDown(Point point, int tapCount = 1);
    void touchMove(Point point);
    /// Lifts the finger where it is.
    void touchUp();
    /// The system takes the touch away (an alert, a call): everything sees it cancelled.
    void touchCancel();
    bool isTouching() const { return m_touch != nullptr; }

    /// Down and up at the point; answers the view tapped.
    std::shared_ptr<View> tap(Point point, int tapCount = 1);
    /// Down at `from`, `steps` moves to `to`, up there.
    void drag(Point from, Point to, int steps = 10);
    /// A tap on the centre of the view (in the driver's tree).
    std::shared_ptr<View> tapView(const View& view);

private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    void deliver(Phase phase);
    void arbitrate();
    /// A recognizer that has just recognized fails the recognizers of the views around its own.
    void excludeEnclosingViews(GestureRecognizer& recognized);
    void finishSequence();

    std::shared_ptr<View> m_root;
    std::shared_ptr<Touch> m_touch;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    std::shared_ptr<GestureRecognizer> m_winner;
    bool m_viewCancelled = false;
};

} // namespace ui
