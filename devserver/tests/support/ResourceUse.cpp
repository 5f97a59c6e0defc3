#include "devserver/tests/support/ResourceUse.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include <time.h>

namespace devserver::testing {

namespace {

long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

// Sets the peak resident size to the present one. Where the kernel refuses, the peak stays
// higher, and the growth measured is at most the real one.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

bool residentMemoryIsMeasurable()
{
#if defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

bool freedMemoryIsReused()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return residentMemoryIsMeasurable();
#endif
#else
    return residentMemoryIsMeasurable();
#endif
}

long residentKiB()
{
    return statusKiB("VmRSS");
}

long peakGrowthKiB(const std::function<void()>& work, int runs)
{
    long least = std::numeric_limits<long>::max();
    for (int run = 0; run < runs; ++run) {
        resetPeak();
        const long before = statusKiB("VmRSS");
        work();
        least = std::min(least, statusKiB("VmHWM") - before);
    }
    return std::max(least, 0L);
}

double threadMilliseconds(const std::function<void()>& work, int runs)
{
    double least = std::numeric_limits<double>::max();
    for (int run = 0; run < runs; ++run) {
        const double start = threadSeconds();
        work();
        least = std::min(least, (threadSeconds() - start) * 1000);
    }
    return least;
}

} // namespace devserver::testing
