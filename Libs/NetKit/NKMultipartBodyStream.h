#pragma once

// NKMultipartBodyStream is the input stream of a multipart form body: the URL loading reads it
// in pieces, and it hands out the bytes of its parts (NKHTTPBodyPart) one after the other, so
// that the body is never held whole in memory. A packet size caps what one read returns and a
// delay pauses the reading thread after each chunk, to throttle an upload. It has no buffer of
// its own and needs no run loop.
//
// Threads: built on the caller's thread, then read by the network thread alone.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Libs/NetKit/NKStringEncoding.h"
#include "foundation/InputStream.h"

class NKHTTPBodyPart;

class NKMultipartBodyStream : public ns::InputStream {
public:
    explicit NKMultipartBodyStream(NKStringEncoding encoding);

    NKStringEncoding stringEncoding() const { return m_stringEncoding; }
    const std::vector<std::shared_ptr<NKHTTPBodyPart>>& HTTPBodyParts() const
    {
        return m_HTTPBodyParts;
    }
    void appendHTTPBodyPart(std::shared_ptr<NKHTTPBodyPart> bodyPart);
    /// Marks the first part as the first and the last as the last (one part may be both).
    void setInitialAndFinalBoundaries();

    /// The most bytes one read returns (no limit at first).
    uint64_t numberOfBytesInPacket() const { return m_numberOfBytesInPacket; }
    void setNumberOfBytesInPacket(uint64_t bytes) { m_numberOfBytesInPacket = bytes; }
    /// Seconds the reading thread pauses after each chunk read from a part (0 at first).
    double delay() const { return m_delay; }
    void setDelay(double seconds) { m_delay = seconds; }

    /// The bytes of the whole body.
    uint64_t contentLength() const;
    bool isEmpty() const { return m_HTTPBodyParts.empty(); }

    /// Starts the walk over the parts (once).
    void open() override;
    void close() override;
    /// Up to the smaller of `maxLength` and the packet size; 0 once the body is complete (or
    /// the stream closed), -1 before it is opened or when a part's body stream failed
    /// (streamError() then says why).
    int64_t read(uint8_t* buffer, size_t maxLength) override;
    /// Open: bytes may come.
    bool hasBytesAvailable() const override;
    bool getBuffer(const uint8_t** buffer, size_t* length) override;
    ns::Value propertyForKey(std::string_view key) const override;
    bool setProperty(const ns::Value& value, std::string_view key) override;
    void scheduleInRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                           const std::string& mode) override;
    void removeFromRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                           const std::string& mode) override;

    std::string className() const override { return "NKMultipartBodyStream"; }

private:
    NKStringEncoding m_stringEncoding;
    std::vector<std::shared_ptr<NKHTTPBodyPart>> m_HTTPBodyParts;
    // The walk: the index of the next part to take, and the part being read.
    size_t m_nextPartIndex = 0;
    std::shared_ptr<NKHTTPBodyPart> m_currentHTTPBodyPart;
    uint64_t m_numberOfBytesInPacket = std::numeric_limits<int64_t>::max();
    double m_delay = 0;
};
