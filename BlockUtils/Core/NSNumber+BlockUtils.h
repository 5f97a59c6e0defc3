#pragma once

// Repetition driven by a number: bu_times calls a block as many times as the number's integer
// value, on the calling thread.

#include <functional>

#include "foundation/Value.h"

namespace blockutils {

/// Called once for each repetition.
using RepeatedAction = std::function<void()>;

/// Calls `block` integerValue() times: 2.5 counts as 2, and 0 or a negative number as none.
void bu_times(const ns::Value& number, const RepeatedAction& block);

} // namespace blockutils
