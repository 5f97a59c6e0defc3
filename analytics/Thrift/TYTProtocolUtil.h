#pragma once

// Skips one value of any Thrift type on a protocol: how readers pass over fields they do not
// know or that arrive with another type.

#include <cstdint>

class TYTBinaryProtocol;

class TYTProtocolUtil {
public:
    /// Consumes one value of Thrift type code `type` (nested structs, maps, sets and lists
    /// whole). An unknown type code, a negative count, nesting past the runtime's recursion limit
    /// or short input raises the runtime's exception.
    static void skipType(int8_t type, TYTBinaryProtocol& protocol);
};
