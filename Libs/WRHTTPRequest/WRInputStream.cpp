/*
 * Wraps a body stream, over a file or over a post body's bytes, so each read can be cut down to
 * the process's upload allowance and counted towards bandwidth use. Every other stream call goes
 * straight to the wrapped stream. The wrapper holds its request only weakly, so it never keeps
 * that request alive.
 */
#include "Libs/WRHTTPRequest/WRInputStream.h"

#include <mutex>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRPostBody.h"
#include "foundation/NoDestructor.h"

std::shared_ptr<WRInputStream>
WRInputStream::inputStreamWithFileAtPath(const std::string& path,
                                         const std::shared_ptr<WRHTTPRequest>& request)
{
    return std::make_shared<WRInputStream>(ns::InputStream::inputStreamWithFileAtPath(path),
                                           request);
}

std::shared_ptr<WRInputStream>
WRInputStream::inputStreamWithData(std::shared_ptr<const WRPostBody> body,
                                   const std::shared_ptr<WRHTTPRequest>& request)
{
    return std::make_shared<WRInputStream>(WRPostBody::inputStream(std::move(body)), request);
}

WRInputStream::WRInputStream(std::shared_ptr<ns::InputStream> stream,
                             std::weak_ptr<WRHTTPRequest> request)
    : m_stream(std::move(stream)), m_request(std::move(request))
{}

int64_t WRInputStream::read(uint8_t* buffer, size_t maxLength)
{
    // Unthrottled reads ask for the whole buffer.
    size_t length = maxLength;
    {
        // One for every body being sent: their reads share one bandwidth allowance.
        static ns::NoDestructor<std::mutex> readLock;
        // The lock spans asking for the allowance and waiting, so two bodies cannot both take the
        // same remaining allowance.
        std::lock_guard guard(*readLock);
        if (WRHTTPRequest::isBandwidthThrottled()) {
            uint64_t allowed = WRHTTPRequest::maxUploadReadLength();
            // The allowance only ever shrinks the read. With 32768 wanted and 1000 allowed, 1000
            // are read. With nothing allowed, one byte is still asked for, so the read never has
            // length 0.
            if (allowed <= maxLength)
                length = allowed == 0 ? 1 : static_cast<size_t>(allowed);
            // Waiting happens while the lock is held, so every other body's read waits behind it
            // too. If the request has gone, there is no wait.
            if (auto request = m_request.lock())
                request->performThrottling();
        }
    }
    // Reading happens outside the lock, so a slow read does not block the other bodies.
    int64_t count = m_stream->read(buffer, length);
    // Errors (negative) and end of stream (0) count nothing.
    if (count > 0)
        WRHTTPRequest::incrementBandwidthUsedInLastSecond(static_cast<uint64_t>(count));
    return count;
}

bool WRInputStream::getBuffer(const uint8_t** buffer, size_t* length)
{
    return m_stream->getBuffer(buffer, length);
}

bool WRInputStream::hasBytesAvailable() const
{
    return m_stream->hasBytesAvailable();
}

void WRInputStream::open()
{
    m_stream->open();
}

void WRInputStream::close()
{
    m_stream->close();
}

ns::StreamStatus WRInputStream::streamStatus() const
{
    return m_stream->streamStatus();
}

std::optional<ns::Error> WRInputStream::streamError() const
{
    return m_stream->streamError();
}

std::weak_ptr<ns::StreamDelegate> WRInputStream::delegate() const
{
    return m_stream->delegate();
}

void WRInputStream::setDelegate(std::weak_ptr<ns::StreamDelegate> delegate)
{
    m_stream->setDelegate(std::move(delegate));
}

void WRInputStream::scheduleInRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                                      const std::string& mode)
{
    m_stream->scheduleInRunLoop(runLoop, mode);
}

void WRInputStream::removeFromRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                                      const std::string& mode)
{
    m_stream->removeFromRunLoop(runLoop, mode);
}

ns::Value WRInputStream::propertyForKey(std::string_view key) const
{
    return m_stream->propertyForKey(key);
}

bool WRInputStream::setProperty(const ns::Value& value, std::string_view key)
{
    return m_stream->setProperty(value, key);
}
