#include "analytics/Encode/TYANDeflated.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <zlib.h>

std::optional<ns::Data> TYANDeflated::deflatedData(const ns::Data& source)
{
    return deflatedData(source.span());
}

std::optional<ns::Data> TYANDeflated::deflatedData(std::span<const uint8_t> source)
{
    return deflatedDataPrefixedWith(std::nullopt, Z_DEFAULT_COMPRESSION, source);
}

std::optional<ns::Data>
TYANDeflated::deflatedDataPrefixedWith(const std::optional<ns::Data>& prefix, int level,
                                       const ns::Data& source)
{
    return deflatedDataPrefixedWith(prefix, level, source.span());
}

std::optional<ns::Data>
TYANDeflated::deflatedDataPrefixedWith(const std::optional<ns::Data>& prefix, int level,
                                       std::span<const uint8_t> source)
{
    // zlib's own bound, in full-width lengths: the room a source of any size may need. The room
    // is not cleared first (zlib writes what it uses), and only the bytes written are copied out.
    const size_t prefixLength = prefix ? prefix->length() : 0;
    uLongf compressedLength = compressBound(static_cast<uLong>(source.size()));
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<uint8_t[]>(prefixLength + compressedLength);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (compress2(buffer.get() + prefixLength, &compressedLength, source.data(),
                  static_cast<uLong>(source.size()), level) != Z_OK)
        return std::nullopt;
    if (prefixLength > 0)
        std::memcpy(buffer.get(), prefix->bytes(), prefixLength);
    return ns::Data(buffer.get(), prefixLength + compressedLength);
}
