#pragma once

// A gesture recognizer: watches the touches that go down in its view (or the view's subviews),
// moves through the platform's states (possible, began, changed, ended, cancelled, failed) and
// sends its actions when it begins, changes, ends or is cancelled. The touch driver feeds it the
// touches before the hit view gets them; once it recognizes, the hit view's touches are
// cancelled (unless cancelsTouchesInView is off) and other recognizers fail. A single-tap
// recognizer on an ancestor yields to a control's own tap. A recognizer told to require another
// to fail waits, when it would begin or end, until that one has failed (it then goes on) or
// recognized (it then fails); meanwhile it stays possible, even past the end of its touches,
// and settles itself when the other decides (a double tap gives up on the clock). Main thread
// only. The class runtime makes recognizers with "alloc" and "initWithTarget:action:".

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Object.h"
#include "runtime/Id.h"
#include "runtime/Selector.h"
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
    /// Sends the message `action` to `target` (held weakly), with the recognizer as argument
    /// when its method takes one (addTarget:action:, initWithTarget:action:).
    void addTarget(const rt::Id& target, rt::Selector action);
    /// Sends `action` for the recognizer's whole life (no target object).
    void addAction(Action action);
    /// Makes this recognizer wait for `other` to fail before it begins or ends; it fails when
    /// `other` recognizes. Held weakly: a recognizer that is gone counts as failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    /// Removes the actions of `target` (null: every action).
    void removeTarget(const ns::Object* target);
    /// Removes the message `action` sent to `target` (a null action: all of the target's; a null
    /// target: of every target) (removeTarget:action:).
    void removeTarget(const ns::Object* target, rt::Selector action);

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
    /// Called by the touch driver when its touch sequence is over: a recognizer still waiting
    /// (for another to fail, or for the next tap of a series) carries on by itself; any other
    /// fails if it is still possible and resets.
    void touchSequenceEnded();
    /// Waiting for a recognizer it requires to fail; such a recognizer takes no new touches.
    bool isAwaitingFailure() const { return m_deferredState.has_value(); }

    std::string className() const override { return "UIGestureRecognizer"; }

protected:
    /// Moves to `state`; leaving Possible for Began or Ended asks the delegate and the view
    /// first (a refusal fails the recognizer). Began, Changed, Ended and Cancelled send the
    /// actions.
    void setState(State state);
    const TouchSet& touches() const { return m_touches; }
    /// Whether the recognizer is still deciding after its touches ended (a tap waiting for the
    /// next tap of its series).
    virtual bool continuesAfterTouches() const { return false; }
    /// Whether the recognizer has not decided yet: possible, and watching touches or a series.
    bool isDeciding() const;

private:
    struct Registration {
        std::weak_ptr<ns::Object> target;
        bool hasTarget = false;
        Action action;
        rt::Selector selector;
    };
    bool shouldBegin();
    void sendActions();
    /// Whether the recognizers this one requires to fail all have (nothing: they have not
    /// decided yet; false: one of them recognized).
    std::optional<bool> requirementsFailed() const;
    /// A recognizer this one may be waiting for has decided.
    void requirementDecided();
    /// Tells the recognizers waiting for this one that it decided.
    void notifyDependents();
    /// Resets a recognizer that decided after its touch sequence was over.
    void settleIfDetached();

    State m_state = State::Possible;
    View* m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_delaysTouchesBegan = false;
    bool m_delaysTouchesEnded = true;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::vector<Registration> m_actions;
    TouchSet m_touches;
    std::vector<std::weak_ptr<GestureRecognizer>> m_failureRequirements;
    std::vector<std::weak_ptr<GestureRecognizer>> m_dependents;
    // The state this recognizer reached while a recognizer it requires had not failed yet.
    std::optional<State> m_deferredState;
    // Its touch sequence is over but it has not decided: it resets itself once it does.
    bool m_detached = false;
};

} // namespace ui
