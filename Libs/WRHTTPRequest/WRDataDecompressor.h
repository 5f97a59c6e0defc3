#pragma once

// WRDataDecompressor inflates gzip (or zlib) response bodies with zlib: chunk by chunk as they
// arrive, all at once from a stored body, or from a downloaded file into its destination. A
// chunk that ends inside the stream is not an error (the next chunk continues it), but whole
// data or a whole file that ends before its stream does is. An object is used by one thread at a
// time; the class functions make their own objects and may run on any thread. Failures are
// returned (code 11 of the request library's domain), never raised.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"

struct z_stream_s;

class WRDataDecompressor {
public:
    /// A decompressor whose stream is set up; a set-up failure leaves it not ready.
    static std::unique_ptr<WRDataDecompressor> decompressor();

    WRDataDecompressor();
    /// Ends the stream when it is still ready.
    ~WRDataDecompressor();
    WRDataDecompressor(const WRDataDecompressor&) = delete;
    WRDataDecompressor& operator=(const WRDataDecompressor&) = delete;

    /// Sets the stream up (gzip or zlib header, told apart by itself); none on success or when
    /// already ready, else the coder's error.
    std::optional<ns::Error> setupStream();
    /// Ends the stream; none on success or when not ready, else the coder's error.
    std::optional<ns::Error> closeStream();
    bool streamReady() const { return m_streamReady; }
    /// Whether the stream's end has been read.
    bool streamEnded() const { return m_streamEnded; }
    /// The most bytes the whole stream may inflate to (no limit at first): output is counted as
    /// it is produced, and the call that would go past the limit fails (code 11, "Decompression
    /// of data stopped: ...") having held no more than one byte beyond it.
    void setMaxOutputLength(uint64_t length) { m_maxOutputLength = length; }
    uint64_t maxOutputLength() const { return m_maxOutputLength; }

    /// Inflates one chunk and answers the bytes this call produced. Empty input answers none
    /// and leaves `error` untouched; bytes that are no zlib or gzip stream answer none with the
    /// error stored when `error` is given.
    std::optional<ns::Data> uncompressBytes(const uint8_t* bytes, uint64_t length,
                                            std::optional<ns::Error>* error);

    /// The whole inflated body; none for empty data (no error), on a failure, and for data that
    /// ends before its stream does.
    static std::optional<ns::Data> uncompressData(const ns::Data& data,
                                                  std::optional<ns::Error>* error,
                                                  uint64_t maxOutputLength = kNoOutputLimit);
    /// Inflates the file at `sourcePath` into a new file at `destinationPath` (replaced), 256 KiB
    /// at a time. False on a failure (a source that ends before its stream does included), which
    /// may leave the destination partly written (or empty, for a missing source).
    static bool uncompressDataFromFile(const std::string& sourcePath,
                                       const std::string& destinationPath,
                                       std::optional<ns::Error>* error,
                                       uint64_t maxOutputLength = kNoOutputLimit);
    /// The library's error for a zlib result code: "Decompression of data failed with code %d".
    static ns::Error inflateErrorWithCode(int code);
    /// The error of output that goes past `maxOutputLength`.
    static ns::Error outputLimitError(uint64_t maxOutputLength);
    static constexpr uint64_t kNoOutputLimit = UINT64_MAX;

private:
    // Inflates one chunk; `expectedOutput` (0 when unknown) only sizes the buffer.
    std::optional<ns::Data> inflateChunk(const uint8_t* bytes, uint64_t length,
                                         std::optional<ns::Error>* error, uint64_t expectedOutput);

    std::unique_ptr<z_stream_s> m_stream;
    bool m_streamReady = false;
    bool m_streamEnded = false;
    uint64_t m_maxOutputLength = kNoOutputLimit;
};
