#include "analytics/Thrift/TYTProtocolUtil.h"

#include <string>

#include <thrift/protocol/TProtocol.h>
#include <thrift/protocol/TProtocolException.h>

#include "analytics/Thrift/TYTThriftRuntime.h"

namespace {

using apache::thrift::protocol::TProtocolException;

// The walk of the runtime's own skip, over the protocol's byte and integer readers. The
// runtime's skip reads each type code into its type enumeration, and a code outside the
// enumeration's range, which any received byte may hold, is undefined behaviour there; here a
// code is a byte until it is known. Nesting deeper than the runtime's recursion limit raises as
// the runtime does.
void skipValue(tyt::runtime::Protocol& in, int8_t type)
{
    apache::thrift::protocol::TInputRecursionTracker tracker(in);
    auto readCount = [&in] {
        int32_t count = 0;
        in.readI32(count);
        if (count < 0)
            throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
        return count;
    };
    switch (type) {
    case apache::thrift::protocol::T_BOOL: {
        bool value = false;
        in.readBool(value);
        return;
    }
    case apache::thrift::protocol::T_BYTE: {
        int8_t value = 0;
        in.readByte(value);
        return;
    }
    case apache::thrift::protocol::T_I16: {
        int16_t value = 0;
        in.readI16(value);
        return;
    }
    case apache::thrift::protocol::T_I32: {
        int32_t value = 0;
        in.readI32(value);
        return;
    }
    case apache::thrift::protocol::T_I64: {
        int64_t value = 0;
        in.readI64(value);
        return;
    }
    case apache::thrift::protocol::T_DOUBLE: {
        double value = 0;
        in.readDouble(value);
        return;
    }
    case apache::thrift::protocol::T_STRING: {
        std::string value;
        in.readBinary(value);
        return;
    }
    case apache::thrift::protocol::T_STRUCT:
        for (;;) {
            int8_t fieldType = 0;
            in.readByte(fieldType);
            if (fieldType == apache::thrift::protocol::T_STOP)
                return;
            int16_t fieldId = 0;
            in.readI16(fieldId);
            skipValue(in, fieldType);
        }
    case apache::thrift::protocol::T_MAP: {
        int8_t keyType = 0;
        int8_t valueType = 0;
        in.readByte(keyType);
        in.readByte(valueType);
        for (int32_t i = 0, count = readCount(); i < count; ++i) {
            skipValue(in, keyType);
            skipValue(in, valueType);
        }
        return;
    }
    case apache::thrift::protocol::T_SET:
    case apache::thrift::protocol::T_LIST: {
        int8_t elementType = 0;
        in.readByte(elementType);
        for (int32_t i = 0, count = readCount(); i < count; ++i)
            skipValue(in, elementType);
        return;
    }
    default: throw TProtocolException(TProtocolException::INVALID_DATA, "invalid TType");
    }
}

} // namespace

void TYTProtocolUtil::skipType(int8_t type, TYTBinaryProtocol& protocol)
{
    skipValue(protocol.impl().protocol, type);
}
