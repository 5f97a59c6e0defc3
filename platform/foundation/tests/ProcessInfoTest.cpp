/*
 * Checks ProcessInfo's process name and identifier, and that globallyUniqueString never repeats,
 * either within this process or in another one. The other process is this test binary run with
 * only the disabled peer test, which writes one unique string to a file named in an environment
 * variable for the parent to read back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include <unistd.h>

#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/ProcessInfo.h"
#include "testmain/TestProcess.h"

using ns::ProcessInfo;

namespace {

// Where the second process writes its string.
constexpr const char* kOutputVariable = "QUORVANE_UNIQUE_STRING_FILE";

} // namespace

TEST(ProcessInfo, names_the_process)
{
    auto& info = ProcessInfo::processInfo();
    EXPECT_EQ(info.processName(), "platform_foundation_ProcessInfoTest");
    EXPECT_EQ(info.processIdentifier(), static_cast<int>(::getpid()));
}

TEST(ProcessInfo, unique_strings_differ_within_and_across_processes)
{
    auto& info = ProcessInfo::processInfo();
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(info.globallyUniqueString());
    EXPECT_EQ(seen.size(), 1000u);
    std::string mine = *seen.begin();
    // Each string embeds this process's identifier between dashes.
    EXPECT_NE(mine.find("-" + std::to_string(::getpid()) + "-"), std::string::npos) << mine;

    std::string file = ns::temporaryDirectory() + "other-process";
    // The DISABLED_ prefix keeps the peer out of ordinary runs; it runs only when spawned here.
    pid_t child = ns::testing::spawnTestProcess("ProcessInfoPeer.DISABLED_write_a_unique_string",
                                                {std::string(kOutputVariable) + "=" + file});
    ASSERT_EQ(ns::testing::waitForTestProcess(child), 0);
    auto other = ns::FileManager::defaultManager().contentsAtPath(file);
    ASSERT_TRUE(other);
    EXPECT_FALSE(seen.contains(other->toString()));
    // The child's string carries its own identifier, not this one.
    EXPECT_EQ(other->toString().find("-" + std::to_string(::getpid()) + "-"), std::string::npos);
}

// Run by the test above in a process of its own.
TEST(ProcessInfoPeer, DISABLED_write_a_unique_string)
{
    const char* file = std::getenv(kOutputVariable);
    ASSERT_TRUE(file);
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
        file, ns::Data::fromString(ProcessInfo::processInfo().globallyUniqueString())));
}
