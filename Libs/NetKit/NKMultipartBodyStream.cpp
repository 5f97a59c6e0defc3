/*
 * Streams a multipart body by reading its parts one after another. open() sets the first and last
 * parts' boundary flags and rewinds the walk over the parts. Each read() then pulls from the
 * current part until that part has no bytes left and takes the next part by index. It stops at the
 * read limit or after the last part. A failed read in any part fails the whole stream with that
 * part's stream error, or with an EIO error when the part's stream gives none.
 */
#include "Libs/NetKit/NKMultipartBodyStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "Libs/NetKit/NKHTTPBodyPart.h"
#include "foundation/Error.h"

NKMultipartBodyStream::NKMultipartBodyStream(NKStringEncoding encoding) : m_stringEncoding(encoding)
{}

void NKMultipartBodyStream::appendHTTPBodyPart(std::shared_ptr<NKHTTPBodyPart> bodyPart)
{
    m_HTTPBodyParts.push_back(std::move(bodyPart));
}

// Every part's flags are cleared first, so a part that was first or last before more parts were
// appended loses that flag; a single part ends up with both.
void NKMultipartBodyStream::setInitialAndFinalBoundaries()
{
    for (const auto& part : m_HTTPBodyParts) {
        part->setHasInitialBoundary(false);
        part->setHasFinalBoundary(false);
    }
    if (m_HTTPBodyParts.empty())
        return;
    m_HTTPBodyParts.front()->setHasInitialBoundary(true);
    m_HTTPBodyParts.back()->setHasFinalBoundary(true);
}

uint64_t NKMultipartBodyStream::contentLength() const
{
    uint64_t length = 0;
    for (const auto& part : m_HTTPBodyParts)
        length += part->contentLength();
    return length;
}

// Any status other than Open, including Closed, sets the boundaries again and restarts the walk at
// the first part; a second open() while open leaves the walk where it is.
void NKMultipartBodyStream::open()
{
    if (streamStatus() == ns::StreamStatus::Open)
        return;
    setStatus(ns::StreamStatus::Open);
    setInitialAndFinalBoundaries();
    m_nextPartIndex = 0;
    m_currentHTTPBodyPart.reset();
}

void NKMultipartBodyStream::close()
{
    setStatus(ns::StreamStatus::Closed);
}

int64_t NKMultipartBodyStream::read(uint8_t* buffer, size_t maxLength)
{
    auto status = streamStatus();
    if (status == ns::StreamStatus::Closed)
        return 0;
    if (status != ns::StreamStatus::Open)
        return -1;
    // Example: maxLength 4096 with a packet size of 1024 gives a limit of 1024; with the default
    // packet size of the int64 maximum, only maxLength limits.
    size_t limit = static_cast<size_t>(std::min<uint64_t>(maxLength, m_numberOfBytesInPacket));
    size_t total = 0;
    while (total < limit) {
        // With no current part, or one that is used up, the next part is taken; once the index
        // reaches the count, the bytes gathered so far are returned, which is 0 after the last
        // part.
        if (!m_currentHTTPBodyPart || !m_currentHTTPBodyPart->hasBytesAvailable()) {
            if (m_nextPartIndex == m_HTTPBodyParts.size())
                break;
            m_currentHTTPBodyPart = m_HTTPBodyParts[m_nextPartIndex++];
            continue;
        }
        int64_t count = m_currentHTTPBodyPart->read(buffer + total, limit - total);
        if (count < 0) {
            // The upload must fail rather than send a body shorter than its Content-Length.
            const auto& stream = m_currentHTTPBodyPart->inputStream();
            fail(stream->streamError().value_or(ns::Error::withDescription(
                ns::kPOSIXErrorDomain, EIO, "A part of the multipart body could not be read")));
            return -1;
        }
        total += static_cast<size_t>(count);
        // The pause follows every chunk, so one read that spans several parts or short chunks can
        // sleep several times.
        if (m_delay > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(m_delay));
    }
    return static_cast<int64_t>(total);
}

bool NKMultipartBodyStream::hasBytesAvailable() const
{
    return streamStatus() == ns::StreamStatus::Open;
}

bool NKMultipartBodyStream::getBuffer(const uint8_t**, size_t*)
{
    return false;
}

ns::Value NKMultipartBodyStream::propertyForKey(std::string_view) const
{
    return ns::Value();
}

bool NKMultipartBodyStream::setProperty(const ns::Value&, std::string_view)
{
    return false;
}

void NKMultipartBodyStream::scheduleInRunLoop(const std::shared_ptr<ns::RunLoop>&,
                                              const std::string&)
{}

void NKMultipartBodyStream::removeFromRunLoop(const std::shared_ptr<ns::RunLoop>&,
                                              const std::string&)
{}
