// Entry point of every test program. The platform's per-test set-up lives in PlatformIsolation
// below: every test starts with the real clock, an empty main run loop, a fresh sandbox (an
// empty temporary data directory with its own standard user defaults, removed after the test)
// and the repository's resources/ folder as its main bundle.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "runtime/Loading.h"

namespace {

std::string resourcesDirectory()
{
    if (const char* source = std::getenv("QUORVANE_SOURCE_DIR"); source && *source)
        return std::string(source) + "/resources";
    return QUORVANE_DEFAULT_RESOURCES_DIR;
}

class PlatformIsolation : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        reset();
        ns::Sandbox::setUpTemporary();
        ns::Bundle::setMainBundlePath(resourcesDirectory());
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        reset();
        // Stored state of one test never reaches the next: its whole data directory goes.
        ns::Sandbox::tearDown();
    }

private:
    static void reset()
    {
        // A test that left a manual clock or work on the main loop must not leak it into the
        // next: timers set for manual times would all be due at once under the real clock.
        ns::Clock::useRealTime();
        ns::RunLoop::main()->resetForTesting();
        ns::testing::runPerTestResets();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The test program's main thread is the platform's main thread.
    ns::isMainThread();
    ::testing::InitGoogleTest(&argc, argv);
    // Classes' load entries run before anything of the program, as they do before an app starts.
    rt::runLoadEntries();
    // GoogleTest's listener list takes ownership of the raw pointer it is given.
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlatformIsolation);
    return RUN_ALL_TESTS();
}
