/*
 * Gives RGXRangeValue its object behaviour: the platform's range description, equality with other
 * range values only, and a hash mixing both fields.
 */
#include "Libs/Regex/RGXRangeValue.h"

#include <functional>

#include "foundation/Format.h"

std::string RGXRangeValue::description() const
{
    return ns::format("NSRange: {%zu, %zu}", m_range.location, m_range.length);
}

bool RGXRangeValue::isEqual(const ns::Object& other) const
{
    const auto* range = dynamic_cast<const RGXRangeValue*>(&other);
    return range && range->m_range == m_range;
}

size_t RGXRangeValue::hash() const
{
    return std::hash<size_t>{}(m_range.location) ^ (std::hash<size_t>{}(m_range.length) << 1);
}
