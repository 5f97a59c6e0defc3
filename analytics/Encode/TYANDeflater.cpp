#include "analytics/Encode/TYANDeflater.h"

#include <limits>
#include <new>

#include <zlib.h>

#include "analytics/Encode/TYANDeflated.h"

struct TYANDeflater::Stream {
    Stream() = default;
    ~Stream()
    {
        if (ready)
            deflateEnd(&stream);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    z_stream stream{};
    bool ready = false;
};

TYANDeflater::TYANDeflater() = default;

TYANDeflater::~TYANDeflater() = default;

std::optional<ns::Data> TYANDeflater::deflatedData(std::span<const uint8_t> source)
{
    // zlib counts one call's input and output in 32 bits; a larger source (far beyond any log
    // entry) goes the ordinary way.
    uLong bound = compressBound(static_cast<uLong>(source.size()));
    if (source.size() > std::numeric_limits<uInt>::max() ||
        bound > std::numeric_limits<uInt>::max())
        return TYANDeflated::deflatedData(source);

    if (!m_stream) {
        auto made = std::make_unique<Stream>();
        if (deflateInit(&made->stream, Z_DEFAULT_COMPRESSION) != Z_OK)
            return std::nullopt;
        made->ready = true;
        m_stream = std::move(made);
    } else if (deflateReset(&m_stream->stream) != Z_OK) {
        m_stream.reset();
        return std::nullopt;
    }
    try {
        if (m_room.size() < bound)
            m_room.resize(bound);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }

    // All the input and all the room in one finishing call: the stream compress2 makes.
    z_stream& stream = m_stream->stream;
    stream.next_in = const_cast<Bytef*>(source.data());
    stream.avail_in = static_cast<uInt>(source.size());
    stream.next_out = m_room.data();
    stream.avail_out = static_cast<uInt>(bound);
    int result = deflate(&stream, Z_FINISH);
    // The stream must not keep pointing at bytes it does not own.
    stream.next_in = nullptr;
    stream.avail_in = 0;
    if (result != Z_STREAM_END) {
        m_stream.reset();
        return std::nullopt;
    }
    return ns::Data(m_room.data(), static_cast<size_t>(stream.total_out));
}
