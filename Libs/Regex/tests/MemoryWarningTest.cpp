/*
 * Checks that the memory-warning notification empties the compiled-regex cache. When the cache
 * lock is busy, the flush is deferred to retries on the main loop. These retries are driven here
 * by a manual clock and explicit drains of the main loop.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "Libs/Regex/RGXLowMemoryWarningObserver.h"
#include "Libs/Regex/RegexCache.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Testing.h"

using namespace regexlibadditions;

namespace {

// Scans every cache slot under the cache lock. The lock is released before returning, because
// later calls take it again.
bool isCompiled(std::string_view pattern)
{
    RGXCacheLockScope lock;
    bool found = false;
    for (const RGXCachedRegex& slot : rgx_regexCache)
        found = found || (slot.regexString && *slot.regexString == pattern);
    lock.unlock();
    return found;
}

void postMemoryWarning()
{
    ns::NotificationCenter::defaultCenter().post(
        RGXLowMemoryWarningObserver::kMemoryWarningNotificationName);
}

} // namespace

TEST(RegexMemoryWarning, the_observer_registered_before_main_flushes_the_caches)
{
    // A value of 1 shows that the startup registration ran before this test.
    EXPECT_EQ(rgx_startUpDone.load(), 1u);
    ASSERT_TRUE(isRegexValid("warned\\d"));
    ASSERT_TRUE(isCompiled("warned\\d"));
    postMemoryWarning();
    EXPECT_FALSE(isCompiled("warned\\d"));
    EXPECT_EQ(captureCount("(warned)"), 1); // compiles again
}

TEST(RegexMemoryWarning, a_warning_while_the_cache_is_busy_is_retried_until_it_is_free)
{
    ns::testing::ManualClock clock;
    ASSERT_TRUE(isRegexValid("busy\\d"));

    // Another thread holds the cache lock across the warning and its first retry.
    std::promise<void> locked;
    std::promise<void> release;
    // The holder thread keeps the spin lock until the test fulfils `release`.
    std::thread holder([&] {
        rgx_cacheSpinLock.lock();
        locked.set_value();
        release.get_future().wait();
        rgx_cacheSpinLock.unlock();
    });
    locked.get_future().wait();
    postMemoryWarning(); // returns at once: the handler never waits for the lock
    clock.advance(0.1);
    ns::testing::drainMainLoop(); // the first retry finds the lock busy too
    release.set_value();
    holder.join();

    // The lock is free again, but no retry has run since.
    EXPECT_TRUE(isCompiled("busy\\d"));
    clock.advance(0.05);
    ns::testing::drainMainLoop();
    // At 0.15 seconds after the warning, the pattern is still compiled.
    EXPECT_TRUE(isCompiled("busy\\d"));
    clock.advance(0.06);
    ns::testing::drainMainLoop();
    // At 0.21 seconds a retry has run, found the lock free and flushed the cache.
    EXPECT_FALSE(isCompiled("busy\\d"));
}
