#pragma once

// Skips one value of any Thrift type on a protocol: how readers pass over fields they do not
// know or that arrive with another type.

#include <cstdint>

class TYTBinaryProtocol;

class TYTProtocolUtil {
public:
    /// Consumes one value of Thrift type code `type` (nested structs, maps and lists whole).
    /// An unknown type code or short input raises the Thrift runtime's exception.
    static void skipType(int8_t type, TYTBinaryProtocol& protocol);
};
