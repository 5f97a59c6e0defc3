#pragma once

// An in-memory transport for Thrift's binary protocol: empty for writing a message, or holding
// a copy of received bytes for reading one. Used through TYTBinaryProtocol.

#include <cstdint>
#include <memory>
#include <span>

namespace ns {
class Data;
}

class TYTMemoryBuffer {
public:
    /// An empty buffer to write into.
    TYTMemoryBuffer();
    /// A buffer that reads a copy of `data`.
    explicit TYTMemoryBuffer(const ns::Data& data);
    ~TYTMemoryBuffer();
    TYTMemoryBuffer(const TYTMemoryBuffer&) = delete;
    TYTMemoryBuffer& operator=(const TYTMemoryBuffer&) = delete;

    /// The bytes written so far (those not yet read, for a reading buffer).
    ns::Data getBuffer() const;
    /// The same bytes in place, valid until the buffer is next written to or emptied.
    std::span<const uint8_t> bytes() const;
    /// Empties the buffer for writing anew; the room it has made so far is kept.
    void resetBuffer();

    /// The runtime's buffer; complete only inside analytics/Thrift (TYTThriftRuntime.h).
    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};
