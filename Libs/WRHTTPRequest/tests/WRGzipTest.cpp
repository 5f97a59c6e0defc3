#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "Libs/WRHTTPRequest/WRDataCompressor.h"
#include "Libs/WRHTTPRequest/WRDataDecompressor.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "foundation/FileManager.h"

namespace {

// zlib itself, as an independent reader and writer: windowBits 15 + 16 is gzip, 15 is zlib.
std::optional<std::string> zlibInflate(std::string_view stream)
{
    z_stream inflater{};
    EXPECT_EQ(inflateInit2(&inflater, 15 + 32), Z_OK);
    std::string out;
    std::vector<char> buffer(65536);
    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    inflater.avail_in = static_cast<uInt>(stream.size());
    int status;
    do {
        inflater.next_out = reinterpret_cast<Bytef*>(buffer.data());
        inflater.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&inflater, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - inflater.avail_out);
    } while (status == Z_OK);
    inflateEnd(&inflater);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::string zlibDeflate(std::string_view bytes, int windowBits)
{
    z_stream deflater{};
    EXPECT_EQ(deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8,
                           Z_DEFAULT_STRATEGY),
              Z_OK);
    std::string out(deflateBound(&deflater, bytes.size()), '\0');
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    deflater.avail_in = static_cast<uInt>(bytes.size());
    deflater.next_out = reinterpret_cast<Bytef*>(out.data());
    deflater.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
    out.resize(deflater.total_out);
    deflateEnd(&deflater);
    return out;
}

ns::Data bytesOf(std::string_view text)
{
    return ns::Data::fromString(text);
}

// Text that compresses about as well as a form body or a JSON reply does.
std::string textLike(size_t length)
{
    static const char* const kWords[] = {"cycle", "period", "start_date",  "=", "&",  "2015-06-01",
                                         "token", "value",  "\"status\":", "0", ", ", "feedback"};
    std::string text;
    for (size_t i = 0; text.size() < length; ++i)
        text += kWords[(i * 7 + i / 13) % 12];
    text.resize(length);
    return text;
}

std::string noise(size_t length)
{
    std::string bytes(length, '\0');
    uint32_t state = 0x12345678;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string tempPath(const std::string& name)
{
    return ns::temporaryDirectory() + name;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(path, bytesOf(bytes)));
}

std::string readFile(const std::string& path)
{
    auto contents = ns::FileManager::defaultManager().contentsAtPath(path);
    return contents ? contents->toString() : std::string("<missing>");
}

} // namespace

TEST(WRGzip, compressed_bodies_are_complete_gzip_members_that_zlib_reads_back)
{
    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        {"one byte", "x"},
        {"short text", "a=1&b=2"},
        {"text of 1 MiB", textLike(1 << 20)},
        {"noise of 300 KiB", noise(300 * 1024)},
        {"zeros of 1 MiB", std::string(1 << 20, '\0')},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::optional<ns::Error> error;
        auto compressed = WRDataCompressor::compressData(bytesOf(each.input), &error);
        ASSERT_FALSE(error);
        ASSERT_TRUE(compressed);
        // The gzip magic, then a stream zlib inflates back to the input.
        ASSERT_GE(compressed->length(), 18u);
        EXPECT_EQ(compressed->bytes()[0], 0x1f);
        EXPECT_EQ(compressed->bytes()[1], 0x8b);
        EXPECT_EQ(zlibInflate(compressed->view()), each.input);
    }
}

TEST(WRGzip, inflates_gzip_and_zlib_streams_whole_or_in_any_pieces)
{
    const std::string text = textLike(200 * 1024);
    const std::string gzip = zlibDeflate(text, 15 + 16);
    const std::string zlibWrapped = zlibDeflate(text, 15);
    const std::string zeros(1 << 20, '\0');
    const std::string gzipZeros = zlibDeflate(zeros, 15 + 16);

    for (const auto& [stream, expected] :
         {std::pair{gzip, text}, std::pair{zlibWrapped, text}, std::pair{gzipZeros, zeros}}) {
        std::optional<ns::Error> error;
        auto whole = WRDataDecompressor::uncompressData(bytesOf(stream), &error);
        ASSERT_FALSE(error) << error->description();
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->toString(), expected);
    }

    // Fed one byte at a time, or in network-sized pieces, each call gives only its own share.
    for (size_t piece : {size_t(1), size_t(16384)}) {
        SCOPED_TRACE(piece);
        auto decompressor = WRDataDecompressor::decompressor();
        std::string joined;
        for (size_t offset = 0; offset < gzip.size(); offset += piece) {
            std::optional<ns::Error> error;
            size_t length = std::min(piece, gzip.size() - offset);
            auto produced = decompressor->uncompressBytes(
                reinterpret_cast<const uint8_t*>(gzip.data()) + offset, length, &error);
            ASSERT_FALSE(error);
            if (produced)
                joined += produced->toString();
        }
        EXPECT_TRUE(decompressor->streamEnded());
        EXPECT_EQ(joined, text);
    }
}

TEST(WRGzip, empty_input_gives_nothing_and_no_error)
{
    std::optional<ns::Error> error;
    EXPECT_FALSE(WRDataCompressor::compressData(ns::Data(), &error));
    EXPECT_FALSE(WRDataDecompressor::uncompressData(ns::Data(), &error));
    EXPECT_FALSE(error);
    auto compressor = WRDataCompressor::compressor();
    EXPECT_TRUE(compressor->streamReady());
    EXPECT_FALSE(compressor->compressBytes(nullptr, 0, &error, true));
    EXPECT_FALSE(error);
}

TEST(WRGzip, broken_and_truncated_streams_fail_with_code_11)
{
    const std::string gzip = zlibDeflate(textLike(100000), 15 + 16);
    struct Case {
        const char* what;
        std::string stream;
        const char* description;
    };
    const Case cases[] = {
        {"not a stream at all", "this is plain text, not gzip",
         "Decompression of data failed with code -3"},
        {"cut in the middle", gzip.substr(0, gzip.size() / 2),
         "Decompression of data failed with code -5"},
        {"without its trailer", gzip.substr(0, gzip.size() - 4),
         "Decompression of data failed with code -5"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::optional<ns::Error> error;
        EXPECT_FALSE(WRDataDecompressor::uncompressData(bytesOf(each.stream), &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), WRHTTPRequestErrorDomain);
        EXPECT_EQ(error->code(), WRCompressionError);
        EXPECT_EQ(error->localizedDescription(), each.description);
    }
    // Pieces of a stream are no failure: the next piece continues it.
    auto decompressor = WRDataDecompressor::decompressor();
    std::optional<ns::Error> error;
    auto first = decompressor->uncompressBytes(reinterpret_cast<const uint8_t*>(gzip.data()),
                                               gzip.size() / 2, &error);
    EXPECT_FALSE(error);
    EXPECT_TRUE(first);
    EXPECT_FALSE(decompressor->streamEnded());
    // Errors are only stored when asked for.
    EXPECT_FALSE(WRDataDecompressor::uncompressData(bytesOf("garbage"), nullptr));
}

TEST(WRGzip, output_past_the_limit_fails_as_it_is_produced)
{
    const std::string text = textLike(300000);
    const std::string gzip = zlibDeflate(text, 15 + 16);
    const std::string tooLarge =
        "Decompression of data stopped: the body inflates to more than 299999 bytes";
    struct Case {
        uint64_t limit;
        bool inflates;
    };
    for (const Case each : {Case{text.size(), true}, Case{text.size() - 1, false}}) {
        SCOPED_TRACE(each.limit);
        std::optional<ns::Error> error;
        auto whole = WRDataDecompressor::uncompressData(bytesOf(gzip), &error, each.limit);
        EXPECT_EQ(whole.has_value(), each.inflates);
        EXPECT_EQ(error ? error->localizedDescription() : "", each.inflates ? "" : tooLarge);

        // In pieces, the limit counts the whole stream, and the piece that goes past it fails.
        auto decompressor = WRDataDecompressor::decompressor();
        decompressor->setMaxOutputLength(each.limit);
        uint64_t produced = 0;
        error.reset();
        for (size_t at = 0; at < gzip.size() && !error; at += 1000) {
            auto piece =
                decompressor->uncompressBytes(reinterpret_cast<const uint8_t*>(gzip.data()) + at,
                                              std::min<size_t>(1000, gzip.size() - at), &error);
            produced += piece ? piece->length() : 0;
        }
        EXPECT_LE(produced, each.limit);
        EXPECT_EQ(error.has_value(), !each.inflates);
        if (error) {
            EXPECT_EQ(error->code(), WRCompressionError);
        }

        const std::string source = tempPath("limited.gz");
        const std::string destination = tempPath("limited.txt");
        writeFile(source, gzip);
        error.reset();
        EXPECT_EQ(
            WRDataDecompressor::uncompressDataFromFile(source, destination, &error, each.limit),
            each.inflates);
        EXPECT_EQ(error ? error->localizedDescription() : "", each.inflates ? "" : tooLarge);
        EXPECT_LE(readFile(destination).size(), each.limit);
    }
}

TEST(WRGzip, files_compress_and_inflate_in_chunks_whatever_their_size)
{
    for (size_t size : {size_t(0), size_t(262144), size_t(262145), size_t(524288)}) {
        SCOPED_TRACE(size);
        const std::string original = textLike(size);
        const std::string source = tempPath("source.txt");
        const std::string compressed = tempPath("source.txt.gz");
        const std::string inflated = tempPath("inflated.txt");
        writeFile(source, original);

        std::optional<ns::Error> error;
        ASSERT_TRUE(WRDataCompressor::compressDataFromFile(source, compressed, &error));
        ASSERT_FALSE(error);
        // A whole gzip member; an empty source leaves the destination empty.
        if (size == 0)
            EXPECT_EQ(readFile(compressed), "");
        else
            EXPECT_EQ(zlibInflate(readFile(compressed)), original);

        ASSERT_TRUE(WRDataDecompressor::uncompressDataFromFile(compressed, inflated, &error));
        EXPECT_EQ(readFile(inflated), original);
    }
}

TEST(WRGzip, file_failures_name_the_files_and_leave_what_they_made)
{
    auto& files = ns::FileManager::defaultManager();
    const std::string missing = tempPath("missing.txt");
    const std::string destination = tempPath("out.gz");
    writeFile(destination, "old contents");

    std::optional<ns::Error> error;
    EXPECT_FALSE(WRDataCompressor::compressDataFromFile(missing, destination, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), WRCompressionError);
    EXPECT_EQ(error->localizedDescription(),
              "Compression of " + missing + " failed the file does not exist");
    EXPECT_EQ(readFile(destination), "");

    error.reset();
    EXPECT_FALSE(WRDataDecompressor::uncompressDataFromFile(missing, destination, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              "Decompression of " + missing + " failed the file does not exist");
    EXPECT_TRUE(files.fileExistsAtPath(destination));

    // A destination that cannot be made.
    error.reset();
    const std::string source = tempPath("present.txt");
    writeFile(source, "abc");
    const std::string nowhere = tempPath("no/such/dir/out.gz");
    EXPECT_FALSE(WRDataCompressor::compressDataFromFile(source, nowhere, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Compression of " + source +
                                                 " failed because we were to create a file at " +
                                                 nowhere);

    // A downloaded file that ends inside its stream is no body.
    const std::string gzip = zlibDeflate(textLike(600000), 15 + 16);
    const std::string truncated = tempPath("truncated.gz");
    writeFile(truncated, gzip.substr(0, gzip.size() - 100));
    error.reset();
    EXPECT_FALSE(WRDataDecompressor::uncompressDataFromFile(truncated, destination, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), WRCompressionError);
}
