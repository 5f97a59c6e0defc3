#pragma once

// Invocations made by example: the caller sends, inside a block, the message it wants to a
// grabber standing for the target; the message is recorded, not delivered, and comes back as an
// invocation aimed at the target, holding its arguments, ready to be invoked later.

#include <functional>

#include "runtime/Invocation.h"

namespace blockutils {

/// The invocation of the message `block` sends to the grabber it is given; null when it sends
/// none. Inside the block a message answers zero (nothing has run).
rt::InvocationRef bu_invocationWithTarget(const rt::Id& target,
                                          const std::function<void(const rt::Id& grabber)>& block);

} // namespace blockutils
