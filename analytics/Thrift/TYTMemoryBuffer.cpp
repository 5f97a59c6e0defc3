#include "analytics/Thrift/TYTMemoryBuffer.h"

#include <cstdint>
#include <limits>
#include <string>

#include "analytics/Thrift/TYTThriftRuntime.h"
#include "foundation/Data.h"
#include "foundation/Exception.h"
#include "foundation/Format.h"

TYTMemoryBuffer::TYTMemoryBuffer() : m_impl(std::make_unique<Impl>())
{
    m_impl->buffer = std::make_shared<tyt::runtime::Buffer>();
}

TYTMemoryBuffer::TYTMemoryBuffer(const ns::Data& data) : m_impl(std::make_unique<Impl>())
{
    // The runtime counts in 32 bits; a longer input would silently lose its tail.
    if (data.length() > std::numeric_limits<uint32_t>::max())
        throw ns::Exception(
            "NSInvalidArgumentException",
            ns::format("TYTMemoryBuffer: %zu bytes are more than a buffer holds", data.length()));
    // Empty data may have no storage at all, and the runtime copies from its pointer whatever
    // the length.
    if (data.empty()) {
        m_impl->buffer = std::make_shared<tyt::runtime::Buffer>();
        return;
    }
    m_impl->buffer = std::make_shared<tyt::runtime::Buffer>(const_cast<uint8_t*>(data.bytes()),
                                                            static_cast<uint32_t>(data.length()),
                                                            tyt::runtime::Buffer::COPY);
}

TYTMemoryBuffer::~TYTMemoryBuffer() = default;

ns::Data TYTMemoryBuffer::getBuffer() const
{
    std::span<const uint8_t> held = bytes();
    return ns::Data(held.data(), held.size());
}

std::span<const uint8_t> TYTMemoryBuffer::bytes() const
{
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    m_impl->buffer->getBuffer(&bytes, &length);
    return {bytes, length};
}

void TYTMemoryBuffer::resetBuffer()
{
    m_impl->buffer->resetBuffer();
}
