#include "foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "foundation/RunLoop.h"

namespace ns {

namespace {

std::atomic<bool> g_manual{false};
// The manual time readers see: g_manualStart plus g_manualAdvanced, worked out at each change.
std::atomic<double> g_manualNow{0};
// Serialises changes so that "read, add, store" in advance() is never torn by a second writer.
std::mutex g_changeMutex;
// The manual time is kept as the moment it was last set plus whole nanoseconds moved on since:
// adding 0.1 s steps to a double of seconds since 1970 (about 1.4e9) loses a little each time,
// so ten of them would come to 0.9999998 s, and a hold of one second would measure short.
double g_manualStart = 0;
int64_t g_manualAdvanced = 0;

constexpr double kNanosecondsPerSecond = 1e9;
// Past this many nanoseconds moved on (about 100 years) the sum is folded into the start, so the
// count never overflows.
constexpr int64_t kFoldNanoseconds = int64_t(1) << 62;

// Sets the manual time's parts and what readers see; with g_changeMutex held.
void storeManualTime(double start, int64_t advanced)
{
    g_manualStart = start;
    g_manualAdvanced = advanced;
    g_manualNow.store(start + double(advanced) / kNanosecondsPerSecond, std::memory_order_release);
}

double realNow()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

} // namespace

double Clock::now()
{
    if (g_manual.load(std::memory_order_acquire))
        return g_manualNow.load(std::memory_order_acquire);
    return realNow();
}

bool Clock::isManual()
{
    return g_manual.load(std::memory_order_acquire);
}

void Clock::useManualTime(double secondsSince1970)
{
    {
        std::lock_guard lock(g_changeMutex);
        storeManualTime(secondsSince1970, 0);
        g_manual.store(true, std::memory_order_release);
    }
    // Waiting run loops computed their time-outs in real time; they must look again.
    RunLoop::wakeAll();
}

void Clock::useRealTime()
{
    {
        std::lock_guard lock(g_changeMutex);
        if (!g_manual.load(std::memory_order_acquire))
            return;
        g_manual.store(false, std::memory_order_release);
    }
    RunLoop::wakeAll();
}

void Clock::advance(double seconds)
{
    if (!(seconds > 0))
        return;
    {
        std::lock_guard lock(g_changeMutex);
        if (!g_manual.load(std::memory_order_acquire))
            return;
        const double nanoseconds = seconds * kNanosecondsPerSecond;
        if (nanoseconds >= double(kFoldNanoseconds - g_manualAdvanced))
            storeManualTime(
                g_manualStart + double(g_manualAdvanced) / kNanosecondsPerSecond + seconds, 0);
        else
            storeManualTime(g_manualStart, g_manualAdvanced + std::llround(nanoseconds));
    }
    RunLoop::wakeAll();
}

void Clock::setManualTime(double secondsSince1970)
{
    {
        std::lock_guard lock(g_changeMutex);
        if (!g_manual.load(std::memory_order_acquire))
            return;
        storeManualTime(secondsSince1970, 0);
    }
    RunLoop::wakeAll();
}

} // namespace ns
