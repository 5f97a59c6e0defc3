// The request library's gzip coders (WRDataCompressor, WRDataDecompressor) beside zlib's own
// deflate and inflate at the same parameters (default level, 32 KiB window with the gzip wrapper,
// memory level 8; inflate recognising the header), on text-like and incompressible data of
// 64 KiB, 1 MiB and 16 MiB, whole and in 16 KiB pieces. The zlib rows write into buffers sized
// in advance and left uninitialised, the best a caller of zlib can do; the WR rows in pieces take
// each piece's output as the coder returns it. Throughput counts the uncompressed bytes in both
// directions; compare each WR row with its zlib row.

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRDataCompressor.h"
#include "Libs/WRHTTPRequest/WRDataDecompressor.h"
#include "foundation/Data.h"

namespace {

// Each piece is 16 KiB, so a 64 KiB input goes through the piecewise coders as four calls at
// offsets 0, 16K, 32K and 48K; a final piece may be shorter.
constexpr size_t kPiece = 16 * 1024;

// The kinds are int64_t so they go straight into Args and compare with state.range(0); Text is 0
// and Noise is 1.
enum Kind : int64_t { Text = 0, Noise = 1 };

// Form bodies and JSON replies: words from a small vocabulary with numbers between them.
std::string textLike(size_t length)
{
    // There are 14 words, and the index below takes % 14, so a change to this list must change
    // that number too.
    static const char* const kWords[] = {
        "cycle", "period",      "start_date", "=",        "&",       "2015-06-01",     "token",
        "value", "\"status\":", ", ",         "feedback", "message", "\"content\":\"", "\"}"};
    std::string text;
    text.reserve(length + 32);
    // The seed is fixed, and the output does not depend on length except where it stops, so every
    // run builds the same text and a shorter text is a prefix of a longer one.
    uint32_t state = 7;
    while (text.size() < length) {
        // This is a linear congruential step that wraps modulo 2^32 through unsigned overflow. The
        // bits from 20 up choose the word, and the bits from 8 up let about one word in five be
        // followed by a number below 100000.
        state = state * 1664525u + 1013904223u;
        text += kWords[(state >> 20) % 14];
        if ((state >> 8) % 5 == 0)
            text += std::to_string(state % 100000);
    }
    // The last word or number can run past `length` by at most 16 bytes, within the 32 reserved
    // above, and resize cuts the text back to exactly `length`.
    text.resize(length);
    return text;
}

std::string noise(size_t length)
{
    std::string bytes(length, '\0');
    uint32_t state = 0x12345678;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // Only the top 8 bits of each state are kept, the generator's most varied bits, so these
        // bytes give the incompressible input.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

const ns::Data& input(int64_t kind, int64_t size)
{
    // The map is keyed by (kind, size), so each input is built once and shared by every benchmark.
    // References into a std::map stay valid as entries are added, which lets callers keep them.
    // operator[] inserts an empty Data, and empty() tells that it has not been filled.
    static std::map<std::pair<int64_t, int64_t>, ns::Data> made;
    auto& data = made[{kind, size}];
    if (data.empty()) {
        std::string bytes =
            kind == Text ? textLike(static_cast<size_t>(size)) : noise(static_cast<size_t>(size));
        data = ns::Data::fromString(bytes);
    }
    return data;
}

const ns::Data& gzipOf(int64_t kind, int64_t size)
{
    // The compressed streams are made once with the request library's compressor, so the WR and
    // zlib inflate rows decode the same bytes.
    static std::map<std::pair<int64_t, int64_t>, ns::Data> made;
    auto& data = made[{kind, size}];
    if (data.empty())
        data = *WRDataCompressor::compressData(input(kind, size), nullptr);
    return data;
}

// This runs after the loop, so iterations() is final. The bytes counted are always the
// uncompressed size, even for inflate rows: 10 iterations at 1 MiB count 10 MiB.
void label(benchmark::State& state)
{
    state.SetLabel(std::string(state.range(0) == Text ? "text" : "noise") + " " +
                   std::to_string(state.range(1) / 1024) + " KiB");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}

// MARK: The request library's coders

void WR_compress_whole(benchmark::State& state)
{
    const auto& data = input(state.range(0), state.range(1));
    for (auto _ : state) {
        auto out = WRDataCompressor::compressData(data, nullptr);
        benchmark::DoNotOptimize(out);
    }
    label(state);
}

void WR_compress_pieces(benchmark::State& state)
{
    const auto& data = input(state.range(0), state.range(1));
    for (auto _ : state) {
        // A new compressor is made on each pass, so each pass writes a complete gzip stream;
        // `last` is true only for the piece that reaches the end.
        auto compressor = WRDataCompressor::compressor();
        for (size_t offset = 0; offset < data.length(); offset += kPiece) {
            size_t length = std::min(kPiece, data.length() - offset);
            bool last = offset + length == data.length();
            auto produced = compressor->compressBytes(data.bytes() + offset, length, nullptr, last);
            benchmark::DoNotOptimize(produced);
        }
    }
    label(state);
}

void WR_inflate_whole(benchmark::State& state)
{
    const auto& gzip = gzipOf(state.range(0), state.range(1));
    for (auto _ : state) {
        auto out = WRDataDecompressor::uncompressData(gzip, nullptr);
        benchmark::DoNotOptimize(out);
    }
    label(state);
}

void WR_inflate_pieces(benchmark::State& state)
{
    const auto& gzip = gzipOf(state.range(0), state.range(1));
    for (auto _ : state) {
        auto decompressor = WRDataDecompressor::decompressor();
        // The pieces cut the compressed stream, not the original, so their number depends on how
        // well the data compressed.
        for (size_t offset = 0; offset < gzip.length(); offset += kPiece) {
            size_t length = std::min(kPiece, gzip.length() - offset);
            auto produced = decompressor->uncompressBytes(gzip.bytes() + offset, length, nullptr);
            benchmark::DoNotOptimize(produced);
        }
    }
    label(state);
}

// MARK: zlib itself

void zlib_compress_whole(benchmark::State& state)
{
    const auto& data = input(state.range(0), state.range(1));
    for (auto _ : state) {
        z_stream stream{};
        // A windowBits of 15 + 16 asks for a 32 KiB window with the gzip wrapper; the memory level
        // is 8.
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // deflateBound is the largest output for this length, so one Z_FINISH call can complete
        // the stream into a single buffer.
        uLong bound = deflateBound(&stream, data.length());
        // The buffer is not zeroed, so no time goes into filling it before deflate writes.
        auto out = std::make_unique_for_overwrite<uint8_t[]>(bound);
        // zlib's next_in is not const, but deflate only reads the input.
        stream.next_in = const_cast<Bytef*>(data.bytes());
        stream.avail_in = static_cast<uInt>(data.length());
        stream.next_out = out.get();
        stream.avail_out = static_cast<uInt>(bound);
        deflate(&stream, Z_FINISH);
        benchmark::DoNotOptimize(out.get());
        deflateEnd(&stream);
    }
    label(state);
}

void zlib_compress_pieces(benchmark::State& state)
{
    const auto& data = input(state.range(0), state.range(1));
    for (auto _ : state) {
        z_stream stream{};
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        uLong bound = deflateBound(&stream, data.length());
        auto out = std::make_unique_for_overwrite<uint8_t[]>(bound);
        stream.next_out = out.get();
        stream.avail_out = static_cast<uInt>(bound);
        // The output buffer is handed over once; deflate moves next_out on by itself, so each
        // piece only sets the input. Z_NO_FLUSH lets it hold data between calls until the last
        // piece sends Z_FINISH.
        for (size_t offset = 0; offset < data.length(); offset += kPiece) {
            size_t length = std::min(kPiece, data.length() - offset);
            stream.next_in = const_cast<Bytef*>(data.bytes() + offset);
            stream.avail_in = static_cast<uInt>(length);
            deflate(&stream, offset + length == data.length() ? Z_FINISH : Z_NO_FLUSH);
        }
        benchmark::DoNotOptimize(out.get());
        deflateEnd(&stream);
    }
    label(state);
}

void zlib_inflate_whole(benchmark::State& state)
{
    const auto& gzip = gzipOf(state.range(0), state.range(1));
    const size_t size = static_cast<size_t>(state.range(1));
    for (auto _ : state) {
        z_stream stream{};
        // A windowBits of 15 + 32 lets inflate recognise a zlib or a gzip header.
        inflateInit2(&stream, 15 + 32);
        // The output is exactly the uncompressed size, range(1), since gzipOf compressed an input
        // of that size.
        auto out = std::make_unique_for_overwrite<uint8_t[]>(size);
        stream.next_in = const_cast<Bytef*>(gzip.bytes());
        stream.avail_in = static_cast<uInt>(gzip.length());
        stream.next_out = out.get();
        stream.avail_out = static_cast<uInt>(size);
        inflate(&stream, Z_NO_FLUSH);
        benchmark::DoNotOptimize(out.get());
        inflateEnd(&stream);
    }
    label(state);
}

void zlib_inflate_pieces(benchmark::State& state)
{
    const auto& gzip = gzipOf(state.range(0), state.range(1));
    const size_t size = static_cast<size_t>(state.range(1));
    for (auto _ : state) {
        z_stream stream{};
        inflateInit2(&stream, 15 + 32);
        auto out = std::make_unique_for_overwrite<uint8_t[]>(size);
        stream.next_out = out.get();
        stream.avail_out = static_cast<uInt>(size);
        // inflate moves next_out and avail_out on between calls, so the pieces fill the one buffer
        // in order.
        for (size_t offset = 0; offset < gzip.length(); offset += kPiece) {
            size_t length = std::min(kPiece, gzip.length() - offset);
            stream.next_in = const_cast<Bytef*>(gzip.bytes() + offset);
            stream.avail_in = static_cast<uInt>(length);
            inflate(&stream, Z_NO_FLUSH);
        }
        benchmark::DoNotOptimize(out.get());
        inflateEnd(&stream);
    }
    label(state);
}

// The kinds and sizes give six argument pairs: text and noise at 65536, 1048576 and 16777216
// bytes.
void sizes(benchmark::internal::Benchmark* bench)
{
    for (int64_t kind : {Text, Noise}) {
        for (int64_t size : {64 << 10, 1 << 20, 16 << 20})
            bench->Args({kind, size});
    }
    bench->Unit(benchmark::kMillisecond);
}

} // namespace

// The registration order puts each WR row directly before the zlib row it is compared with.
BENCHMARK(WR_compress_whole)->Apply(sizes);
BENCHMARK(zlib_compress_whole)->Apply(sizes);
BENCHMARK(WR_compress_pieces)->Apply(sizes);
BENCHMARK(zlib_compress_pieces)->Apply(sizes);
BENCHMARK(WR_inflate_whole)->Apply(sizes);
BENCHMARK(zlib_inflate_whole)->Apply(sizes);
BENCHMARK(WR_inflate_pieces)->Apply(sizes);
BENCHMARK(zlib_inflate_pieces)->Apply(sizes);

BENCHMARK_MAIN();
