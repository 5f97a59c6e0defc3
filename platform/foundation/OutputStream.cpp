/*
 * Provides the two concrete output streams behind the factory functions: one appends each write to
 * an in-memory Data buffer, the other writes through a POSIX file descriptor opened in open().
 * Both refuse writes unless the stream status is Open. Both post a has-space-available event after
 * opening and after each successful write. The base class write returns -1, and hasSpaceAvailable
 * is true while the stream is open.
 */
#include "foundation/OutputStream.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/Data.h"

namespace ns {

namespace {

class MemoryOutputStream final : public OutputStream {
public:
    void open() override
    {
        OutputStream::open();
        postEvent(kStreamEventHasSpaceAvailable);
    }

    int64_t write(const uint8_t* buffer, size_t length) override
    {
        if (streamStatus() != StreamStatus::Open)
            return -1;
        m_data.append(buffer, length);
        postEvent(kStreamEventHasSpaceAvailable);
        return static_cast<int64_t>(length);
    }

    Value propertyForKey(std::string_view key) const override
    {
        if (key == kStreamDataWrittenToMemoryStreamKey)
            return Value(m_data);
        return Value();
    }

private:
    Data m_data;
};

class FileOutputStream final : public OutputStream {
public:
    FileOutputStream(std::string path, bool append) : m_path(std::move(path)), m_append(append) {}
    ~FileOutputStream() override { closeFile(); }

    void open() override
    {
        // Opening works only from NotOpen, so a second open, or an open after close, does nothing.
        if (streamStatus() != StreamStatus::NotOpen)
            return;
        // O_TRUNC empties an existing file while O_APPEND puts every write at its end; a new file
        // gets permission bits 0644, reduced by the process umask.
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (m_append ? O_APPEND : O_TRUNC);
        m_fd = ::open(m_path.c_str(), flags, 0644);
        if (m_fd < 0) {
            // errno is saved at once, before strerror and the error-building calls can change it.
            int code = errno;
            fail(Error(
                kPOSIXErrorDomain, code,
                Dictionary{{kLocalizedDescriptionKey,
                            "Cannot open \"" + m_path + "\" for writing: " + std::strerror(code)},
                           {kFilePathErrorKey, m_path}}));
            return;
        }
        OutputStream::open();
        postEvent(kStreamEventHasSpaceAvailable);
    }

    void close() override
    {
        // The descriptor is closed before the base close; closeFile sets it to -1, so the
        // destructor's later call does nothing.
        closeFile();
        OutputStream::close();
    }

    int64_t write(const uint8_t* buffer, size_t length) override
    {
        if (streamStatus() != StreamStatus::Open)
            return -1;
        size_t written = 0;
        // Loops over partial writes: for length 10, writes of 6 and then 4 bytes return 10. An
        // interrupted call is retried, and any other failure returns -1 even if earlier bytes went
        // out.
        while (written < length) {
            ssize_t count = ::write(m_fd, buffer + written, length - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                int code = errno;
                fail(Error(kPOSIXErrorDomain, code,
                           Dictionary{{kLocalizedDescriptionKey,
                                       "Cannot write \"" + m_path + "\": " + std::strerror(code)},
                                      {kFilePathErrorKey, m_path}}));
                return -1;
            }
            written += static_cast<size_t>(count);
        }
        postEvent(kStreamEventHasSpaceAvailable);
        return static_cast<int64_t>(written);
    }

    Value propertyForKey(std::string_view key) const override
    {
        // lseek with offset 0 from SEEK_CUR reads the position without moving it; without an open
        // descriptor the property is an empty Value.
        if (key == kStreamFileCurrentOffsetKey && m_fd >= 0)
            return Value(static_cast<int64_t>(::lseek(m_fd, 0, SEEK_CUR)));
        return Value();
    }

    bool setProperty(const Value& value, std::string_view key) override
    {
        // Only the offset key with a number and an open descriptor is accepted; the result is
        // whether lseek succeeded.
        if (key != kStreamFileCurrentOffsetKey || m_fd < 0 || !value.isNumber())
            return false;
        return ::lseek(m_fd, static_cast<off_t>(value.integerValue()), SEEK_SET) >= 0;
    }

private:
    void closeFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::string m_path;
    bool m_append;
    int m_fd = -1;
};

} // namespace

std::shared_ptr<OutputStream> OutputStream::outputStreamToMemory()
{
    return std::make_shared<MemoryOutputStream>();
}

std::shared_ptr<OutputStream> OutputStream::outputStreamToFileAtPath(std::string path, bool append)
{
    return std::make_shared<FileOutputStream>(std::move(path), append);
}

int64_t OutputStream::write(const uint8_t*, size_t)
{
    return -1;
}

bool OutputStream::hasSpaceAvailable() const
{
    return streamStatus() == StreamStatus::Open;
}

} // namespace ns
