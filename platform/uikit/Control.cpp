/*
 * Keeps a control's enabled, selected and highlighted flags, its action registrations and its
 * touch-tracking flags. Every way of adding a target ends as a Registration holding an Action
 * closure and an event mask, plus a weak target and a selector when there is one; these two are
 * used for lookup and removal. The touch handlers update the highlight and whether the finger is
 * inside, call the tracking hooks, and then send the matching events through
 * sendActionsForControlEvents.
 */
#include "uikit/Control.h"

#include <algorithm>

#include "foundation/MainThread.h"
#include "runtime/Messaging.h"
#include "runtime/TargetAction.h"
#include "uikit/Event.h"

namespace ui {

Control::Control(const Rect& frame, LayerRef layer) : View(frame, std::move(layer)) {}

// Setting the value it already has returns early, so stateDidChange runs only on a real change.
void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

// The flags are OR-ed bits, so a highlighted, selected control answers 1 | 4 = 5, and an idle
// enabled one answers 0 (normal).
unsigned Control::state() const
{
    unsigned state = kControlStateNormal;
    if (m_highlighted)
        state |= kControlStateHighlighted;
    if (!m_enabled)
        state |= kControlStateDisabled;
    if (m_selected)
        state |= kControlStateSelected;
    return state;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment)
{
    m_horizontal = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment alignment)
{
    m_vertical = alignment;
    setNeedsLayout();
}

// A null action or an empty event mask adds nothing. The registration counts as targeted, so once
// the target dies its action is skipped.
void Control::addTarget(std::weak_ptr<ns::Object> target, Action action, unsigned events)
{
    if (!action || events == 0)
        return;
    m_registrations.push_back(Registration{std::move(target), true, std::move(action), events, {}});
}

void Control::addTarget(const rt::Id& target, rt::Selector action, unsigned events)
{
    if (!action || events == 0)
        return;
    // With no target, the chain is walked when the event fires, not now, so it follows the
    // responder chain as it stands then. The selector is stored so that removeTarget with this
    // selector can find the entry.
    if (!target) {
        addAction(
            [action](Control& sender) {
                for (auto responder = sender.shared_from_this(); responder;
                     responder = responder->nextResponder()) {
                    rt::Id candidate = rt::idOf(*responder);
                    if (rt::respondsToSelector(candidate, action)) {
                        rt::sendAction(action, candidate, rt::idOf(sender));
                        return;
                    }
                }
            },
            events);
        m_registrations.back().selector = action;
        return;
    }
    std::weak_ptr<ns::Object> weak = target;
    Action send = [weak, action](Control& sender) {
        if (auto locked = weak.lock())
            rt::sendAction(action, locked, rt::idOf(sender));
    };
    m_registrations.push_back(Registration{weak, true, std::move(send), events, action});
}

// Only the given event bits are cleared from each matching entry. For example, an entry for
// TouchDown | TouchUpInside stripped of TouchDown stays, for TouchUpInside. Entries left with no
// events are then erased.
void Control::removeTarget(const ns::Object* target, rt::Selector action, unsigned events)
{
    for (Registration& registration : m_registrations) {
        bool matchesTarget =
            !target || (registration.hasTarget && registration.target.lock().get() == target);
        if (matchesTarget && (!action || registration.selector == action))
            registration.events &= ~events;
    }
    std::erase_if(m_registrations,
                  [](const Registration& registration) { return registration.events == 0; });
}

void Control::addAction(Action action, unsigned events)
{
    if (!action || events == 0)
        return;
    m_registrations.push_back(Registration{{}, false, std::move(action), events, {}});
}

// Target-less entries have hasTarget false, so only a null target reaches them.
void Control::removeTarget(const ns::Object* target, unsigned events)
{
    for (Registration& registration : m_registrations) {
        bool matches =
            !target || (registration.hasTarget && registration.target.lock().get() == target);
        if (matches)
            registration.events &= ~events;
    }
    std::erase_if(m_registrations,
                  [](const Registration& registration) { return registration.events == 0; });
}

// Target-less entries hold an empty weak_ptr, which locks to null, so they add nothing; duplicates
// are found by pointer.
std::vector<std::shared_ptr<ns::Object>> Control::allTargets() const
{
    std::vector<std::shared_ptr<ns::Object>> targets;
    for (const Registration& registration : m_registrations) {
        auto target = registration.target.lock();
        if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    }
    return targets;
}

unsigned Control::allControlEvents() const
{
    unsigned events = 0;
    for (const Registration& registration : m_registrations)
        events |= registration.events;
    return events;
}

void Control::sendActionsForControlEvents(unsigned events)
{
    ns::assertMainThread();
    // Holds the control alive while actions run, since an action may remove it from its superview.
    ViewRef keep = sharedView();
    // Actions may add or remove registrations: walk a copy.
    for (const Registration& registration : std::vector<Registration>(m_registrations)) {
        if (!(registration.events & events))
            continue;
        // An entry whose target has died is skipped.
        if (registration.hasTarget) {
            // The target stays alive for the length of its action.
            auto target = registration.target.lock();
            if (!target)
                continue;
            registration.action(*this);
        } else {
            registration.action(*this);
        }
    }
}

// By default tracking is accepted and continues until the touch ends.
bool Control::beginTracking(const Touch&, const Event*)
{
    return true;
}

bool Control::continueTracking(const Touch&, const Event*)
{
    return true;
}

void Control::endTracking(const Touch*, const Event*) {}

void Control::cancelTracking(const Event*) {}

void Control::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (touches.empty())
        return;
    // Only the first touch of the set drives tracking.
    const Touch& touch = *touches.front();
    m_touchInside = true;
    m_tracking = beginTracking(touch, &event);
    setHighlighted(true);
    unsigned events = kControlEventTouchDown;
    // A second tap sends TouchDown | TouchDownRepeat in one call, so an action registered for both
    // runs once.
    if (touch.tapCount() > 1)
        events |= kControlEventTouchDownRepeat;
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (touches.empty())
        return;
    const Touch& touch = *touches.front();
    bool wasInside = m_touchInside;
    // Goes through pointInside, so a subclass's enlarged hit area counts as inside. Once
    // continueTracking answers false, tracking stays off for the rest of the touch.
    m_touchInside = pointInside(touch.locationInView(this), &event);
    if (m_tracking)
        m_tracking = continueTracking(touch, &event);
    setHighlighted(m_touchInside);
    // Crossing the edge is reported first, then where the finger is now.
    if (m_touchInside != wasInside)
        sendActionsForControlEvents(m_touchInside ? kControlEventTouchDragEnter
                                                  : kControlEventTouchDragExit);
    sendActionsForControlEvents(m_touchInside ? kControlEventTouchDragInside
                                              : kControlEventTouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (touches.empty())
        return;
    const Touch& touch = *touches.front();
    m_touchInside = pointInside(touch.locationInView(this), &event);
    // The highlight is cleared before the up event is sent, so actions see the unhighlighted
    // state.
    setHighlighted(false);
    if (m_tracking)
        endTracking(&touch, &event);
    m_tracking = false;
    sendActionsForControlEvents(m_touchInside ? kControlEventTouchUpInside
                                              : kControlEventTouchUpOutside);
    m_touchInside = false;
}

// All tracking state is reset before TouchCancel goes out.
void Control::touchesCancelled(const TouchSet&, const Event& event)
{
    setHighlighted(false);
    if (m_tracking)
        cancelTracking(&event);
    m_tracking = false;
    m_touchInside = false;
    sendActionsForControlEvents(kControlEventTouchCancel);
}

bool Control::acceptsTouches() const
{
    // A disabled control refuses touches whatever the view would answer.
    return m_enabled && View::acceptsTouches();
}

} // namespace ui
