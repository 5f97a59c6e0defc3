/*
 * Implements the recognizer state machine that the touch driver and subclasses drive through
 * setState, failOrCancel and touchSequenceEnded. Leaving Possible for Began or Ended first asks
 * shouldBegin and then requirementsFailed. While a required recognizer is still deciding, the
 * wanted state is parked in m_deferredState. Each recognizer that decides calls notifyDependents,
 * whose requirementDecided calls settle those parked states, and settleIfDetached resets one whose
 * touches were already over.
 */
#include "uikit/GestureRecognizer.h"

#include <algorithm>

#include "runtime/ClassDefinition.h"
#include "runtime/TargetAction.h"
#include "uikit/Control.h"
#include "uikit/Event.h"
#include "uikit/View.h"

namespace ui {

namespace {

// The initialiser and target list as the class runtime sees them.
const bool kDescribed = rt::describe<GestureRecognizer>(
    "UIGestureRecognizer", [](rt::ClassBuilder<GestureRecognizer>& cls) {
        // The initialiser registers the pair on the object that is already allocated and returns
        // that same object.
        cls.method("initWithTarget:action:",
                   [](const rt::Id& self, const rt::Id& target, rt::Selector action) {
                       dynamic_cast<GestureRecognizer&>(*self).addTarget(target, action);
                       return self;
                   });
        cls.method("addTarget:action:",
                   [](GestureRecognizer& self, const rt::Id& target, rt::Selector action) {
                       self.addTarget(target, action);
                   });
    });

} // namespace

// While this runs, the dependents' weak links to this object no longer lock, so their
// requirementsFailed skips it.
GestureRecognizer::~GestureRecognizer()
{
    // A recognizer that is gone counts as failed for those waiting on it.
    notifyDependents();
}

void GestureRecognizer::addTarget(std::weak_ptr<ns::Object> target, Action action)
{
    m_actions.push_back(Registration{std::move(target), true, std::move(action), {}});
}

void GestureRecognizer::addTarget(const rt::Id& target, rt::Selector action)
{
    // A null target or selector is ignored. The selector is kept so that removeTarget(target,
    // action) can match it later.
    if (!target || !action)
        return;
    std::weak_ptr<ns::Object> weak = target;
    Action send = [weak, action](GestureRecognizer& sender) {
        if (auto locked = weak.lock())
            rt::sendAction(action, locked, rt::idOf(sender));
    };
    m_actions.push_back(Registration{weak, true, std::move(send), action});
}

void GestureRecognizer::removeTarget(const ns::Object* target, rt::Selector action)
{
    // A null target matches every registration. A non-null one never matches those made by
    // addAction, which have no target.
    std::erase_if(m_actions, [target, action](const Registration& registration) {
        bool matchesTarget =
            !target || (registration.hasTarget && registration.target.lock().get() == target);
        return matchesTarget && (!action || registration.selector == action);
    });
}

void GestureRecognizer::addAction(Action action)
{
    m_actions.push_back(Registration{{}, false, std::move(action), {}});
}

void GestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<GestureRecognizer>& other)
{
    // Null and self are ignored. Both sides get a weak link: this one to read the other's state,
    // the other to call back when it decides.
    if (!other || other.get() == this)
        return;
    m_failureRequirements.push_back(other);
    other->m_dependents.push_back(weak_from_this());
}

void GestureRecognizer::removeTarget(const ns::Object* target)
{
    std::erase_if(m_actions, [target](const Registration& registration) {
        return !target || (registration.hasTarget && registration.target.lock().get() == target);
    });
}

std::shared_ptr<View> GestureRecognizer::view() const
{
    if (!m_view)
        return nullptr;
    return std::static_pointer_cast<View>(m_view->weak_from_this().lock());
}

void GestureRecognizer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled && (m_state == State::Began || m_state == State::Changed))
        setState(State::Cancelled);
}

void GestureRecognizer::setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

Point GestureRecognizer::locationInView(const View* view) const
{
    // The gesture point is the mean of its touches: touches at (10, 20) and (30, 40) give (20,
    // 30). With no touches it is the zero point.
    if (m_touches.empty())
        return Point{};
    double x = 0;
    double y = 0;
    for (const auto& touch : m_touches) {
        Point location = touch->locationInView(view);
        x += location.x;
        y += location.y;
    }
    double count = double(m_touches.size());
    return Point{x / count, y / count};
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    if (m_detached) {
        // A new sequence continues what the last one left undecided; its touches are over.
        m_detached = false;
        m_touches.clear();
    }
    for (const auto& touch : touches) {
        if (std::find(m_touches.begin(), m_touches.end(), touch) == m_touches.end())
            m_touches.push_back(touch);
    }
}

void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}

void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    if (m_state == State::Began || m_state == State::Changed)
        setState(State::Cancelled);
    else if (m_state == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::reset()
{
    m_state = State::Possible;
    m_touches.clear();
    m_deferredState.reset();
    m_detached = false;
}

void GestureRecognizer::failOrCancel()
{
    // Possible goes straight to Failed without setState, so no actions are sent, but dependents
    // still learn of the failure.
    if (m_state == State::Possible) {
        m_state = State::Failed;
        m_deferredState.reset();
        notifyDependents();
    } else if (m_state == State::Began || m_state == State::Changed) {
        setState(State::Cancelled);
    }
}

void GestureRecognizer::touchSequenceEnded()
{
    // A parked state or a pending series keeps the recognizer going past its touches;
    // settleIfDetached resets it later.
    if (m_deferredState || (m_state == State::Possible && continuesAfterTouches())) {
        m_detached = true;
        return;
    }
    std::shared_ptr<GestureRecognizer> keep = weak_from_this().lock();
    if (m_state == State::Possible)
        failOrCancel();
    reset();
}

bool GestureRecognizer::isDeciding() const
{
    return m_state == State::Possible &&
           (m_deferredState || !m_touches.empty() || continuesAfterTouches());
}

std::optional<bool> GestureRecognizer::requirementsFailed() const
{
    bool deciding = false;
    // Expired requirements are skipped, so they count as failed. One that recognized gives false
    // at once, even if another is still deciding.
    for (const auto& weak : m_failureRequirements) {
        auto other = weak.lock();
        if (!other)
            continue;
        State state = other->m_state;
        if (state == State::Began || state == State::Changed || state == State::Ended)
            return false;
        if (other->isDeciding())
            deciding = true;
    }
    if (deciding)
        return std::nullopt;
    return true;
}

void GestureRecognizer::requirementDecided()
{
    if (!m_deferredState)
        return;
    std::optional<bool> failed = requirementsFailed();
    if (!failed)
        return;
    std::shared_ptr<GestureRecognizer> keep = weak_from_this().lock();
    State deferred = *m_deferredState;
    m_deferredState.reset();
    // A gesture that would begin has nothing left to follow once its touches are over.
    bool proceeds = *failed && !(m_detached && deferred == State::Began);
    // With every requirement failed, a parked Ended is applied and fires. A parked Began after a
    // detached sequence fails instead, as does any parked state when a requirement recognized.
    m_state = proceeds ? deferred : State::Failed;
    if (proceeds)
        sendActions();
    notifyDependents();
    settleIfDetached();
}

void GestureRecognizer::notifyDependents()
{
    std::erase_if(m_dependents, [](const auto& weak) { return weak.expired(); });
    // The loop walks a copy, so callbacks that add or drop dependents leave the iteration intact.
    for (const auto& weak : std::vector<std::weak_ptr<GestureRecognizer>>(m_dependents)) {
        if (auto dependent = weak.lock())
            dependent->requirementDecided();
    }
}

void GestureRecognizer::settleIfDetached()
{
    // Only a detached recognizer that has decided and is not mid-gesture resets. A Began or
    // Changed one keeps its state.
    if (m_detached && !isDeciding() && m_state != State::Began && m_state != State::Changed)
        reset();
}

bool GestureRecognizer::shouldBegin()
{
    if (auto delegate = m_delegate.lock();
        delegate && !delegate->gestureRecognizerShouldBegin(*this))
        return false;
    if (m_view && !m_view->gestureRecognizerShouldBegin(*this))
        return false;
    if (yieldsToControls()) {
        // A control's own tap wins over a tap recognizer of one of its ancestors.
        for (const auto& touch : m_touches) {
            // The walk stops at the recognizer's own view, so only controls between the hit view
            // and that view count.
            for (View* view = touch->view().get(); view && view != m_view;
                 view = view->superview().get()) {
                if (dynamic_cast<Control*>(view))
                    return false;
            }
        }
    }
    return true;
}

void GestureRecognizer::setState(State state)
{
    std::shared_ptr<GestureRecognizer> keep = weak_from_this().lock();
    // For example, a tap that requires a double tap asks for Ended while the double tap is
    // Possible with touches. requirementsFailed gives nothing, so Ended is parked and the state
    // stays Possible.
    if (m_state == State::Possible && (state == State::Began || state == State::Ended)) {
        // A refusal by shouldBegin is treated like a requirement that recognized: the state
        // becomes Failed.
        std::optional<bool> failed = shouldBegin() ? requirementsFailed() : false;
        if (!failed) {
            m_deferredState = state; // stays possible until the required ones decide
            return;
        }
        if (!*failed)
            state = State::Failed;
    }
    m_state = state;
    if (state == State::Failed || state == State::Cancelled)
        m_deferredState.reset();
    if (state == State::Began || state == State::Changed || state == State::Ended ||
        state == State::Cancelled)
        sendActions();
    // Changed and Possible are not decisions, so dependents are not told of them.
    if (state != State::Changed && state != State::Possible) {
        notifyDependents();
        settleIfDetached();
    }
}

void GestureRecognizer::sendActions()
{
    std::shared_ptr<GestureRecognizer> keep = weak_from_this().lock();
    // Actions run from a copy, so an action that adds or removes targets leaves the loop intact.
    // Registrations whose target is gone are skipped.
    for (const Registration& registration : std::vector<Registration>(m_actions)) {
        if (registration.hasTarget) {
            auto target = registration.target.lock();
            if (!target)
                continue;
            registration.action(*this);
        } else if (registration.action) {
            registration.action(*this);
        }
    }
}

} // namespace ui
