#pragma once

// A gesture recognizer: watches the touches that go down in its view (or the view's subviews),
// moves through the platform's states (possible, began, changed, ended, cancelled, failed) and
// sends its actions when it begins, changes, ends or is cancelled. The touch driver feeds it the
// touches before the hit view gets them; once it recognizes, the hit view's touches are
// cancelled (unless cancelsTouchesInView is off) and other recognizers fail. A single-tap
// recognizer on an ancestor yields to a control's own tap. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "foundation/Object.h"
#include "uikit/Touch.h"

namespace ui {

class Event;
class GestureRecognizer;
class View;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool shouldRecognizeSimultaneouslyWith(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
};

class GestureRecognizer : public ns::Object,
                          public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
    static constexpr State kRecognized = State::Ended;
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    ~GestureRecognizer() override;

    /// Sends `action` while `target` lives.
    void addTarget(std::weak_ptr<ns::Object> target, Action action);
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(GestureRecognizer&))
    {
        std::weak_ptr<T> weak = target;
        addTarget(std::weak_ptr<ns::Object>(target), [weak, method](GestureRecognizer& sender) {
            if (auto locked = weak.lock())
                ((*locked).*method)(sender);
        });
    }
    /// Sends `action` for the recognizer's whole life (no target object).
    void addAction(Action action);
    /// Removes the actions of `target` (null: every action).
    void removeTarget(const ns::Object* target);

    State state() const { return m_state; }
    /// The view it is attached to, or null.
    std::shared_ptr<View> view() const;
    bool isEnabled() const { return m_enabled; }
    /// Turning a recognizer off cancels what it was recognizing.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool delays) { m_delaysTouchesBegan = delays; }
    bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool delays) { m_delaysTouchesEnded = delays; }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate);
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }

    /// Where the gesture is, in the view's coordinates (null: the root view's).
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return m_touches.size(); }

    // Fed by the touch driver.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    /// Back to Possible after a touch sequence; subclasses forget their own state too.
    virtual void reset();
    /// Whether a single tap on a control inside the view should go to the control instead.
    virtual bool yieldsToControls() const { return false; }

    /// Called by View when the recognizer is added to or removed from it.
    void attachToView(View* view) { m_view = view; }
    /// Called by the touch driver when another recognizer took the touches: Possible becomes
    /// Failed, a running gesture is cancelled.
    void failOrCancel();

    std::string className() const override { return "UIGestureRecognizer"; }

protected:
    /// Moves to `state`; leaving Possible for Began or Ended asks the delegate and the view
    /// first (a refusal fails the recognizer). Began, Changed, Ended and Cancelled send the
    /// actions.
    void setState(State state);
    const TouchSet& touches() const { return m_touches; }

private:
    struct Registration {
        std::weak_ptr<ns::Object> target;
        bool hasTarget = false;
        Action action;
    };
    bool shouldBegin();
    void sendActions();

    State m_state = State::Possible;
    View* m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_delaysTouchesBegan = false;
    bool m_delaysTouchesEnded = true;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::vector<Registration> m_actions;
    TouchSet m_touches;
};

} // namespace ui
