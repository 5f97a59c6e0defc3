#pragma once

// A zlib compressor kept from one use to the next: the same zlib stream as
// TYANDeflated::deflatedData (zlib's default level) for the same source, without setting up and
// tearing down zlib's window and tables each time. Those are some hundreds of kilobytes that are
// paid for again page by page whenever they come fresh from the system, which for a source of a
// few hundred kilobytes costs a good part of the compression itself. The output room is kept
// as well. Meant for a caller that compresses again and again (the log entry builder); one
// thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "foundation/Data.h"

class TYANDeflater {
public:
    TYANDeflater();
    ~TYANDeflater();
    TYANDeflater(const TYANDeflater&) = delete;
    TYANDeflater& operator=(const TYANDeflater&) = delete;

    /// The zlib stream of `source` at zlib's default level; none when zlib fails.
    std::optional<ns::Data> deflatedData(std::span<const uint8_t> source);

private:
    struct Stream;
    // Made on first use; none after zlib failed to set up or to reset.
    std::unique_ptr<Stream> m_stream;
    std::vector<uint8_t> m_room;
};
