#pragma once

// ns::InputStream reads bytes in pieces: from data in memory or from a file, or from whatever a
// subclass produces (a multipart body). URL loading reads a request's body stream with it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Data.h"
#include "foundation/Stream.h"

namespace ns {

class URL;

class InputStream : public Stream {
public:
    /// A stream over a copy of `data`.
    static std::shared_ptr<InputStream> inputStreamWithData(Data data);
    /// A stream over the file at `path`; a file that cannot be read fails when opened.
    static std::shared_ptr<InputStream> inputStreamWithFileAtPath(std::string path);
    /// A stream over a "file" URL's file; none for other URLs.
    static std::shared_ptr<InputStream> inputStreamWithURL(const URL& url);

    /// Reads at most `maxLength` bytes into `buffer`: the count read, 0 at the end, -1 on a
    /// failure (streamError() says which) or when the stream is not open.
    virtual int64_t read(uint8_t* buffer, size_t maxLength);
    /// Offers the stream's own buffer without copying; false when it has none.
    virtual bool getBuffer(const uint8_t** buffer, size_t* length);
    /// Whether a read may give bytes: the stream is open and not at its end.
    virtual bool hasBytesAvailable() const;

    std::string className() const override { return "NSInputStream"; }
};

} // namespace ns
