#include "devserver/tests/support/ResourceUse.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include <time.h>

namespace devserver::testing {

namespace {

// The sanitizer this build runs under: GCC names it by a macro, clang by a feature.
#if defined(__has_feature)
#define DEVSERVER_HAS_FEATURE(feature) __has_feature(feature)
#else
#define DEVSERVER_HAS_FEATURE(feature) 0
#endif
#if defined(__SANITIZE_THREAD__) || DEVSERVER_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || DEVSERVER_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#undef DEVSERVER_HAS_FEATURE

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
    return !kThreadSanitizer;
}

bool freedMemoryIsReused()
{
    return !kAddressSanitizer && residentMemoryIsMeasurable();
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
