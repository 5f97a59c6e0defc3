#pragma once

// ns::OutputStream writes bytes: into memory (read back through the
// kStreamDataWrittenToMemoryStreamKey property) or into a file, replaced or appended to.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Stream.h"

namespace ns {

class OutputStream : public Stream {
public:
    /// A stream that keeps what is written in memory.
    static std::shared_ptr<OutputStream> outputStreamToMemory();
    /// A stream into the file at `path`, made when opened; its contents are replaced unless
    /// `append` is true.
    static std::shared_ptr<OutputStream> outputStreamToFileAtPath(std::string path, bool append);

    /// Writes up to `length` bytes: the count written, -1 on a failure or when not open.
    virtual int64_t write(const uint8_t* buffer, size_t length);
    /// Whether a write may take bytes now: the stream is open.
    virtual bool hasSpaceAvailable() const;

    std::string className() const override { return "NSOutputStream"; }
};

} // namespace ns
