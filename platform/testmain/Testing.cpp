#include "testmain/Testing.h"

#include <gtest/gtest.h>

namespace ns::testing {

bool runMainLoopUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
                      const std::source_location& where)
{
    if (pumpMainLoopUntil(predicate, timeout))
        return true;
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the main run loop was pumped for " << timeout.count()
        << " ms and the condition never held";
    return false;
}

} // namespace ns::testing
