// Entry point of every test program. The platform's per-test set-up lives in PlatformIsolation
// below: every test starts with the real clock and an empty main run loop. Later services (the
// per-test sandbox) add their set-up and tear-down beside it.
#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"

namespace {

class PlatformIsolation : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { reset(); }
    void OnTestEnd(const ::testing::TestInfo&) override { reset(); }

private:
    static void reset()
    {
        // A test that left a manual clock or work on the main loop must not leak it into the
        // next: timers set for manual times would all be due at once under the real clock.
        ns::Clock::useRealTime();
        ns::RunLoop::main()->resetForTesting();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The test program's main thread is the platform's main thread.
    ns::isMainThread();
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest's listener list takes ownership of the raw pointer it is given.
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlatformIsolation);
    return RUN_ALL_TESTS();
}
