#include "foundation/ProcessInfo.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include <unistd.h>

#include "foundation/UUID.h"

namespace ns {

ProcessInfo& ProcessInfo::processInfo()
{
    static ProcessInfo instance;
    return instance;
}

std::string ProcessInfo::processName() const
{
    // glibc keeps the base name of argv[0].
    return program_invocation_short_name ? program_invocation_short_name : "";
}

int ProcessInfo::processIdentifier() const
{
    return static_cast<int>(::getpid());
}

std::string ProcessInfo::globallyUniqueString() const
{
    // The random UUID alone is unique in practice; the process identifier and the counter make
    // two strings of one process differ even if the random source repeated itself.
    static std::atomic<uint64_t> counter{0};
    uint64_t sequence = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%d-%016" PRIX64, processIdentifier(), sequence);
    return UUID().UUIDString() + tail;
}

} // namespace ns
