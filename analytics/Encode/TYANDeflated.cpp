#include "analytics/Encode/TYANDeflated.h"

#include <cstring>
#include <new>
#include <vector>

#include <zlib.h>

std::optional<ns::Data> TYANDeflated::deflatedData(const ns::Data& source)
{
    return deflatedDataPrefixedWith(std::nullopt, Z_DEFAULT_COMPRESSION, source);
}

std::optional<ns::Data>
TYANDeflated::deflatedDataPrefixedWith(const std::optional<ns::Data>& prefix, int level,
                                       const ns::Data& source)
{
    // zlib's own bound, in full-width lengths: the room a source of any size may need.
    const size_t prefixLength = prefix ? prefix->length() : 0;
    uLongf compressedLength = compressBound(static_cast<uLong>(source.length()));
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(prefixLength + compressedLength);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (compress2(buffer.data() + prefixLength, &compressedLength, source.bytes(),
                  static_cast<uLong>(source.length()), level) != Z_OK)
        return std::nullopt;
    if (prefixLength > 0)
        std::memcpy(buffer.data(), prefix->bytes(), prefixLength);
    buffer.resize(prefixLength + compressedLength);
    return ns::Data(std::move(buffer));
}
