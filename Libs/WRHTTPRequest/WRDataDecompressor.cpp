#include "Libs/WRHTTPRequest/WRDataDecompressor.h"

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

// Files are read and inflated in pieces of this size, so a body of any size costs one buffer.
constexpr size_t kFileChunkSize = 262144;
// The version the stream's record layout is checked against: zlib compares only its first digit.
constexpr const char* kZlibVersion = "1.2.5";
// The least a full output buffer grows by (a one-byte input starts with a one-byte buffer).
constexpr uint64_t kSingleByteGrowth = 64;
// What text and JSON bodies inflate to at most, commonly, as a multiple of their compressed
// size: room reserved for pieces up to the size a network read brings.
constexpr uint64_t kTypicalRatio = 8;
constexpr uint64_t kNetworkChunk = 262144;
// The most deflate can expand: 258 bytes from a code of about two bits.
constexpr uint64_t kMaxRatio = 1032;

// The length a whole gzip member declares in its trailer (modulo 2^32), when it is one and the
// length is believable; 0 otherwise.
uint64_t declaredLength(const ns::Data& data)
{
    if (data.length() < 18 || data.bytes()[0] != 0x1f || data.bytes()[1] != 0x8b)
        return 0;
    const uint8_t* trailer = data.bytes() + data.length() - 4;
    uint64_t length = uint64_t(trailer[0]) | uint64_t(trailer[1]) << 8 |
                      uint64_t(trailer[2]) << 16 | uint64_t(trailer[3]) << 24;
    return length <= data.length() * kMaxRatio ? length : 0;
}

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

std::unique_ptr<WRDataDecompressor> WRDataDecompressor::decompressor()
{
    auto made = std::make_unique<WRDataDecompressor>();
    made->setupStream();
    return made;
}

WRDataDecompressor::WRDataDecompressor() : m_stream(std::make_unique<z_stream_s>()) {}

WRDataDecompressor::~WRDataDecompressor()
{
    closeStream();
}

std::optional<ns::Error> WRDataDecompressor::setupStream()
{
    if (m_streamReady)
        return std::nullopt;
    m_stream->next_in = nullptr;
    m_stream->avail_in = 0;
    m_stream->zalloc = Z_NULL;
    m_stream->zfree = Z_NULL;
    m_stream->opaque = Z_NULL;
    // A 32 KiB window; 15 + 32 recognises a gzip or a zlib header by itself.
    int status = inflateInit2_(m_stream.get(), 15 + 32, kZlibVersion, sizeof(z_stream));
    if (status != Z_OK)
        return inflateErrorWithCode(status);
    m_streamReady = true;
    m_streamEnded = false;
    return std::nullopt;
}

std::optional<ns::Error> WRDataDecompressor::closeStream()
{
    if (!m_streamReady)
        return std::nullopt;
    m_streamReady = false;
    int status = inflateEnd(m_stream.get());
    if (status != Z_OK)
        return inflateErrorWithCode(status);
    return std::nullopt;
}

std::optional<ns::Data> WRDataDecompressor::uncompressBytes(const uint8_t* bytes, uint64_t length,
                                                            std::optional<ns::Error>* error)
{
    return inflateChunk(bytes, length, error, 0);
}

std::optional<ns::Data> WRDataDecompressor::inflateChunk(const uint8_t* bytes, uint64_t length,
                                                         std::optional<ns::Error>* error,
                                                         uint64_t expectedOutput)
{
    if (length == 0)
        return std::nullopt;
    if (!m_streamReady) {
        store(error, inflateErrorWithCode(Z_STREAM_ERROR));
        return std::nullopt;
    }
    // The output starts at one and a half times the input (or at the length a whole member
    // declares) and doubles whenever it is full: text inflates to several times its size, and
    // steps of half the input would cost a dozen coder calls for each network read. Room is
    // reserved first (reserving touches no memory) and used up before the buffer moves, so a
    // growing buffer is rarely copied.
    // Output is bounded as it is produced: this call may hold one byte past the stream's limit,
    // which is how going past it shows.
    const uint64_t producedBefore = m_stream->total_out;
    const uint64_t room = m_maxOutputLength == kNoOutputLimit || producedBefore > m_maxOutputLength
                              ? kNoOutputLimit
                              : m_maxOutputLength - producedBefore + 1;
    const uint64_t half = length / 2;
    const uint64_t initial =
        std::min(std::max<uint64_t>(expectedOutput > 0 ? expectedOutput : length + half, 1), room);
    std::vector<uint8_t> output;
    output.reserve(std::min(expectedOutput == 0 && length <= kNetworkChunk
                                ? std::max(initial, length * kTypicalRatio)
                                : initial,
                            room));
    output.resize(initial);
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
    while (true) {
        uint64_t produced = m_stream->total_out - noted;
        if (produced >= room) {
            store(error, outputLimitError(m_maxOutputLength));
            return std::nullopt;
        }
        if (produced >= output.size())
            output.resize(std::min(
                grownSize(output, std::max<uint64_t>(output.size(), kSingleByteGrowth)), room));
        m_stream->next_out = output.data() + produced;
        m_stream->avail_out =
            static_cast<uInt>(std::min<uint64_t>(output.size() - produced, kMaxPiece));
        if (m_stream->avail_in == 0 && remaining > 0)
            feed();
        int status = inflate(m_stream.get(), Z_NO_FLUSH);
        if (m_stream->total_out - noted >= room) {
            store(error, outputLimitError(m_maxOutputLength));
            return std::nullopt;
        }
        if (status == Z_STREAM_END) {
            m_streamEnded = true;
            break;
        }
        bool inputLeft = m_stream->avail_in > 0 || remaining > 0;
        // With the input used up, output may still wait inside the coder when the buffer
        // filled: another round takes it, so nothing decoded is left behind.
        if (status == Z_OK) {
            if (inputLeft || m_stream->avail_out == 0)
                continue;
            break;
        }
        // No progress possible: the input ran out inside the stream, and all its output is out.
        if (status == Z_BUF_ERROR && !inputLeft)
            break;
        store(error, inflateErrorWithCode(status));
        return std::nullopt;
    }
    output.resize(m_stream->total_out - noted);
    return ns::Data(std::move(output));
}

std::optional<ns::Data> WRDataDecompressor::uncompressData(const ns::Data& data,
                                                           std::optional<ns::Error>* error,
                                                           uint64_t maxOutputLength)
{
    if (data.empty())
        return std::nullopt;
    auto decompressor = WRDataDecompressor::decompressor();
    decompressor->setMaxOutputLength(maxOutputLength);
    std::optional<ns::Error> failure;
    auto inflated =
        decompressor->inflateChunk(data.bytes(), data.length(), &failure, declaredLength(data));
    // A body cut short inflates only in part: that is lost data, not a body.
    if (!failure && !decompressor->streamEnded())
        failure = inflateErrorWithCode(Z_BUF_ERROR);
    if (failure) {
        store(error, std::move(*failure));
        return std::nullopt;
    }
    return inflated;
}

bool WRDataDecompressor::uncompressDataFromFile(const std::string& sourcePath,
                                                const std::string& destinationPath,
                                                std::optional<ns::Error>* error,
                                                uint64_t maxOutputLength)
{
    auto& files = ns::FileManager::defaultManager();
    if (!files.createFileAtPath(destinationPath, ns::Data())) {
        store(error, fileError(ns::format("Decompression of %@ failed because we were to create "
                                          "a file at %@",
                                          sourcePath, destinationPath)));
        return false;
    }
    if (!files.fileExistsAtPath(sourcePath)) {
        store(error, fileError(ns::format("Decompression of %@ failed the file does not exist",
                                          sourcePath)));
        return false;
    }
    WRDataDecompressor decompressor;
    decompressor.setMaxOutputLength(maxOutputLength);
    // A coder that cannot start would write nothing and look like success.
    if (auto failure = decompressor.setupStream()) {
        store(error, std::move(*failure));
        return false;
    }
    auto input = ns::InputStream::inputStreamWithFileAtPath(sourcePath);
    auto output = ns::OutputStream::outputStreamToFileAtPath(destinationPath, false);
    input->open();
    output->open();
    auto fail = [&](ns::Error failure) {
        store(error, std::move(failure));
        input->close();
        output->close();
        decompressor.closeStream();
        return false;
    };
    std::vector<uint8_t> buffer(kFileChunkSize);
    bool sawInput = false;
    while (decompressor.streamReady()) {
        int64_t length = input->read(buffer.data(), buffer.size());
        if (length < 0)
            return fail(fileError(ns::format("Decompression of %@ failed because we were unable "
                                             "to read from the source data file",
                                             sourcePath),
                                  input->streamError()));
        if (length == 0)
            break;
        sawInput = true;
        std::optional<ns::Error> failure;
        auto produced =
            decompressor.uncompressBytes(buffer.data(), static_cast<uint64_t>(length), &failure);
        if (failure)
            return fail(std::move(*failure));
        if (produced && !writeAll(*output, *produced))
            return fail(fileError(ns::format("Decompression of %@ failed because we were unable "
                                             "to write to the destination data file at %@",
                                             sourcePath, destinationPath),
                                  output->streamError()));
    }
    // A file cut short inflates only in part: the destination would hold a truncated body. An
    // empty file holds no stream at all, as empty data does, and gives an empty file.
    if (sawInput && !decompressor.streamEnded())
        return fail(inflateErrorWithCode(Z_BUF_ERROR));
    input->close();
    output->close();
    if (auto failure = decompressor.closeStream()) {
        store(error, std::move(*failure));
        return false;
    }
    return true;
}

ns::Error WRDataDecompressor::inflateErrorWithCode(int code)
{
    return ns::Error::withDescription(
        WRHTTPRequestErrorDomain, WRCompressionError,
        ns::format("Decompression of data failed with code %d", code));
}

ns::Error WRDataDecompressor::outputLimitError(uint64_t maxOutputLength)
{
    return ns::Error::withDescription(
        WRHTTPRequestErrorDomain, WRCompressionError,
        ns::format("Decompression of data stopped: the body inflates to more than %llu bytes",
                   static_cast<unsigned long long>(maxOutputLength)));
}
