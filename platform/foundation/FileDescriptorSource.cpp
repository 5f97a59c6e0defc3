#include "foundation/FileDescriptorSource.h"

#include "foundation/RunLoop.h"

namespace ns {

FileDescriptorSource::FileDescriptorSource(Key, int fd, unsigned events, Callback callback)
    : m_fd(fd), m_events(events & (kReadable | kWritable)), m_callback(std::move(callback))
{}

std::shared_ptr<FileDescriptorSource> FileDescriptorSource::make(int fd, unsigned events,
                                                                 Callback callback)
{
    return std::make_shared<FileDescriptorSource>(Key{}, fd, events, std::move(callback));
}

void FileDescriptorSource::attach(const std::shared_ptr<RunLoop>& loop)
{
    std::lock_guard lock(m_mutex);
    m_loop = loop;
}

FileDescriptorSource::Callback FileDescriptorSource::callback() const
{
    std::lock_guard lock(m_mutex);
    return m_callback;
}

void FileDescriptorSource::setEvents(unsigned events)
{
    m_events.store(events & (kReadable | kWritable), std::memory_order_release);
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(m_mutex);
        loop = m_loop.lock();
    }
    // The loop's own thread is not waiting: its next wait is set up from the new events. Only
    // another thread must interrupt a wait that still watches the old ones.
    if (loop && !loop->isOwnThread())
        loop->wakeUp();
}

void FileDescriptorSource::invalidate()
{
    std::shared_ptr<RunLoop> loop;
    Callback released;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid.exchange(false))
            return;
        loop = m_loop.lock();
        released = std::move(m_callback);
    }
    if (loop)
        loop->removeDescriptorSource(this);
}

} // namespace ns
