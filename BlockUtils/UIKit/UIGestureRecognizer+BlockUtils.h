#pragma once

// A gesture recognizer's action as a block: the handler (recognizer, state, location) runs at
// once, or after a delay on the main queue, unless cancelled first. Handler, delay and one
// should-handle flag are associated objects of the recognizer. The flag belongs to the
// recognizer, not to one call: a cancel clears it, so no waiting call runs, and the next action
// sets it again, which lets every call still waiting run, those scheduled before the cancel too.
// Main thread only.
//
// Also methods of UIGestureRecognizer for the class runtime ("bu_initWithHandler:delay:",
// "bu_initWithHandler:", "bu_handleAction:", "bu_handler", "bu_setHandler:", "bu_handlerDelay",
// "bu_setHandlerDelay:", "bu_shouldHandleAction", "bu_setShouldHandleAction:", "bu_cancel"; class
// methods "bu_recognizerWithHandler:delay:", "bu_recognizerWithHandler:" make a recognizer of the
// receiving class).

#include <memory>

#include "runtime/Block.h"

namespace ui {
class GestureRecognizer;
} // namespace ui

namespace blockutils {

/// Makes `recognizer` send itself "bu_handleAction:" (through its initialiser
/// "initWithTarget:action:") and keeps the handler and the delay.
void bu_initWithHandler(ui::GestureRecognizer& recognizer, const rt::BlockRef& handler,
                        double delay = 0);
rt::BlockRef bu_handler(const ui::GestureRecognizer& recognizer);
void bu_setHandler(ui::GestureRecognizer& recognizer, const rt::BlockRef& handler);
/// Seconds; a delay of 0 is stored as no value.
double bu_handlerDelay(const ui::GestureRecognizer& recognizer);
void bu_setHandlerDelay(ui::GestureRecognizer& recognizer, double delay);
/// The action: with a handler, a call with the location of now and, when it runs, the state of
/// then; at once for delay 0, else on the main queue after the delay.
void bu_handleAction(ui::GestureRecognizer& recognizer);
/// Clears the should-handle flag: no waiting call runs its handler until the next action.
void bu_cancel(ui::GestureRecognizer& recognizer);
/// The should-handle flag: whether a waiting call would run its handler (NO before any action).
bool bu_shouldHandleAction(const ui::GestureRecognizer& recognizer);
/// Sets the should-handle flag: NO cancels as bu_cancel does; YES lets every waiting call run.
void bu_setShouldHandleAction(ui::GestureRecognizer& recognizer, bool shouldHandle);

} // namespace blockutils
