#pragma once

// Blocks as a control's event handlers, in place of a target and an action. Each block rides in
// a BUControlWrapper registered as a target of the control; the wrappers live in the control's
// handler table (an associated object), keyed by the event mask exactly as given: a combined
// mask is found and removed only by that same value, never by one of its bits. Main thread only.
//
// The three functions are also methods of UIControl for the class runtime
// ("bu_addEventHandler:forControlEvents:", with a block taking the sender), so code that asks a
// control respondsToSelector: finds them.

#include <cstdint>
#include <functional>

#include "runtime/Id.h"

namespace ui {
class Control;
} // namespace ui

namespace blockutils {

using ControlEventHandler = std::function<void(const rt::Id& sender)>;

/// Calls `handler` with the control on each of the events; handlers accumulate. An empty handler
/// is a caller's error, reported to the assertion handler before anything changes.
void bu_addEventHandler(ui::Control& control, ControlEventHandler handler,
                        uint64_t forControlEvents);
/// Removes every handler added for exactly this mask; other targets of the control stay.
void bu_removeEventHandlersForControlEvents(ui::Control& control, uint64_t controlEvents);
/// Whether handlers were added for exactly this mask.
bool bu_hasEventHandlersForControlEvents(ui::Control& control, uint64_t controlEvents);

} // namespace blockutils
