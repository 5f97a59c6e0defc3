/*
 * Implements run-loop timers. The fire date is an atomic double of seconds since 1970, read and
 * moved without the mutex, while the block, user info and weak back-reference to the loop are
 * guarded by m_mutex. RunLoop, a friend, attaches a timer and calls fireScheduled() when it is
 * due; fire() is the caller's direct path. invalidate() clears the valid flag once, drops the
 * block and user info, and removes the timer from its loop.
 */
#include "foundation/Timer.h"

#include <algorithm>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"

namespace ns {

namespace {

// A repeating timer with no interval would keep its loop busy for ever; like the platform, it
// repeats every 0.1 ms instead.
constexpr double kMinimumRepeatInterval = 0.0001;

} // namespace

// A one-shot timer stores interval 0 whatever was passed; a repeating one with 0 or a negative
// interval gets 0.0001. The block sits behind a shared_ptr so that fireScheduled() can take a
// reference to it.
Timer::Timer(Key, Date fireDate, double interval, Repeats repeats, Block block,
             std::shared_ptr<Object> userInfo)
    : m_fireDate(fireDate.timeIntervalSince1970()),
      m_interval(repeats == Repeats::Yes ? std::max(interval, kMinimumRepeatInterval) : 0),
      m_repeats(repeats == Repeats::Yes),
      m_block(block ? std::make_shared<const Block>(std::move(block)) : nullptr),
      m_userInfo(std::move(userInfo))
{}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::make(Date fireDate, double interval, Repeats repeats, Block block,
                                   std::shared_ptr<Object> userInfo)
{
    return std::make_shared<Timer>(Key{}, fireDate, interval, repeats, std::move(block),
                                   std::move(userInfo));
}

std::shared_ptr<Timer> Timer::timerWithTimeInterval(double seconds, Repeats repeats, Block block,
                                                    std::shared_ptr<Object> userInfo)
{
    // A negative delay fires at once, yet the raw value goes on as the interval, where a repeating
    // timer clamps it.
    return make(Date::now().addingTimeInterval(std::max(seconds, 0.0)), seconds, repeats,
                std::move(block), std::move(userInfo));
}

std::shared_ptr<Timer> Timer::scheduledTimerWithTimeInterval(double seconds, Repeats repeats,
                                                             Block block,
                                                             std::shared_ptr<Object> userInfo)
{
    auto timer = timerWithTimeInterval(seconds, repeats, std::move(block), std::move(userInfo));
    RunLoop::current()->addTimer(timer, kDefaultRunLoopMode);
    return timer;
}

// A timer belongs to at most one live loop: re-adding it to the same loop succeeds, as does adding
// it once its first loop is gone.
bool Timer::attach(const std::shared_ptr<RunLoop>& loop)
{
    std::lock_guard lock(m_mutex);
    auto attached = m_loop.lock();
    if (attached && attached != loop)
        return false;
    m_loop = loop;
    return true;
}

void Timer::fire()
{
    // After invalidate() the block is gone, so firing does nothing.
    if (!isValid())
        return;
    fireScheduled();
    if (!m_repeats)
        invalidate();
}

void Timer::fireScheduled()
{
    std::shared_ptr<const Block> block;
    {
        std::lock_guard lock(m_mutex);
        block = m_block;
    }
    // The copy keeps the block alive even when it invalidates its own timer.
    if (block && *block)
        (*block)(*this);
}

void Timer::invalidate()
{
    std::shared_ptr<const Block> released;
    std::shared_ptr<Object> releasedInfo;
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(m_mutex);
        // exchange lets only the first call release the block and detach the timer; later calls
        // return here.
        if (!m_valid.exchange(false))
            return;
        // Moved into locals so their destructors run after the lock is released, even when they
        // call back into the timer.
        released = std::move(m_block);
        releasedInfo = std::move(m_userInfo);
        loop = m_loop.lock();
    }
    if (loop)
        loop->removeTimer(this);
}

std::shared_ptr<Object> Timer::userInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_userInfo;
}

Date Timer::fireDate() const
{
    return Date::fromTimeIntervalSince1970(fireSeconds());
}

void Timer::setFireDate(Date date)
{
    // The date is stored first and the loop is woken afterwards, so the loop recomputes its wait
    // with the new date; an unattached timer wakes nothing.
    setNextFireDate(date.timeIntervalSince1970());
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(m_mutex);
        loop = m_loop.lock();
    }
    if (loop)
        loop->wakeUp();
}

} // namespace ns
