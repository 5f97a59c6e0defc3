// libFuzzer target for the request library's gzip reading: response bodies inflated whole (as a
// stored body is) and in pieces (as they arrive off the network), under the cap a request puts
// on what a body may inflate to and under a small cap of the input's choosing. Any bytes must
// inflate or fail with the library's compression error, without a crash, a leak, undue memory
// or time, or undefined behaviour. Pieces must give the bytes the whole gives, and fail where it
// fails; no cap is ever passed.
//
// Input: byte 0 sets the piece length (1 to 256), bytes 1 and 2 the small cap (0 to 65535,
// little-endian); the rest is the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <zlib.h>

#include "Libs/WRHTTPRequest/WRDataDecompressor.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "foundation/fuzz/FuzzSupport.h"

namespace {

// zlib's deflate with the given window bits (15 + 16 gzip, 15 zlib); `finish` false leaves the
// stream open after a full flush, as a body cut short.
std::string deflated(const std::string& bytes, int windowBits, bool finish = true)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, finish ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A gzip member whose header has the optional extra field, file name and comment.
std::string withOptionalFields(const std::string& bytes)
{
    std::string member("\x1f\x8b\x08\x1c\0\0\0\0\0\x03\x02\0ab", 14);
    member += std::string("name\0comment\0", 13) + deflated(bytes, -15);
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    for (uint32_t field : {crc, static_cast<uint32_t>(bytes.size())})
        for (int shift = 0; shift < 32; shift += 8)
            member += static_cast<char>(field >> shift);
    return member;
}

struct Result {
    std::optional<ns::Data> data;
    std::optional<ns::Error> error;
};

bool isCompressionError(const std::optional<ns::Error>& error)
{
    return error && error->domain() == WRHTTPRequestErrorDomain &&
           error->code() == WRCompressionError;
}

// The body fed in pieces of `piece` bytes; stops at the first failure.
Result inPieces(const uint8_t* body, size_t length, size_t piece, uint64_t cap)
{
    auto decompressor = WRDataDecompressor::decompressor();
    decompressor->setMaxOutputLength(cap);
    std::vector<uint8_t> joined;
    Result result;
    for (size_t at = 0; at < length && !result.error; at += piece) {
        auto produced =
            decompressor->uncompressBytes(body + at, std::min(piece, length - at), &result.error);
        if (produced)
            joined.insert(joined.end(), produced->bytes(), produced->bytes() + produced->length());
        fuzz::check(!(produced && result.error));
    }
    fuzz::check(joined.size() <= cap);
    if (!result.error && decompressor->streamEnded())
        result.data = ns::Data(std::move(joined));
    return result;
}

Result whole(const uint8_t* body, size_t length, uint64_t cap)
{
    Result result;
    result.data = WRDataDecompressor::uncompressData(ns::Data(body, length), &result.error, cap);
    return result;
}

} // namespace

std::vector<std::string> fuzzSeeds()
{
    std::string text;
    for (int i = 0; text.size() < 20000; ++i)
        text += "{\"status\":0,\"start_date\":\"2015-06-" + std::to_string(i % 30 + 1) + "\"},";
    const std::string bodies[] = {
        deflated(text, 15 + 16),
        deflated(text, 15),
        deflated(std::string(1 << 16, '\0'), 15 + 16),
        deflated("", 15 + 16),
        deflated("x", 15),
        deflated(text, 15 + 16, false),
        deflated("a=1&b=2", 15 + 16) + deflated("c=3", 15 + 16),
        withOptionalFields("body"),
    };
    std::vector<std::string> seeds;
    for (const std::string& body : bodies)
        seeds.push_back(std::string("\x0f\x00\x10", 3) + body);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t piece = size_t(data[0]) + 1;
    const uint64_t smallCap = uint64_t(data[1]) | uint64_t(data[2]) << 8;
    const uint8_t* body = data + 3;
    const size_t length = size - 3;
    const uint64_t cap = WRHTTPRequest::kDefaultMaxInflatedResponseLength;

    Result all = whole(body, length, cap);
    if (length == 0) {
        fuzz::check(!all.data && !all.error);
        return 0;
    }
    fuzz::check(all.data.has_value() != all.error.has_value());
    fuzz::check(!all.error || isCompressionError(all.error));
    fuzz::check(!all.data || all.data->length() <= cap);

    Result pieces = inPieces(body, length, piece, cap);
    fuzz::check(!pieces.error || isCompressionError(pieces.error));
    fuzz::check(pieces.data.has_value() == all.data.has_value());
    fuzz::check(!all.data || *pieces.data == *all.data);

    // Under the small cap: the same body when it fits, else a failure, whole or in pieces.
    const bool fits = all.data && all.data->length() <= smallCap;
    Result small = whole(body, length, smallCap);
    fuzz::check(small.data.has_value() == fits && (!fits || *small.data == *all.data));
    Result smallPieces = inPieces(body, length, piece, smallCap);
    fuzz::check(smallPieces.data.has_value() == fits);
    return 0;
}
