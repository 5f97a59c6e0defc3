#include "Libs/NetKit/NKHTTPBodyPart.h"

#include <algorithm>
#include <cstring>

#include "foundation/InputStream.h"
#include "foundation/Log.h"

namespace {

constexpr const char* kCRLF = "\r\n";

std::string initialBoundary()
{
    return std::string("--") + kNKMultipartFormBoundary + kCRLF;
}

std::string encapsulationBoundary()
{
    return std::string(kCRLF) + "--" + kNKMultipartFormBoundary + kCRLF;
}

std::string finalBoundary()
{
    return std::string(kCRLF) + "--" + kNKMultipartFormBoundary + "--" + kCRLF;
}

} // namespace

NKHTTPBodyPart::NKHTTPBodyPart() : m_inputStream(ns::InputStream::inputStreamWithData(ns::Data()))
{}

NKHTTPBodyPart::~NKHTTPBodyPart()
{
    if (m_inputStream)
        m_inputStream->close();
}

void NKHTTPBodyPart::setInputStream(std::shared_ptr<ns::InputStream> stream)
{
    m_inputStream = stream ? std::move(stream) : ns::InputStream::inputStreamWithData(ns::Data());
}

ns::Data NKHTTPBodyPart::encoded(const std::string& text) const
{
    if (auto bytes = nk::encodeText(text, m_stringEncoding))
        return std::move(*bytes);
    // Text the encoding cannot write goes out in UTF-8 rather than leave the body without it.
    ns::log("NetKit: \"%@\" cannot be written in string encoding %lu; sent as UTF-8", text,
            static_cast<unsigned long>(m_stringEncoding));
    return ns::Data::fromString(text);
}

std::string NKHTTPBodyPart::stringForHeaders() const
{
    std::string headers;
    for (const auto& [name, value] : m_headers)
        headers += name + ": " + value + kCRLF;
    return headers + kCRLF;
}

uint64_t NKHTTPBodyPart::contentLength() const
{
    uint64_t length =
        encoded(m_hasInitialBoundary ? initialBoundary() : encapsulationBoundary()).length();
    length += encoded(stringForHeaders()).length();
    length += m_bodyContentLength;
    if (m_hasFinalBoundary)
        length += encoded(finalBoundary()).length();
    return length;
}

bool NKHTTPBodyPart::hasBytesAvailable() const
{
    // The closing boundary may not have fitted into the last read; the part is done only once
    // it is out (its phase then starts over with the body stream closed).
    if (m_phase == NKHTTPBodyPartReadPhase::FinalBoundary)
        return true;
    switch (m_inputStream->streamStatus()) {
    case ns::StreamStatus::AtEnd:
    case ns::StreamStatus::Closed:
    case ns::StreamStatus::Error: return false;
    default: return true;
    }
}

int64_t NKHTTPBodyPart::read(uint8_t* buffer, size_t maxLength)
{
    size_t total = 0;
    if (m_phase == NKHTTPBodyPartReadPhase::EncapsulationBoundary)
        total +=
            readData(encoded(m_hasInitialBoundary ? initialBoundary() : encapsulationBoundary()),
                     buffer + total, maxLength - total);
    if (m_phase == NKHTTPBodyPartReadPhase::Header)
        total += readData(encoded(stringForHeaders()), buffer + total, maxLength - total);
    if (m_phase == NKHTTPBodyPartReadPhase::Body) {
        // A read of no bytes would tell a file stream it is at its end: only read with room.
        if (total < maxLength && m_inputStream->hasBytesAvailable()) {
            int64_t count = m_inputStream->read(buffer + total, maxLength - total);
            if (count < 0)
                return -1;
            total += static_cast<size_t>(count);
        }
        // A body stream that failed (on opening or reading) must fail the whole body, not
        // leave it short.
        if (m_inputStream->streamStatus() == ns::StreamStatus::Error)
            return -1;
        if (!m_inputStream->hasBytesAvailable())
            transitionToNextPhase();
    }
    if (m_phase == NKHTTPBodyPartReadPhase::FinalBoundary)
        total += readData(m_hasFinalBoundary ? encoded(finalBoundary()) : ns::Data(),
                          buffer + total, maxLength - total);
    return static_cast<int64_t>(total);
}

size_t NKHTTPBodyPart::readData(const ns::Data& data, uint8_t* buffer, size_t maxLength)
{
    size_t offset = std::min<uint64_t>(m_phaseReadOffset, data.length());
    size_t count = std::min(data.length() - offset, maxLength);
    if (count > 0)
        std::memcpy(buffer, data.bytes() + offset, count);
    m_phaseReadOffset += count;
    if (m_phaseReadOffset >= data.length())
        transitionToNextPhase();
    return count;
}

bool NKHTTPBodyPart::transitionToNextPhase()
{
    // Done on the reading thread itself: the streams read synchronously and need no run loop.
    switch (m_phase) {
    case NKHTTPBodyPartReadPhase::EncapsulationBoundary:
        m_phase = NKHTTPBodyPartReadPhase::Header;
        break;
    case NKHTTPBodyPartReadPhase::Header:
        m_phase = NKHTTPBodyPartReadPhase::Body;
        m_inputStream->open();
        break;
    case NKHTTPBodyPartReadPhase::Body:
        m_phase = NKHTTPBodyPartReadPhase::FinalBoundary;
        m_inputStream->close();
        break;
    case NKHTTPBodyPartReadPhase::FinalBoundary:
        m_phase = NKHTTPBodyPartReadPhase::EncapsulationBoundary;
        break;
    }
    m_phaseReadOffset = 0;
    return true;
}
