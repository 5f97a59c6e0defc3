/*
 * Keeps the base stream's state: an atomic status, plus an error, a delegate and a list of run
 * loop and mode pairs that one mutex guards. Events are never delivered directly: postEvent queues
 * a block on each scheduled loop, and that block looks up the delegate only when it runs. open and
 * fail set the status before they post, so the status already holds the new value by the time a
 * queued block runs.
 */
#include "foundation/Stream.h"

#include <algorithm>

#include "foundation/RunLoop.h"

namespace ns {

void Stream::open()
{
    // Only a stream that was never opened opens; a second call, or a call after close or failure,
    // does nothing and posts no event.
    if (streamStatus() != StreamStatus::NotOpen)
        return;
    setStatus(StreamStatus::Open);
    postEvent(kStreamEventOpenCompleted);
}

void Stream::close()
{
    setStatus(StreamStatus::Closed);
}

std::optional<Error> Stream::streamError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::weak_ptr<StreamDelegate> Stream::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

void Stream::setDelegate(std::weak_ptr<StreamDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void Stream::scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode)
{
    std::lock_guard lock(m_mutex);
    // A pair that is already listed is ignored, so each event is posted once per loop and mode.
    for (const auto& entry : m_scheduled) {
        if (entry.loop.lock() == runLoop && entry.mode == mode)
            return;
    }
    m_scheduled.push_back({runLoop, mode});
}

void Stream::removeFromRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_scheduled, [&](const Scheduled& entry) {
        return entry.mode == mode && entry.loop.lock() == runLoop;
    });
}

Value Stream::propertyForKey(std::string_view) const
{
    return Value();
}

bool Stream::setProperty(const Value&, std::string_view)
{
    return false;
}

void Stream::fail(Error error)
{
    {
        // The lock is released before postEvent, which takes the same non-recursive mutex itself.
        std::lock_guard lock(m_mutex);
        m_error = std::move(error);
    }
    setStatus(StreamStatus::Error);
    postEvent(kStreamEventErrorOccurred);
}

void Stream::postEvent(StreamEvent event)
{
    std::vector<Scheduled> scheduled;
    {
        std::lock_guard lock(m_mutex);
        // With no live delegate, nothing is queued at all.
        if (m_delegate.expired())
            return;
        // The list is copied so that the loops are called without holding the mutex.
        scheduled = m_scheduled;
    }
    // The blocks hold the stream weakly, so a queued event does not keep it alive; a stream that
    // no shared_ptr owns gets an empty weak pointer, and its blocks do nothing.
    std::weak_ptr<Stream> weakSelf = weak_from_this();
    for (const auto& entry : scheduled) {
        auto loop = entry.loop.lock();
        if (!loop)
            continue;
        loop->perform(
            [weakSelf, event] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                // The delegate is read again when the block runs, so one that was replaced or
                // released after posting is the one that counts.
                if (auto delegate = self->delegate().lock())
                    delegate->stream(self, event);
            },
            {entry.mode});
    }
}

} // namespace ns
