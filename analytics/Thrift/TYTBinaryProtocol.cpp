/*
 * Sets up the runtime's binary protocol over the memory buffer's own storage.
 */
#include "analytics/Thrift/TYTBinaryProtocol.h"

#include "analytics/Thrift/TYTThriftRuntime.h"

// Uses m_transport, declared before m_impl, because the parameter has already been moved from.
TYTBinaryProtocol::TYTBinaryProtocol(std::shared_ptr<TYTMemoryBuffer> transport)
    : m_transport(std::move(transport)), m_impl(std::make_unique<Impl>(m_transport->impl().buffer))
{}

TYTBinaryProtocol::~TYTBinaryProtocol() = default;
