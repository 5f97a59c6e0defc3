#pragma once

// Target-action by selector: a control, gesture recognizer or bar button item sends its action
// selector to its target, with as many arguments as the target's method for it takes: none,
// the sender, or the sender and the event (sendAction:to:from:forEvent:).

#include "runtime/Id.h"
#include "runtime/Selector.h"

namespace rt {

/// Sends `action` to `target`; answers whether it was sent (false for a null target or
/// action). A target without a method for the action hears it as any unrecognised message.
bool sendAction(Selector action, const Id& target, const Id& sender, const Id& event = nullptr);

} // namespace rt
