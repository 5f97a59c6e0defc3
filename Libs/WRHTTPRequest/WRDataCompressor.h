#pragma once

// WRDataCompressor turns a request body into a gzip stream with zlib: chunk by chunk, all at
// once, or from one file into another. WRHTTPRequest uses it for bodies it is told to compress.
// An object is used by one thread at a time; the class functions make their own objects and may
// run on any thread. Failures are returned (code 11 of the request library's domain), never
// raised.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"

struct z_stream_s;

class WRDataCompressor {
public:
    /// A compressor whose stream is set up; a set-up failure leaves it not ready.
    static std::unique_ptr<WRDataCompressor> compressor();

    WRDataCompressor();
    /// Ends the stream when it is still ready.
    ~WRDataCompressor();
    WRDataCompressor(const WRDataCompressor&) = delete;
    WRDataCompressor& operator=(const WRDataCompressor&) = delete;

    /// Sets the stream up (gzip wrapper, zlib's default level); none on success or when already
    /// ready, else the coder's error.
    std::optional<ns::Error> setupStream();
    /// Ends the stream; none on success or when not ready, else the coder's error.
    std::optional<ns::Error> closeStream();
    bool streamReady() const { return m_streamReady; }

    /// Compresses one chunk and answers the bytes this call produced; `shouldFinish` on the last
    /// chunk only ends the gzip member. Empty input answers none and leaves `error` untouched; a
    /// failure answers none with the error stored when `error` is given.
    std::optional<ns::Data> compressBytes(const uint8_t* bytes, uint64_t length,
                                          std::optional<ns::Error>* error, bool shouldFinish);

    /// The whole gzip member of `data`; none for empty data (no error) or on a failure.
    static std::optional<ns::Data> compressData(const ns::Data& data,
                                                std::optional<ns::Error>* error);
    /// Compresses the file at `sourcePath` into a new file at `destinationPath` (replaced),
    /// 256 KiB at a time; an empty source gives an empty gzip member. False on a failure, which
    /// may leave the destination partly written (or empty, for a missing source).
    static bool compressDataFromFile(const std::string& sourcePath,
                                     const std::string& destinationPath,
                                     std::optional<ns::Error>* error);
    /// The library's error for a zlib result code: "Compression of data failed with code %d".
    static ns::Error deflateErrorWithCode(int code);

private:
    // Deflates `length` bytes (none when finishing an empty stream) into new output.
    std::optional<ns::Data> deflateChunk(const uint8_t* bytes, uint64_t length,
                                         std::optional<ns::Error>* error, bool shouldFinish);

    std::unique_ptr<z_stream_s> m_stream;
    bool m_streamReady = false;
};
