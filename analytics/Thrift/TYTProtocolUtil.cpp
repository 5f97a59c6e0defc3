#include "analytics/Thrift/TYTProtocolUtil.h"

#include <thrift/protocol/TProtocol.h>

#include "analytics/Thrift/TYTThriftRuntime.h"

void TYTProtocolUtil::skipType(int8_t type, TYTBinaryProtocol& protocol)
{
    apache::thrift::protocol::skip(protocol.impl().protocol,
                                   static_cast<apache::thrift::protocol::TType>(type));
}
