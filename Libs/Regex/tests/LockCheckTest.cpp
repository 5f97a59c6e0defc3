#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "Libs/Regex/RegexCache.h"
#include "foundation/Log.h"

// The lock check prints each of its warnings once per process, so this program holds only this
// test.
TEST(RegexLockCheck, an_exception_leaving_a_locked_scope_repairs_the_lock_and_warns_once)
{
    std::vector<std::string> lines;
    const ns::LogSink previous =
        ns::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    const uint64_t debugCalls = rgx_debugCacheSpinLockCalls();

    for (int occurrence = 0; occurrence < 2; ++occurrence) {
        EXPECT_THROW(
            {
                RGXCacheLockScope lock;
                throw std::runtime_error("escaping while locked");
            },
            std::runtime_error);
        EXPECT_FALSE(rgx_cacheSpinLock.isLocked());
        EXPECT_TRUE(regexlibadditions::isMatchedByRegex("abc", "b")); // the lock is usable
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[RegexLib] Unusual condition detected: Recorded that rgx_cacheSpinLock "
                         "was locked, but for some reason it was not unlocked.  Forcibly unlocking "
                         "rgx_cacheSpinLock. Set a breakpoint at rgx_debugCacheSpinLock to debug. "
                         "This warning is only printed once."}));

    // Locked by the record, yet free: the other warning, also once.
    rgx_lockStatusCheck(1);
    rgx_lockStatusCheck(1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[RegexLib] Unusual condition detected: Recorded that rgx_cacheSpinLock "
                        "was locked, but for some reason it was not unlocked, yet "
                        "rgx_cacheSpinLock is currently not locked? Set a breakpoint at "
                        "rgx_debugCacheSpinLock to debug. This warning is only printed once.");
    EXPECT_EQ(rgx_debugCacheSpinLockCalls(), debugCalls + 4);

    // A scope that unlocked normally is not reported.
    {
        RGXCacheLockScope lock;
        lock.unlock();
    }
    EXPECT_EQ(lines.size(), 2u);
    ns::setLogSink(previous);
}
