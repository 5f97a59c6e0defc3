#pragma once

// A run-loop source that watches one file descriptor (a socket, a pipe, an eventfd) for the
// events it is told to watch, and calls back on the loop's thread when one is ready. The events
// can change at any time from any thread, which is what a socket-driven client (a multi-handle
// HTTP engine asking to watch a socket for reading, writing, both, or no longer) needs.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace ns {

class RunLoop;

class FileDescriptorSource : public std::enable_shared_from_this<FileDescriptorSource> {
    struct Key {};

public:
    /// Event bits, both for what to watch and for what is ready.
    enum Event : unsigned {
        kNone = 0,
        kReadable = 1,
        kWritable = 2,
        /// Ready only: an error or hang-up on the descriptor. A descriptor that is no longer
        /// open reports it once and then stops being watched (its events become kNone).
        kError = 4,
    };
    /// Called on the loop's thread with the descriptor and the ready event bits.
    using Callback = std::function<void(int fd, unsigned readyEvents)>;

    /// A new source on `fd` watching `events`. The source does not own or close the descriptor.
    static std::shared_ptr<FileDescriptorSource> make(int fd, unsigned events, Callback callback);
    FileDescriptorSource(Key, int fd, unsigned events, Callback callback);

    int fd() const { return m_fd; }
    unsigned events() const { return m_events.load(std::memory_order_acquire); }
    /// Changes what is watched (kNone pauses the source); wakes the loop so it applies at once.
    void setEvents(unsigned events);
    /// Unschedules the source from its loop; it is never called again.
    void invalidate();
    bool isValid() const { return m_valid.load(std::memory_order_acquire); }

private:
    friend class RunLoop;
    void attach(const std::shared_ptr<RunLoop>& loop);
    Callback callback() const;

    const int m_fd;
    std::atomic<unsigned> m_events;
    std::atomic<bool> m_valid{true};
    mutable std::mutex m_mutex;
    Callback m_callback;
    std::weak_ptr<RunLoop> m_loop;
};

} // namespace ns
