#include "Libs/Regex/RGXRangeValue.h"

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
