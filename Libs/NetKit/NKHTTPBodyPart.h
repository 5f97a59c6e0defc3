#pragma once

// NKHTTPBodyPart produces the bytes of one part of a multipart form body, phase by phase: its
// opening boundary, its header lines, its body (read from an input stream, so that a file is
// never loaded whole) and, for the last part, the closing boundary. NKMultipartBodyStream reads
// its parts one after the other. Used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Libs/NetKit/NKStringEncoding.h"
#include "foundation/Data.h"
#include "foundation/HTTPHeaderFields.h"
#include "foundation/Object.h"

namespace ns {
class InputStream;
}

/// The boundary between the parts of every multipart form body.
inline constexpr const char* kNKMultipartFormBoundary = "Boundary+0xAbCdEfGbOuNdArY";

/// What a part is producing (the platform's values).
enum class NKHTTPBodyPartReadPhase : int32_t {
    EncapsulationBoundary = 1,
    Header = 2,
    Body = 3,
    FinalBoundary = 4,
};

class NKHTTPBodyPart : public ns::Object {
public:
    /// A part at its opening boundary.
    NKHTTPBodyPart();
    /// Closes the body stream.
    ~NKHTTPBodyPart() override;
    NKHTTPBodyPart(const NKHTTPBodyPart&) = delete;
    NKHTTPBodyPart& operator=(const NKHTTPBodyPart&) = delete;

    NKStringEncoding stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(NKStringEncoding encoding) { m_stringEncoding = encoding; }
    /// Written in their order.
    const ns::HTTPHeaderFields& headers() const { return m_headers; }
    void setHeaders(ns::HTTPHeaderFields headers) { m_headers = std::move(headers); }
    uint64_t bodyContentLength() const { return m_bodyContentLength; }
    void setBodyContentLength(uint64_t length) { m_bodyContentLength = length; }
    const std::shared_ptr<ns::InputStream>& inputStream() const { return m_inputStream; }
    void setInputStream(std::shared_ptr<ns::InputStream> stream);

    /// This is the first part: its opening boundary has no line break before it.
    bool hasInitialBoundary() const { return m_hasInitialBoundary; }
    void setHasInitialBoundary(bool initial) { m_hasInitialBoundary = initial; }
    /// This is the last part: the closing boundary follows its body.
    bool hasFinalBoundary() const { return m_hasFinalBoundary; }
    void setHasFinalBoundary(bool final) { m_hasFinalBoundary = final; }

    NKHTTPBodyPartReadPhase phase() const { return m_phase; }

    /// One "Name: value" line with CRLF for each header, then an empty line.
    std::string stringForHeaders() const;
    /// Bytes of the whole part: opening boundary, headers, body and closing boundary.
    uint64_t contentLength() const;
    /// Whether the part has more to give: its body stream has not ended, closed or failed, or
    /// its closing boundary is not out yet.
    bool hasBytesAvailable() const;

    /// Copies up to `maxLength` bytes of the part, phase after phase; -1 when the body stream
    /// failed (its streamError() says why).
    int64_t read(uint8_t* buffer, size_t maxLength);
    /// Copies the bytes of `data` from the phase's read offset on, at most `maxLength`, and
    /// moves to the next phase at its end.
    size_t readData(const ns::Data& data, uint8_t* buffer, size_t maxLength);
    /// Moves to the next phase: the body stream opens as the body begins and closes after it.
    bool transitionToNextPhase();

    std::string className() const override { return "NKHTTPBodyPart"; }

private:
    ns::Data encoded(const std::string& text) const;

    NKHTTPBodyPartReadPhase m_phase = NKHTTPBodyPartReadPhase::EncapsulationBoundary;
    uint64_t m_phaseReadOffset = 0;
    bool m_hasInitialBoundary = false;
    bool m_hasFinalBoundary = false;
    NKStringEncoding m_stringEncoding = NKStringEncoding::UTF8;
    ns::HTTPHeaderFields m_headers;
    uint64_t m_bodyContentLength = 0;
    std::shared_ptr<ns::InputStream> m_inputStream;
};
