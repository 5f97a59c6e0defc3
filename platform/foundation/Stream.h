#pragma once

// ns::Stream is the base of the platform's byte streams (ns::InputStream, ns::OutputStream): a
// status, an error, properties, a delegate told of events, and the run loops the stream is
// scheduled on. Streams read and write synchronously; scheduling a stream with a delegate makes
// its events (opened, bytes available, space available, end, error) arrive on those loops.
// A stream is used by one thread at a time; a subclass may override any of the operations.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {

class RunLoop;
class Stream;

/// The platform's stream status values.
enum class StreamStatus : unsigned {
    NotOpen = 0,
    Opening = 1,
    Open = 2,
    Reading = 3,
    Writing = 4,
    AtEnd = 5,
    Closed = 6,
    Error = 7,
};

/// The platform's stream event bits.
enum StreamEvent : unsigned {
    kStreamEventNone = 0,
    kStreamEventOpenCompleted = 1,
    kStreamEventHasBytesAvailable = 2,
    kStreamEventHasSpaceAvailable = 4,
    kStreamEventErrorOccurred = 8,
    kStreamEventEndEncountered = 16,
};

/// Property of an in-memory output stream: the bytes written so far, as data.
inline constexpr const char* kStreamDataWrittenToMemoryStreamKey =
    "NSStreamDataWrittenToMemoryStreamKey";
/// Property of a file stream: the current offset in the file, as a number; settable.
inline constexpr const char* kStreamFileCurrentOffsetKey = "NSStreamFileCurrentOffsetKey";

class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    /// An event of `stream`, on a run loop the stream is scheduled on.
    virtual void stream(const std::shared_ptr<Stream>& stream, StreamEvent handleEvent)
    {
        (void)stream;
        (void)handleEvent;
    }
};

class Stream : public Object, public std::enable_shared_from_this<Stream> {
public:
    /// Opens the stream (once); the status becomes open, or error when it cannot be.
    virtual void open();
    /// Closes the stream; it reads or writes nothing more.
    virtual void close();
    virtual StreamStatus streamStatus() const { return m_status.load(std::memory_order_acquire); }
    /// The failure that put the stream in the error status, or none.
    virtual std::optional<Error> streamError() const;

    virtual std::weak_ptr<StreamDelegate> delegate() const;
    virtual void setDelegate(std::weak_ptr<StreamDelegate> delegate);
    /// Events are posted to `runLoop` in `mode` from now on.
    virtual void scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop,
                                   const std::string& mode);
    virtual void removeFromRunLoop(const std::shared_ptr<RunLoop>& runLoop,
                                   const std::string& mode);

    /// A property of the stream (see the keys above), or an absent value.
    virtual Value propertyForKey(std::string_view key) const;
    /// Sets a property; answers whether the stream took it.
    virtual bool setProperty(const Value& value, std::string_view key);

protected:
    void setStatus(StreamStatus status) { m_status.store(status, std::memory_order_release); }
    /// Puts the stream in the error status with `error` and reports the event.
    void fail(Error error);
    /// Posts `event` to the delegate on every loop the stream is scheduled on.
    void postEvent(StreamEvent event);

private:
    struct Scheduled {
        std::weak_ptr<RunLoop> loop;
        std::string mode;
    };
    std::atomic<StreamStatus> m_status{StreamStatus::NotOpen};
    mutable std::mutex m_mutex;
    std::optional<Error> m_error;
    std::weak_ptr<StreamDelegate> m_delegate;
    std::vector<Scheduled> m_scheduled;
};

} // namespace ns
