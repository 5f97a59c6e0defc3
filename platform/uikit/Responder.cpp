/*
 * Keeps the single first responder as a weak pointer in a function-local static and switches it on
 * the main thread, telling the keyboard once per change. becomeFirstResponder asks the current
 * holder to resign while a hand-over flag is set, so that resigning does not dismiss the keyboard
 * the new responder is about to claim. The touch methods pass each event up the nextResponder
 * chain until it returns null.
 */
#include "uikit/Responder.h"

#include "foundation/MainThread.h"
#include "uikit/Event.h"
#include "uikit/Keyboard.h"

namespace ui {

namespace detail {
// RuntimeClasses.cpp: the toolkit's classes for the class runtime.
bool registerRuntimeClasses();
} // namespace detail

namespace {

// Every program with a responder has the toolkit's classes registered with the class runtime.
const bool kRuntimeClassesRegistered = detail::registerRuntimeClasses();

// The pointer is weak, so a responder destroyed while it is first simply drops out, and lock()
// then yields null.
std::weak_ptr<Responder>& currentFirstResponder()
{
    static std::weak_ptr<Responder> responder;
    return responder;
}

// Set while one responder hands over to another, so that the keyboard is updated once, for
// the new one.
bool& handingOver()
{
    static bool switching = false;
    return switching;
}

} // namespace

bool Responder::becomeFirstResponder()
{
    ns::assertMainThread();
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // shared_from_this needs this object to be owned by a shared_ptr already, or it throws
    // std::bad_weak_ptr. Holding self keeps this alive while the old responder's resign code runs.
    std::shared_ptr<Responder> self = shared_from_this();
    if (auto current = firstResponder()) {
        // The flag is cleared before the result is checked, so a refusal leaves both the old
        // responder and the keyboard as they were.
        handingOver() = true;
        bool resigned = current->resignFirstResponder();
        handingOver() = false;
        if (!resigned)
            return false;
    }
    currentFirstResponder() = self;
    didBecomeFirstResponder();
    // firstResponder() is passed rather than self, so that if didBecomeFirstResponder handed the
    // status on, the keyboard sees the real holder.
    Keyboard::shared().firstResponderChanged(firstResponder());
    return true;
}

bool Responder::resignFirstResponder()
{
    ns::assertMainThread();
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    currentFirstResponder().reset();
    didResignFirstResponder();
    // During a hand-over only becomeFirstResponder tells the keyboard, so the keyboard hears a
    // single change.
    if (!handingOver())
        Keyboard::shared().firstResponderChanged(nullptr);
    return true;
}

bool Responder::isFirstResponder() const
{
    // This compares addresses; with no first responder lock() gives null, which matches no object.
    return currentFirstResponder().lock().get() == this;
}

std::shared_ptr<Responder> Responder::firstResponder()
{
    return currentFirstResponder().lock();
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

void Responder::insertText(const std::string&) {}

} // namespace ui
