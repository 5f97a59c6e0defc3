#include "foundation/Clock.h"

#include <chrono>

namespace ns {

double Clock::now()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

} // namespace ns
