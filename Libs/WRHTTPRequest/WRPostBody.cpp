#include "Libs/WRHTTPRequest/WRPostBody.h"

#include <algorithm>
#include <cstring>

#include "foundation/InputStream.h"

namespace {

// Reads a body's bytes where they are, up to the length the body had when the stream was made
// (a request sends the length it announced).
class PostBodyInputStream final : public ns::InputStream {
public:
    explicit PostBodyInputStream(std::shared_ptr<const WRPostBody> body)
        : m_body(std::move(body)), m_end(m_body->length())
    {}

    void open() override
    {
        if (streamStatus() != ns::StreamStatus::NotOpen)
            return;
        setStatus(m_end == 0 ? ns::StreamStatus::AtEnd : ns::StreamStatus::Open);
        postEvent(ns::kStreamEventOpenCompleted);
        postEvent(m_end == 0 ? ns::kStreamEventEndEncountered : ns::kStreamEventHasBytesAvailable);
    }

    int64_t read(uint8_t* buffer, size_t maxLength) override
    {
        auto status = streamStatus();
        if (status == ns::StreamStatus::AtEnd)
            return 0;
        if (status != ns::StreamStatus::Open)
            return -1;
        size_t count = m_body->read(m_offset, buffer, std::min(maxLength, m_end - m_offset));
        m_offset += count;
        // A body never shrinks; should it have, what is left of it is not there to send.
        if (m_offset == m_end || (count == 0 && maxLength > 0)) {
            setStatus(ns::StreamStatus::AtEnd);
            postEvent(ns::kStreamEventEndEncountered);
        } else {
            postEvent(ns::kStreamEventHasBytesAvailable);
        }
        return static_cast<int64_t>(count);
    }

    // No buffer is offered: an append may move the bytes while the reader holds it.
    bool getBuffer(const uint8_t**, size_t*) override { return false; }

private:
    std::shared_ptr<const WRPostBody> m_body;
    size_t m_end;
    size_t m_offset = 0;
};

} // namespace

void WRPostBody::append(const uint8_t* bytes, size_t length)
{
    std::lock_guard guard(m_mutex);
    m_bytes.append(bytes, length);
}

size_t WRPostBody::length() const
{
    std::lock_guard guard(m_mutex);
    return m_bytes.length();
}

ns::Data WRPostBody::data() const
{
    std::lock_guard guard(m_mutex);
    return m_bytes;
}

size_t WRPostBody::read(size_t offset, uint8_t* buffer, size_t maxLength) const
{
    std::lock_guard guard(m_mutex);
    if (offset >= m_bytes.length())
        return 0;
    size_t count = std::min(maxLength, m_bytes.length() - offset);
    std::memcpy(buffer, m_bytes.bytes() + offset, count);
    return count;
}

std::shared_ptr<ns::InputStream> WRPostBody::inputStream(std::shared_ptr<const WRPostBody> body)
{
    return std::make_shared<PostBodyInputStream>(std::move(body));
}
