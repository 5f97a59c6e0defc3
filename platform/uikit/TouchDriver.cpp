/*
 * Drives one synthetic finger at a time through a view tree. touchDown hit-tests the root,
 * collects the enabled recognizers of the hit view and its ancestors that their delegates accept,
 * and delivers Began. deliver lets those recognizers see each change, settles a winner, and then
 * passes the change to the touched view unless the winner cancelled its touches. touchUp and
 * touchCancel end the sequence, telling every collected recognizer and clearing the touch, the
 * list, the winner and the cancelled flag.
 */
#include "uikit/TouchDriver.h"

#include <algorithm>

#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "uikit/Event.h"
#include "uikit/GestureRecognizer.h"
#include "uikit/Touch.h"
#include "uikit/View.h"

namespace ui {

namespace {

bool recognizes(GestureRecognizer::State state)
{
    using State = GestureRecognizer::State;
    return state == State::Began || state == State::Changed || state == State::Ended;
}

bool isActive(GestureRecognizer::State state)
{
    using State = GestureRecognizer::State;
    return state == State::Possible || state == State::Began || state == State::Changed;
}

} // namespace

TouchDriver::TouchDriver(std::shared_ptr<View> view)
{
    if (view) {
        View* root = view->rootView();
        // When the root is not owned by a shared pointer, the lock yields null and the given view
        // itself serves as the root.
        m_root = std::static_pointer_cast<View>(root->weak_from_this().lock());
        if (!m_root)
            m_root = view;
    }
}

TouchDriver::~TouchDriver()
{
    // Ending the driver mid-sequence delivers Cancelled, so the collected recognizers and the view
    // see the sequence end.
    if (m_touch)
        touchCancel();
}

std::shared_ptr<View> TouchDriver::touchDown(Point point, int tapCount)
{
    ns::assertMainThread();
    // Only one touch exists at a time, so a finger still down is cancelled before the new one.
    if (m_touch)
        touchCancel();
    if (!m_root)
        return nullptr;
    // Layout runs first so the hit test sees current frames.
    m_root->layoutIfNeeded();
    std::shared_ptr<View> hit = m_root->hitTest(point, nullptr);
    if (!hit)
        return nullptr;
    m_touch = std::make_shared<Touch>(m_root, hit, point, tapCount, ns::Clock::now());
    m_recognizers.clear();
    m_winner.reset();
    m_viewCancelled = false;
    // Walking outward from the hit view lists recognizers innermost first, the order
    // excludeEnclosingViews and arbitrate rely on.
    for (View* view = hit.get(); view; view = view->superview().get()) {
        for (const auto& recognizer : view->gestureRecognizers()) {
            if (!recognizer->isEnabled())
                continue;
            if (auto delegate = recognizer->delegate();
                delegate && !delegate->shouldReceiveTouch(*recognizer, *m_touch))
                continue;
            m_recognizers.push_back(recognizer);
        }
    }
    deliver(Phase::Began);
    return hit;
}

void TouchDriver::touchMove(Point point)
{
    if (!m_touch)
        return;
    m_touch->update(Touch::Phase::Moved, point, ns::Clock::now());
    deliver(Phase::Moved);
}

void TouchDriver::touchUp()
{
    if (!m_touch)
        return;
    // The location stays where it was, so after update the previous location equals the current
    // one.
    m_touch->update(Touch::Phase::Ended, m_touch->locationInView(nullptr), ns::Clock::now());
    deliver(Phase::Ended);
    finishSequence();
}

void TouchDriver::touchCancel()
{
    if (!m_touch)
        return;
    m_touch->update(Touch::Phase::Cancelled, m_touch->locationInView(nullptr), ns::Clock::now());
    deliver(Phase::Cancelled);
    finishSequence();
}

std::shared_ptr<View> TouchDriver::tap(Point point, int tapCount)
{
    std::shared_ptr<View> hit = touchDown(point, tapCount);
    touchUp();
    return hit;
}

void TouchDriver::drag(Point from, Point to, int steps)
{
    if (!touchDown(from))
        return;
    // Example: from (0,0) to (10,0) with 2 steps moves to (5,0) and then (10,0); the last move
    // always lands on `to`.
    steps = std::max(1, steps);
    for (int step = 1; step <= steps; ++step) {
        double t = double(step) / steps;
        touchMove(Point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    touchUp();
}

std::shared_ptr<View> TouchDriver::tapView(const View& view)
{
    Rect b = view.bounds();
    // The centre is taken in the view's bounds coordinates, then converted into the root's, where
    // points are delivered.
    Point centre{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    return tap(view.convertPoint(centre, m_root.get()));
}

void TouchDriver::deliver(Phase phase)
{
    // The local copy keeps the touch alive even if m_touch is reset during delivery.
    std::shared_ptr<Touch> touch = m_touch;
    TouchSet touches{touch};
    Event event(touches, touch->timestamp());
    // A recognizer may have recognized between deliveries (a long press on the clock): it
    // takes the touch before anyone sees this change.
    arbitrate();
    // The loop runs over a copy, so the list can change during the callbacks.
    for (const auto& recognizer : std::vector<std::shared_ptr<GestureRecognizer>>(m_recognizers)) {
        // Recognizers that have failed, been cancelled or ended, and those waiting for another to
        // fail, see no more changes.
        if (!isActive(recognizer->state()) || recognizer->isAwaitingFailure())
            continue;
        switch (phase) {
        case Phase::Began: recognizer->touchesBegan(touches, event); break;
        case Phase::Moved: recognizer->touchesMoved(touches, event); break;
        case Phase::Ended: recognizer->touchesEnded(touches, event); break;
        case Phase::Cancelled: recognizer->touchesCancelled(touches, event); break;
        }
        excludeEnclosingViews(*recognizer);
    }
    // This second pass picks a winner among those that recognized during this delivery.
    arbitrate();
    // Once a winner has cancelled the view's touches, the view receives no later phase, not even
    // Ended.
    if (m_viewCancelled)
        return;
    const std::shared_ptr<View>& view = touch->view();
    switch (phase) {
    case Phase::Began: view->touchesBegan(touches, event); break;
    case Phase::Moved: view->touchesMoved(touches, event); break;
    case Phase::Ended: view->touchesEnded(touches, event); break;
    case Phase::Cancelled: view->touchesCancelled(touches, event); break;
    }
}

void TouchDriver::excludeEnclosingViews(GestureRecognizer& recognized)
{
    // Only a recognition made before any winner exists fails the enclosing recognizers; after
    // that, arbitrate decides.
    if (m_winner || !recognizes(recognized.state()))
        return;
    // The recognizers are listed from the touched view outwards: those of the views around
    // this one's have not seen the change yet, and fail before they see it, so two taps on
    // nested views do not both act. The recognizers of one view still decide together.
    auto view = recognized.view();
    auto delegate = recognized.delegate();
    for (const auto& other : m_recognizers) {
        if (other.get() == &recognized || other->view() == view)
            continue;
        auto otherDelegate = other->delegate();
        bool together =
            (delegate && delegate->shouldRecognizeSimultaneouslyWith(recognized, *other)) ||
            (otherDelegate && otherDelegate->shouldRecognizeSimultaneouslyWith(*other, recognized));
        // Others already recognizing are left for arbitrate; only those still undecided are failed
        // here.
        if (!together && !recognizes(other->state()))
            other->failOrCancel();
    }
}

void TouchDriver::arbitrate()
{
    // A winner stays chosen until finishSequence clears it.
    if (m_winner)
        return;
    // The first recognizing one in list order wins. For example, if a button's tap and its
    // superview's tap both recognize, the button's wins.
    for (const auto& recognizer : m_recognizers) {
        if (!recognizes(recognizer->state()))
            continue;
        m_winner = recognizer;
        break;
    }
    if (!m_winner)
        return;
    for (const auto& other : m_recognizers) {
        if (other == m_winner)
            continue;
        auto delegate = m_winner->delegate();
        auto otherDelegate = other->delegate();
        bool together =
            (delegate && delegate->shouldRecognizeSimultaneouslyWith(*m_winner, *other)) ||
            (otherDelegate && otherDelegate->shouldRecognizeSimultaneouslyWith(*other, *m_winner));
        // Every other recognizer is failed or cancelled unless either delegate lets the two
        // recognize together.
        if (!together)
            other->failOrCancel();
    }
    // The flag makes the view receive touchesCancelled at most once per sequence.
    if (m_winner->cancelsTouchesInView() && !m_viewCancelled) {
        m_viewCancelled = true;
        std::shared_ptr<Touch> touch = m_touch;
        TouchSet touches{touch};
        Event event(touches, touch->timestamp());
        touch->view()->touchesCancelled(touches, event);
    }
}

void TouchDriver::finishSequence()
{
    // The recognizers are told over a copy, then all sequence state is cleared so the next
    // touchDown starts fresh.
    for (const auto& recognizer : std::vector<std::shared_ptr<GestureRecognizer>>(m_recognizers))
        recognizer->touchSequenceEnded();
    m_recognizers.clear();
    m_winner.reset();
    m_touch.reset();
    m_viewCancelled = false;
}

} // namespace ui
