#include "Libs/WRHTTPRequest/WRDataCompressor.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <zlib.h>

#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/InputStream.h"
#include "foundation/OutputStream.h"

namespace {

// Files are read and compressed in pieces of this size, so a body of any size costs one buffer.
constexpr size_t kFileChunkSize = 262144;
// The version the stream's record layout is checked against: zlib compares only its first digit.
constexpr const char* kZlibVersion = "1.2.5";
// Room added when a one-byte input fills its output buffer (half its length is nothing).
constexpr uint64_t kSingleByteGrowth = 64;

ns::Error fileError(std::string description, std::optional<ns::Error> underlying = std::nullopt)
{
    ns::Dictionary userInfo{{ns::kLocalizedDescriptionKey, std::move(description)}};
    if (underlying)
        userInfo.set(ns::kUnderlyingErrorKey, ns::Value(std::make_shared<ns::Error>(*underlying)));
    return ns::Error(WRHTTPRequestErrorDomain, WRCompressionError, std::move(userInfo));
}

// The buffer's next size: `growth` more, but no further than its reserved room while it has some.
uint64_t grownSize(const std::vector<uint8_t>& buffer, uint64_t growth)
{
    uint64_t next = buffer.size() + growth;
    if (buffer.size() < buffer.capacity() && next > buffer.capacity())
        return buffer.capacity();
    return next;
}

void store(std::optional<ns::Error>* error, ns::Error value)
{
    if (error)
        *error = std::move(value);
}

// Writes all of `data`; false when the stream takes no more.
bool writeAll(ns::OutputStream& stream, const ns::Data& data)
{
    size_t written = 0;
    while (written < data.length()) {
        int64_t count = stream.write(data.bytes() + written, data.length() - written);
        if (count <= 0)
            return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

} // namespace

std::unique_ptr<WRDataCompressor> WRDataCompressor::compressor()
{
    auto made = std::make_unique<WRDataCompressor>();
    made->setupStream();
    return made;
}

WRDataCompressor::WRDataCompressor() : m_stream(std::make_unique<z_stream_s>()) {}

WRDataCompressor::~WRDataCompressor()
{
    closeStream();
}

std::optional<ns::Error> WRDataCompressor::setupStream()
{
    if (m_streamReady)
        return std::nullopt;
    m_stream->next_in = nullptr;
    m_stream->avail_in = 0;
    m_stream->zalloc = Z_NULL;
    m_stream->zfree = Z_NULL;
    m_stream->opaque = Z_NULL;
    // Default level, deflate, a 32 KiB window with the gzip wrapper (15 + 16), memory level 8,
    // default strategy.
    int status = deflateInit2_(m_stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                               Z_DEFAULT_STRATEGY, kZlibVersion, sizeof(z_stream));
    if (status != Z_OK)
        return deflateErrorWithCode(status);
    m_streamReady = true;
    return std::nullopt;
}

std::optional<ns::Error> WRDataCompressor::closeStream()
{
    if (!m_streamReady)
        return std::nullopt;
    m_streamReady = false;
    int status = deflateEnd(m_stream.get());
    if (status != Z_OK)
        return deflateErrorWithCode(status);
    return std::nullopt;
}

std::optional<ns::Data> WRDataCompressor::compressBytes(const uint8_t* bytes, uint64_t length,
                                                        std::optional<ns::Error>* error,
                                                        bool shouldFinish)
{
    if (length == 0)
        return std::nullopt;
    return deflateChunk(bytes, length, error, shouldFinish);
}

std::optional<ns::Data> WRDataCompressor::deflateChunk(const uint8_t* bytes, uint64_t length,
                                                       std::optional<ns::Error>* error,
                                                       bool shouldFinish)
{
    if (!m_streamReady) {
        store(error, deflateErrorWithCode(Z_STREAM_ERROR));
        return std::nullopt;
    }
    // The output starts at half the input and grows by as much whenever it is full. Room for
    // the most this input can become is reserved first (reserving touches no memory), and that
    // room is used up before the buffer moves, so a growing buffer is not copied.
    const uint64_t half = length / 2;
    const uint64_t growth = half > 0 ? half : kSingleByteGrowth;
    std::vector<uint8_t> output;
    output.reserve(deflateBound(m_stream.get(), static_cast<uLong>(length)));
    output.resize(half);
    const uInt kMaxPiece = std::numeric_limits<uInt>::max();
    uint64_t remaining = length;
    auto feed = [&] {
        uInt piece = static_cast<uInt>(std::min<uint64_t>(remaining, kMaxPiece));
        m_stream->next_in = const_cast<Bytef*>(bytes + (length - remaining));
        m_stream->avail_in = piece;
        remaining -= piece;
    };
    feed();
    m_stream->avail_out = 0;
    const uLong noted = m_stream->total_out;
    const int flush = shouldFinish ? Z_FINISH : Z_NO_FLUSH;
    while (true) {
        uint64_t produced = m_stream->total_out - noted;
        if (produced >= output.size())
            output.resize(grownSize(output, growth));
        m_stream->next_out = output.data() + produced;
        m_stream->avail_out =
            static_cast<uInt>(std::min<uint64_t>(output.size() - produced, kMaxPiece));
        if (m_stream->avail_in == 0 && remaining > 0)
            feed();
        int status = deflate(m_stream.get(), flush);
        if (status == Z_STREAM_END)
            break;
        bool inputLeft = m_stream->avail_in > 0 || remaining > 0;
        if (status == Z_OK) {
            if (m_stream->avail_out > 0 && !inputLeft)
                break;
            continue;
        }
        // A call that can make no progress (the buffer filled exactly as the input ran out) is
        // no failure: there is simply nothing more to write yet.
        if (status == Z_BUF_ERROR && !inputLeft && !shouldFinish)
            break;
        store(error, deflateErrorWithCode(status));
        return std::nullopt;
    }
    output.resize(m_stream->total_out - noted);
    return ns::Data(std::move(output));
}

std::optional<ns::Data> WRDataCompressor::compressData(const ns::Data& data,
                                                       std::optional<ns::Error>* error)
{
    auto compressor = WRDataCompressor::compressor();
    std::optional<ns::Error> failure;
    auto compressed = compressor->compressBytes(data.bytes(), data.length(), &failure, true);
    if (failure) {
        store(error, std::move(*failure));
        return std::nullopt;
    }
    return compressed;
}

bool WRDataCompressor::compressDataFromFile(const std::string& sourcePath,
                                            const std::string& destinationPath,
                                            std::optional<ns::Error>* error)
{
    auto& files = ns::FileManager::defaultManager();
    if (!files.createFileAtPath(destinationPath, ns::Data())) {
        store(error, fileError(ns::format("Compression of %@ failed because we were to create a "
                                          "file at %@",
                                          sourcePath, destinationPath)));
        return false;
    }
    if (!files.fileExistsAtPath(sourcePath)) {
        store(error, fileError(ns::format("Compression of %@ failed the file does not exist",
                                          sourcePath)));
        return false;
    }
    WRDataCompressor coder;
    // A coder that cannot start would write nothing and look like success.
    if (auto failure = coder.setupStream()) {
        store(error, std::move(*failure));
        return false;
    }
    WRDataCompressor* compressor = &coder;
    auto input = ns::InputStream::inputStreamWithFileAtPath(sourcePath);
    auto output = ns::OutputStream::outputStreamToFileAtPath(destinationPath, false);
    input->open();
    output->open();
    auto fail = [&](ns::Error failure) {
        store(error, std::move(failure));
        input->close();
        output->close();
        compressor->closeStream();
        return false;
    };
    auto readFailure = [&] {
        return fileError(ns::format("Compression of %@ failed because we were unable to read from "
                                    "the source data file",
                                    sourcePath),
                         input->streamError());
    };

    // A chunk is compressed once the next read says whether it is the last, so that a source
    // ending exactly at a chunk boundary still ends the gzip member with its last bytes.
    std::vector<uint8_t> current(kFileChunkSize);
    std::vector<uint8_t> next(kFileChunkSize);
    int64_t currentLength = input->read(current.data(), current.size());
    if (currentLength < 0)
        return fail(readFailure());
    while (compressor->streamReady() && currentLength > 0) {
        int64_t nextLength = 0;
        if (static_cast<size_t>(currentLength) == kFileChunkSize) {
            nextLength = input->read(next.data(), next.size());
            if (nextLength < 0)
                return fail(readFailure());
        }
        bool last = nextLength == 0;
        std::optional<ns::Error> failure;
        auto produced = compressor->compressBytes(
            current.data(), static_cast<uint64_t>(currentLength), &failure, last);
        if (failure)
            return fail(std::move(*failure));
        if (produced && !writeAll(*output, *produced))
            return fail(fileError(ns::format("Compression of %@ failed because we were unable to "
                                             "write to the destination data file at %@",
                                             sourcePath, destinationPath),
                                  output->streamError()));
        current.swap(next);
        currentLength = nextLength;
    }
    // An empty source gave the stream no input: the destination stays empty, and a request
    // whose streamed body it is sends no body at all.
    input->close();
    output->close();
    if (auto failure = compressor->closeStream()) {
        store(error, std::move(*failure));
        return false;
    }
    return true;
}

ns::Error WRDataCompressor::deflateErrorWithCode(int code)
{
    return ns::Error::withDescription(WRHTTPRequestErrorDomain, WRCompressionError,
                                      ns::format("Compression of data failed with code %d", code));
}
