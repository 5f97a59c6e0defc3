#pragma once

// The two temperature-scale conversions of the ovulation tools, computed in single precision as
// the thermometer readings are kept.

#include "foundation/Value.h"

namespace zol {

/// A new floating-point number: the number × 1.8 + 32.
ns::Value celsiusToFahrenheit(const ns::Value& number);
/// A new floating-point number: (the number - 32) × 0.5555556.
ns::Value fahrenheitToCelsius(const ns::Value& number);

} // namespace zol
