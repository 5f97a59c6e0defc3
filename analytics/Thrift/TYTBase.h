#pragma once

// What every message of the log and envelope schemas does on Thrift's binary protocol: read
// itself from a protocol and write itself to one, as a bare struct (no message header).

class TYTBinaryProtocol;

class TYTBase {
public:
    virtual ~TYTBase() = default;
    /// Reads the struct's fields from the protocol. Short or malformed input raises the Thrift
    /// runtime's exception; the fields read before it stay set.
    virtual void read(TYTBinaryProtocol& protocol) = 0;
    /// Writes the fields that are set (and, for objects, not null), then the stop byte.
    virtual void write(TYTBinaryProtocol& protocol) const = 0;
};
