#pragma once

// zlib compression into a data value: the log entry and the online-configuration request bodies
// go out as zlib streams (RFC 1950: header, deflate data, Adler-32 check), optionally behind a
// prefix copied in front unchanged. Stateless; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/Data.h"

class TYANDeflated {
public:
    TYANDeflated() = delete;

    /// The zlib stream of `source` at zlib's default level; none when zlib fails.
    static std::optional<ns::Data> deflatedData(const ns::Data& source);
    static std::optional<ns::Data> deflatedData(std::span<const uint8_t> source);
    /// `prefix` (when given) followed by the zlib stream of `source` at `level` (-1 for zlib's
    /// default, 0 to 9); none when the level is not one of those, memory runs out or zlib fails.
    static std::optional<ns::Data> deflatedDataPrefixedWith(const std::optional<ns::Data>& prefix,
                                                            int level, const ns::Data& source);
    static std::optional<ns::Data> deflatedDataPrefixedWith(const std::optional<ns::Data>& prefix,
                                                            int level,
                                                            std::span<const uint8_t> source);
};
