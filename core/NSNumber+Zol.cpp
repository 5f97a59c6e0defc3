/*
 * Both conversions read the number as a float and answer a new float; for example, 37 becomes
 * about 98.6.
 */
#include "core/NSNumber+Zol.h"

namespace zol {

ns::Value celsiusToFahrenheit(const ns::Value& number)
{
    return ns::Value(number.floatValue() * 1.8f + 32.0f);
}

ns::Value fahrenheitToCelsius(const ns::Value& number)
{
    return ns::Value((number.floatValue() - 32.0f) * 0.5555556f);
}

} // namespace zol
