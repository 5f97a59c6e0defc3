#pragma once

// Internal to analytics/Thrift, included only by its .cpp files: the libthrift classes behind
// TYTMemoryBuffer and TYTBinaryProtocol. No header that other folders include may reach it.

#include <memory>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "analytics/Thrift/TYTBinaryProtocol.h"
#include "analytics/Thrift/TYTMemoryBuffer.h"

namespace tyt::runtime {
using Buffer = apache::thrift::transport::TMemoryBuffer;
using Protocol = apache::thrift::protocol::TBinaryProtocolT<Buffer>;
} // namespace tyt::runtime

struct TYTMemoryBuffer::Impl {
    std::shared_ptr<tyt::runtime::Buffer> buffer;
};

struct TYTBinaryProtocol::Impl {
    explicit Impl(std::shared_ptr<tyt::runtime::Buffer> buffer)
        : buffer(buffer), protocol(std::move(buffer))
    {}
    std::shared_ptr<tyt::runtime::Buffer> buffer;
    tyt::runtime::Protocol protocol;
};
