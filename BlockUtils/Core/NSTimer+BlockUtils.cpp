/*
 * Block timers built on the platform's target-action timers. Loading the file registers the class
 * method "bu_executeBlockFromTimer:" on NSTimer. Each timer is made with sendTimerAction as its
 * action and its block as user info. At each firing that action messages the NSTimer class, and
 * the registered method passes the fired timer to bu_executeBlockFromTimer, which calls the block
 * found in the user info.
 */
#include "BlockUtils/Core/NSTimer+BlockUtils.h"

#include "runtime/AssertionHandler.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"

namespace blockutils {

namespace {

constexpr const char* kSourceFile = "BlockUtils/Core/NSTimer+BlockUtils";
constexpr const char* kBlockNotNil = "Invalid parameter not satisfying: block != nil";

const rt::Selector& executeSelector()
{
    // Built once on first use and shared by the registration and every firing.
    static const rt::Selector selector("bu_executeBlockFromTimer:");
    return selector;
}

// Running the registration from a static initialiser makes it happen at load, before any timer can
// fire; the bool only forces that run.
const bool kDescribed = rt::describe<ns::Timer>("NSTimer", [](rt::ClassBuilder<ns::Timer>& timer) {
    timer.classMethod(executeSelector().name(),
                      [](const rt::Id&, const std::shared_ptr<ns::Timer>& fired) {
                          // A firing without a timer object is dropped.
                          if (fired)
                              bu_executeBlockFromTimer(*fired);
                      });
});

rt::Id timerClass()
{
    return rt::getClass("NSTimer")->object();
}

// What the timer calls at each firing: its action sent to its target, the NSTimer class.
void sendTimerAction(ns::Timer& timer)
{
    // The timer is dispatched through the runtime's message send, so each firing reaches the
    // method registered above.
    rt::msgSend(timerClass(), executeSelector(), rt::idOf(timer));
}

std::shared_ptr<ns::Object> blockAsUserInfo(TimerBlock block)
{
    // An empty block leaves the timer without user info, so its firings find nothing to call.
    if (!block)
        return nullptr;
    return rt::makeBlock(std::move(block));
}

} // namespace

std::shared_ptr<ns::Timer> bu_scheduledTimerWithTimeInterval(double seconds, TimerBlock block,
                                                             ns::Timer::Repeats repeats)
{
    static const rt::Selector kScheduled("bu_scheduledTimerWithTimeInterval:block:repeats:");
    if (!block)
        rt::assertionFailure(kScheduled, timerClass(), kSourceFile, 18, kBlockNotNil);
    return ns::Timer::scheduledTimerWithTimeInterval(seconds, repeats, &sendTimerAction,
                                                     blockAsUserInfo(std::move(block)));
}

std::shared_ptr<ns::Timer> bu_timerWithTimeInterval(double seconds, TimerBlock block,
                                                    ns::Timer::Repeats repeats)
{
    static const rt::Selector kTimer("bu_timerWithTimeInterval:block:repeats:");
    if (!block)
        rt::assertionFailure(kTimer, timerClass(), kSourceFile, 24, kBlockNotNil);
    return ns::Timer::timerWithTimeInterval(seconds, repeats, &sendTimerAction,
                                            blockAsUserInfo(std::move(block)));
}

void bu_executeBlockFromTimer(ns::Timer& timer)
{
    // User info that is not a block is ignored.
    if (auto block = std::dynamic_pointer_cast<rt::Block>(timer.userInfo()))
        rt::callBlock(block, rt::idOf(timer));
}

} // namespace blockutils
