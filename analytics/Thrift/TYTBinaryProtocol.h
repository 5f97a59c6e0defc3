#pragma once

// Thrift's binary protocol over a memory buffer: what messages are written to and read from.
//
//     auto buffer = std::make_shared<TYTMemoryBuffer>();
//     TYTBinaryProtocol protocol(buffer);
//     response.write(protocol);
//     ns::Data bytes = buffer->getBuffer();

#include <memory>

class TYTMemoryBuffer;

class TYTBinaryProtocol {
public:
    explicit TYTBinaryProtocol(std::shared_ptr<TYTMemoryBuffer> transport);
    ~TYTBinaryProtocol();
    TYTBinaryProtocol(const TYTBinaryProtocol&) = delete;
    TYTBinaryProtocol& operator=(const TYTBinaryProtocol&) = delete;

    const std::shared_ptr<TYTMemoryBuffer>& transport() const { return m_transport; }

    /// The runtime's protocol; complete only inside analytics/Thrift (TYTThriftRuntime.h).
    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::shared_ptr<TYTMemoryBuffer> m_transport;
    std::unique_ptr<Impl> m_impl;
};
