#include "framework/NSTimer+NSTimer_blocks.h"

namespace nstimer_blocks {

namespace {

// The timer's action: the block runs only while the timer is still valid, so a block that
// invalidated its timer from elsewhere is not called once more.
ns::Timer::Block executeBlockWithTimer(TimerBlock block)
{
    return [block = std::move(block)](ns::Timer& timer) {
        if (timer.isValid() && block)
            block(timer);
    };
}

} // namespace

std::shared_ptr<ns::Timer>
scheduledTimerWithTimeInterval(double seconds, ns::Timer::Repeats repeats, TimerBlock block)
{
    return ns::Timer::scheduledTimerWithTimeInterval(seconds, repeats,
                                                     executeBlockWithTimer(std::move(block)));
}

std::shared_ptr<ns::Timer> timerWithTimeInterval(double seconds, ns::Timer::Repeats repeats,
                                                 TimerBlock block)
{
    return ns::Timer::timerWithTimeInterval(seconds, repeats,
                                            executeBlockWithTimer(std::move(block)));
}

} // namespace nstimer_blocks
