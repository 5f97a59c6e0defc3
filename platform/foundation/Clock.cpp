#include "foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "foundation/RunLoop.h"

namespace ns {

namespace {

std::atomic<bool> g_manual{false};
std::atomic<double> g_manualNow{0};
// Serialises changes so that "read, add, store" in advance() is never torn by a second writer.
std::mutex g_changeMutex;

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
        g_manualNow.store(secondsSince1970, std::memory_order_release);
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
        g_manualNow.store(g_manualNow.load(std::memory_order_acquire) + seconds,
                          std::memory_order_release);
    }
    RunLoop::wakeAll();
}

void Clock::setManualTime(double secondsSince1970)
{
    {
        std::lock_guard lock(g_changeMutex);
        if (!g_manual.load(std::memory_order_acquire))
            return;
        g_manualNow.store(secondsSince1970, std::memory_order_release);
    }
    RunLoop::wakeAll();
}

} // namespace ns
