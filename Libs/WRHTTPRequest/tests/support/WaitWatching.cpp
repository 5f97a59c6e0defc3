/*
 * Implements the wait measurements. Waits keeps a count and the longest wait. LoopProbe, called at
 * each loop turn, records the gap between turns and how late one posted task at a time runs.
 * WaitControl starts two threads in its constructor: a busy one copying 256 KiB pieces under a
 * WRRequestLock, and a probing one that turns its own run loop and takes that lock each turn.
 * stop() joins both threads and returns the worst wait seen, which waitBound then scales into a
 * limit.
 */
#include "support/WaitWatching.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/RunLoop.h"

namespace wrtest {

namespace {

// What the request thread reads at most under its lock at a time.
constexpr size_t kPiece = 256 * 1024;
constexpr int kControlFactor = 8;
constexpr auto kLeastBound = std::chrono::milliseconds(150);

} // namespace

void Waits::add(Clock::duration wait)
{
    ++count;
    worst = std::max(worst, wait);
}

LoopProbe::LoopProbe(std::shared_ptr<ns::RunLoop> loop) : m_loop(std::move(loop)) {}

Clock::time_point LoopProbe::turn()
{
    const auto now = Clock::now();
    turns.add(now - m_lastTurn);
    m_lastTurn = now;
    // Only one task is pending at a time, and it is posted no sooner than 1 ms after the last. The
    // task measures its own delay from `now` and clears m_posted, which lets the next one be
    // posted.
    if (!m_posted && now - m_lastPost >= std::chrono::milliseconds(1)) {
        m_posted = true;
        m_lastPost = now;
        m_loop->perform([this, now] {
            posted.add(Clock::now() - now);
            m_posted = false;
        });
    }
    return now;
}

// The threads start in the initializer list, after m_stop, m_lock and m_worst, which are declared
// before them and so already exist. m_worst is read only after the joins in stop().
WaitControl::WaitControl()
    : m_busy([this] {
          std::vector<char> from(kPiece, 'x');
          std::vector<char> to(kPiece);
          while (!m_stop.load()) {
              {
                  std::lock_guard guard(m_lock);
                  std::copy(from.begin(), from.end(), to.begin());
              }
              m_lock.yieldToWaiters();
          }
      }),
      m_probing([this] {
          auto loop = ns::RunLoop::current();
          LoopProbe probe(loop);
          Waits asked;
          // After the stop flag is set, the loop keeps turning until the posted task has run,
          // because that task captures `this` of a probe that lives on this thread's stack.
          while (!m_stop.load() || !probe.settled()) {
              const auto now = probe.turn();
              {
                  // The empty scope only takes and releases the lock, timing how long an accessor
                  // waits for the busy thread.
                  std::lock_guard guard(m_lock);
              }
              asked.add(Clock::now() - now);
              probe.endTurn();
              loop->runOnce(std::chrono::milliseconds(5));
          }
          m_worst = std::max({probe.turns.worst, probe.posted.worst, asked.worst});
      })
{}

WaitControl::~WaitControl()
{
    if (m_probing.joinable())
        stop();
}

Clock::duration WaitControl::stop()
{
    m_stop = true;
    m_busy.join();
    m_probing.join();
    return m_worst;
}

Clock::duration waitBound(Clock::duration controlWorst, int slowdown)
{
    // For example, a control worst of 30 ms at slowdown 1 gives max(150, 240) = 240 ms; 10 ms at
    // slowdown 2 gives max(300, 80) = 300 ms.
    return std::max<Clock::duration>(kLeastBound * slowdown, kControlFactor * controlWorst);
}

std::string inMilliseconds(Clock::duration duration)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) +
           " ms";
}

} // namespace wrtest
