/*
 * Backs InputStream's factory functions with two concrete streams: one serves bytes from a Data
 * buffer held in memory, the other reads a file descriptor it opens on a path. Both move through
 * the same states. open() leaves NotOpen for Open or AtEnd, or the file stream fails, and a
 * successful open posts an open-completed event followed by either a bytes-available or an
 * end-encountered event. Each successful read advances a position and posts one of those two
 * events again. The base-class read, getBuffer and hasBytesAvailable give the fallback answers for
 * any subclass that does not override them.
 */
#include "foundation/InputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/URL.h"

namespace ns {

namespace {

// Packs errno into a POSIX-domain Error whose description joins the action, the quoted path and
// the strerror text. The path is also kept under its own key so callers can read it without
// parsing the message.
Error posixError(int code, const std::string& path, const std::string& action)
{
    return Error(
        kPOSIXErrorDomain, code,
        Dictionary{{kLocalizedDescriptionKey, action + " \"" + path + "\": " + std::strerror(code)},
                   {kFilePathErrorKey, path}});
}

class DataInputStream final : public InputStream {
public:
    explicit DataInputStream(Data data) : m_data(std::move(data)) {}

    void open() override
    {
        if (streamStatus() != StreamStatus::NotOpen)
            return;
        // Empty data goes straight to AtEnd, so a reader sees the end before it issues any read.
        setStatus(m_data.empty() ? StreamStatus::AtEnd : StreamStatus::Open);
        postEvent(kStreamEventOpenCompleted);
        postEvent(m_data.empty() ? kStreamEventEndEncountered : kStreamEventHasBytesAvailable);
    }

    int64_t read(uint8_t* buffer, size_t maxLength) override
    {
        auto status = streamStatus();
        if (status == StreamStatus::AtEnd)
            return 0;
        if (status != StreamStatus::Open)
            return -1;
        // The count is capped at the unread remainder, so m_offset never passes the length. With
        // 10 bytes, offset 8 and maxLength 4, the read copies 2 bytes and reaches the end.
        size_t count = std::min(maxLength, m_data.length() - m_offset);
        std::memcpy(buffer, m_data.bytes() + m_offset, count);
        m_offset += count;
        // Landing exactly on the end switches to AtEnd in this same call, so the next read returns
        // 0 without touching the buffer.
        if (m_offset == m_data.length()) {
            setStatus(StreamStatus::AtEnd);
            postEvent(kStreamEventEndEncountered);
        } else {
            postEvent(kStreamEventHasBytesAvailable);
        }
        return static_cast<int64_t>(count);
    }

    bool getBuffer(const uint8_t** buffer, size_t* length) override
    {
        // getBuffer exposes the unread remainder in place and does not advance m_offset; the
        // pointer refers into this stream's own m_data.
        if (streamStatus() != StreamStatus::Open)
            return false;
        *buffer = m_data.bytes() + m_offset;
        *length = m_data.length() - m_offset;
        return true;
    }

private:
    Data m_data;
    size_t m_offset = 0;
};

class FileInputStream final : public InputStream {
public:
    explicit FileInputStream(std::string path) : m_path(std::move(path)) {}
    ~FileInputStream() override { closeFile(); }

    void open() override
    {
        if (streamStatus() != StreamStatus::NotOpen)
            return;
        // O_CLOEXEC keeps the descriptor from being inherited by programs started through exec.
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            fail(posixError(errno, m_path, "Cannot open"));
            return;
        }
        m_position = 0;
        // A size of -1 forces updateEnd to run fstat, so an empty regular file is at its end
        // straight after open.
        m_knownSize = -1;
        setStatus(StreamStatus::Open);
        postEvent(kStreamEventOpenCompleted);
        updateEnd();
    }

    void close() override
    {
        // The descriptor is released before the base class updates the stream's status.
        closeFile();
        InputStream::close();
    }

    int64_t read(uint8_t* buffer, size_t maxLength) override
    {
        auto status = streamStatus();
        if (status == StreamStatus::AtEnd)
            return 0;
        if (status != StreamStatus::Open)
            return -1;
        ssize_t count;
        // A read interrupted by a signal is retried rather than reported as a failure.
        do {
            count = ::read(m_fd, buffer, maxLength);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            fail(posixError(errno, m_path, "Cannot read"));
            return -1;
        }
        // A zero-byte read means end of file. This is the only way the end is found for pipes and
        // devices, whose size stays unknown.
        if (count == 0) {
            setStatus(StreamStatus::AtEnd);
            postEvent(kStreamEventEndEncountered);
            return 0;
        }
        m_position += count;
        updateEnd();
        return count;
    }

    Value propertyForKey(std::string_view key) const override
    {
        // The offset is asked of the descriptor itself, not taken from m_position. The result is
        // an empty Value when the stream is closed or the key differs.
        if (key == kStreamFileCurrentOffsetKey && m_fd >= 0)
            return Value(static_cast<int64_t>(::lseek(m_fd, 0, SEEK_CUR)));
        return Value();
    }

    bool setProperty(const Value& value, std::string_view key) override
    {
        if (key != kStreamFileCurrentOffsetKey || m_fd < 0 || !value.isNumber())
            return false;
        off_t position = ::lseek(m_fd, static_cast<off_t>(value.integerValue()), SEEK_SET);
        if (position < 0)
            return false;
        m_position = position;
        // A seek back from the end reopens the stream; updateEnd then decides again whether the
        // new position is at the end.
        if (streamStatus() == StreamStatus::AtEnd)
            setStatus(StreamStatus::Open);
        updateEnd();
        return true;
    }

private:
    // A file read up to its size is at its end at once, so that a reader that stops when no
    // bytes are available needs no empty read. The size is looked up again only once the reads
    // reach the size last seen (the file may have grown meanwhile), not at every read.
    void updateEnd()
    {
        // Suppose the last known size is 100. At position 40 no fstat happens. At position 100
        // fstat runs again, and if the file has grown to 150 the stream stays Open.
        if (m_knownSize < 0 || m_position >= m_knownSize) {
            struct stat info {};
            // Anything that is not a regular file gets -1, so its end is only found by a zero-byte
            // read.
            m_knownSize = ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
        }
        if (m_knownSize >= 0 && m_position >= m_knownSize) {
            setStatus(StreamStatus::AtEnd);
            postEvent(kStreamEventEndEncountered);
        } else {
            postEvent(kStreamEventHasBytesAvailable);
        }
    }

    void closeFile()
    {
        // Closing twice is harmless, because m_fd is reset to -1 after the first close; the
        // destructor and close() both rely on this.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::string m_path;
    int m_fd = -1;
    // Where the reads are, and the file's size when last looked up (-1: not a plain file).
    off_t m_position = 0;
    off_t m_knownSize = -1;
};

} // namespace

std::shared_ptr<InputStream> InputStream::inputStreamWithData(Data data)
{
    return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<InputStream> InputStream::inputStreamWithFileAtPath(std::string path)
{
    return std::make_shared<FileInputStream>(std::move(path));
}

std::shared_ptr<InputStream> InputStream::inputStreamWithURL(const URL& url)
{
    // Only file URLs give a stream; for any other URL the caller receives null and must check for
    // it.
    if (!url.isFileURL())
        return nullptr;
    return inputStreamWithFileAtPath(url.path());
}

int64_t InputStream::read(uint8_t*, size_t)
{
    // Subclasses that cannot read report 0 once at their end and -1 otherwise, matching the
    // meaning read documents.
    return streamStatus() == StreamStatus::AtEnd ? 0 : -1;
}

bool InputStream::getBuffer(const uint8_t**, size_t*)
{
    return false;
}

bool InputStream::hasBytesAvailable() const
{
    // Both concrete streams switch to AtEnd as soon as the last known byte is consumed, so this
    // turns false without an empty read, except for files of unknown size.
    return streamStatus() == StreamStatus::Open;
}

} // namespace ns
