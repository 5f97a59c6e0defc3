#include "BlockUtils/Core/NSNumber+BlockUtils.h"

#include <cstdint>

#include "BlockUtils/Core/ParameterAssertion.h"

namespace blockutils {

void bu_times(const ns::Value& number, const RepeatedAction& block)
{
    if (!detail::checkBlock(block, "bu_times:", number))
        return;
    // A signed count: a negative number is below every count, so nothing runs.
    for (int64_t done = 0; done < number.integerValue(); ++done)
        block();
}

} // namespace blockutils
