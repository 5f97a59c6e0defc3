#pragma once

// An in-memory transport for Thrift's binary protocol: empty for writing a message, or holding
// a copy of received bytes for reading one. Used through TYTBinaryProtocol.

#include <memory>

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

    /// The runtime's buffer; complete only inside analytics/Thrift (TYTThriftRuntime.h).
    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};
