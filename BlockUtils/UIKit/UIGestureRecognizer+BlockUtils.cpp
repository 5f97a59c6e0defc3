/*
 * Gives a gesture recognizer a block as its action. The initialisers make the recognizer its own
 * target for "bu_handleAction:" and store the handler and the delay as associated objects. On each
 * action, bu_handleAction reads them, sets the should-handle flag, and runs a call either at once
 * or after the delay on the main queue; that call checks the flag again before it calls the block.
 * bu_cancel and bu_setShouldHandleAction only change that flag, so they also affect calls already
 * scheduled. The runtime methods registered at static initialisation forward to the C++ functions.
 */
#include "BlockUtils/UIKit/UIGestureRecognizer+BlockUtils.h"

#include "dispatch/Queue.h"
#include "dispatch/Time.h"
#include "foundation/Value.h"
#include "runtime/Associations.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/GestureRecognizer.h"
#include "uikit/RuntimeTypes.h"
#include "uikit/View.h"

namespace blockutils {

namespace {

// Only the addresses of these three keys matter: each distinct object gives its own association
// slot, whatever its value.
const char kHandlerKey = 0;
const char kDelayKey = 0;
// One flag for the recognizer, not one per call: a cancel stops every call still waiting, and the
// next action lets them all run again.
const char kShouldHandleKey = 0;

// Throws std::bad_cast when the receiver is not a ui::GestureRecognizer, because the cast is on a
// reference.
ui::GestureRecognizer& recognizerOf(const rt::Id& self)
{
    return dynamic_cast<ui::GestureRecognizer&>(*self);
}

const rt::Selector kHandleAction("bu_handleAction:");
const rt::Selector kInitWithHandler("bu_initWithHandler:delay:");

// The platform initialiser with the recognizer as its own target, then the handler and delay.
rt::Id initWithHandler(const rt::Id& self, const rt::BlockRef& handler, double delay)
{
    static const rt::Selector kInit("initWithTarget:action:");
    // The initialiser may return an object other than self, so the handler and delay go on
    // whatever it returns; if that is not a recognizer, neither is stored.
    rt::Id made = rt::msgSend<rt::Id>(self, kInit, self, kHandleAction);
    if (auto* recognizer = dynamic_cast<ui::GestureRecognizer*>(made.get())) {
        bu_setHandler(*recognizer, handler);
        bu_setHandlerDelay(*recognizer, delay);
    }
    return made;
}

const bool kDescribed = rt::describe<ui::GestureRecognizer>(
    "UIGestureRecognizer", [](rt::ClassBuilder<ui::GestureRecognizer>& cls) {
        cls.classMethod("bu_recognizerWithHandler:delay:",
                        [](const rt::Id& self, const rt::BlockRef& handler, double delay) {
                            // Allocating through the receiving class and then initialising by
                            // message makes a subclass receiver give an instance of that subclass.
                            rt::Id made = rt::msgSend<rt::Id>(self, rt::Selector("alloc"));
                            return rt::msgSend<rt::Id>(made, kInitWithHandler, handler, delay);
                        });
        cls.classMethod("bu_recognizerWithHandler:",
                        [](const rt::Id& self, const rt::BlockRef& handler) {
                            rt::Id made = rt::msgSend<rt::Id>(self, rt::Selector("alloc"));
                            return rt::msgSend<rt::Id>(made, kInitWithHandler, handler, 0.0);
                        });
        cls.method("bu_initWithHandler:delay:", initWithHandler);
        cls.method("bu_initWithHandler:", [](const rt::Id& self, const rt::BlockRef& handler) {
            return initWithHandler(self, handler, 0);
        });
        cls.method("bu_handleAction:", [](const rt::Id& self, const rt::Id& sender) {
            (void)self;
            // The recognizer is taken from the sender, not from self; a sender that is not a
            // recognizer is ignored.
            if (auto* recognizer = dynamic_cast<ui::GestureRecognizer*>(sender.get()))
                bu_handleAction(*recognizer);
        });
        cls.method("bu_handler", [](const rt::Id& self) { return bu_handler(recognizerOf(self)); });
        cls.method("bu_setHandler:", [](const rt::Id& self, const rt::BlockRef& handler) {
            bu_setHandler(recognizerOf(self), handler);
        });
        cls.method("bu_handlerDelay",
                   [](const rt::Id& self) { return bu_handlerDelay(recognizerOf(self)); });
        cls.method("bu_setHandlerDelay:", [](const rt::Id& self, double delay) {
            bu_setHandlerDelay(recognizerOf(self), delay);
        });
        cls.method("bu_cancel", [](const rt::Id& self) { bu_cancel(recognizerOf(self)); });
        cls.method("bu_shouldHandleAction",
                   [](const rt::Id& self) { return bu_shouldHandleAction(recognizerOf(self)); });
        cls.method("bu_setShouldHandleAction:", [](const rt::Id& self, bool shouldHandle) {
            bu_setShouldHandleAction(recognizerOf(self), shouldHandle);
        });
    });

} // namespace

void bu_initWithHandler(ui::GestureRecognizer& recognizer, const rt::BlockRef& handler,
                        double delay)
{
    initWithHandler(rt::idOf(recognizer), handler, delay);
}

rt::BlockRef bu_handler(const ui::GestureRecognizer& recognizer)
{
    return rt::getAssociatedObject(recognizer, &kHandlerKey).asObjectOf<rt::Block>();
}

void bu_setHandler(ui::GestureRecognizer& recognizer, const rt::BlockRef& handler)
{
    // An empty handler stores an empty value, which removes the handler, so later actions do
    // nothing.
    rt::setAssociatedObject(recognizer, &kHandlerKey, handler ? ns::Value(handler) : ns::Value(),
                            rt::AssociationPolicy::CopyNonatomic);
}

double bu_handlerDelay(const ui::GestureRecognizer& recognizer)
{
    return rt::getAssociatedObject(recognizer, &kDelayKey).doubleValue();
}

void bu_setHandlerDelay(ui::GestureRecognizer& recognizer, double delay)
{
    rt::setAssociatedObject(recognizer, &kDelayKey, delay == 0 ? ns::Value() : ns::Value(delay),
                            rt::AssociationPolicy::RetainNonatomic);
}

void bu_handleAction(ui::GestureRecognizer& recognizer)
{
    rt::BlockRef handler = bu_handler(recognizer);
    if (!handler)
        return;
    double delay = bu_handlerDelay(recognizer);
    auto view = recognizer.view();
    ui::Point location = recognizer.locationInView(view.get());
    rt::Id self = rt::idOf(recognizer);
    // The call holds the recognizer id, the handler and the point by value, so setting a new
    // handler later does not change a call already scheduled.
    auto call = [self, handler, location] {
        auto& target = dynamic_cast<ui::GestureRecognizer&>(*self);
        if (!bu_shouldHandleAction(target))
            return;
        rt::callBlock(handler, self, static_cast<long>(target.state()), location);
    };
    // This is set before the call so that a delay-0 call passes its own check, and so that any
    // call cancelled earlier but still waiting also runs.
    bu_setShouldHandleAction(recognizer, true);
    if (delay == 0) {
        call();
        return;
    }
    // The delay in seconds becomes nanoseconds from now: 0.25 gives 250,000,000.
    dispatch::after(dispatch::time(dispatch::kTimeNow, static_cast<int64_t>(delay * 1e9)),
                    dispatch::mainQueue(), call);
}

void bu_cancel(ui::GestureRecognizer& recognizer)
{
    // Scheduled calls are not removed from the queue; each one still fires and returns at its flag
    // check.
    bu_setShouldHandleAction(recognizer, false);
}

bool bu_shouldHandleAction(const ui::GestureRecognizer& recognizer)
{
    return rt::getAssociatedObject(recognizer, &kShouldHandleKey).boolValue();
}

void bu_setShouldHandleAction(ui::GestureRecognizer& recognizer, bool shouldHandle)
{
    rt::setAssociatedObject(recognizer, &kShouldHandleKey, ns::Value(shouldHandle),
                            rt::AssociationPolicy::CopyNonatomic);
}

} // namespace blockutils
