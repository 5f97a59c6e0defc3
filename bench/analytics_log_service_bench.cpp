// The analytics log service stand-in against hostile envelopes: bodies of a few bytes whose
// string, map or list claims 2^28 bytes or elements, and a sound envelope whose entity inflates
// to 1 GiB. Each should be refused in well under 100 ms, and the counter peak_growth_KiB (the
// rise of the process's peak resident memory over one refusal, measured with the peak reset
// first) should stay under 8 MiB.
//
//   build/release/bench/analytics_log_service_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "devserver/AnalyticsLogService.h"
#include "devserver/Server.h"

namespace {

namespace wire = devserver::analytics_log;

std::string be32(uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

constexpr uint32_t kClaim = uint32_t{1} << 28;

// A zlib stream of `size` zero bytes, made a chunk at a time so that they are never held.
std::string deflatedZeros(uint64_t size)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::vector<char> zeros(1 << 20, 0);
    std::string out;
    std::vector<char> buffer(1 << 16);
    uint64_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
            size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            stream.avail_in = static_cast<uInt>(chunk);
            left -= chunk;
            if (left == 0)
                flush = Z_FINISH;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        deflate(&stream, flush);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (!(flush == Z_FINISH && stream.avail_out != 0));
    deflateEnd(&stream);
    return out;
}

// A sound envelope whose entity inflates to 1 GiB while it claims the largest length allowed.
std::string inflatingEnvelope()
{
    const std::string signature(64, 'a');
    const std::string guid(64, 'b');
    wire::TYEnvelope envelope;
    envelope.__set_version("V1.0");
    envelope.__set_address("KEY");
    envelope.__set_signature(signature);
    envelope.__set_serial_num(1);
    envelope.__set_ts_secs(1432080000);
    envelope.__set_length(devserver::AnalyticsLogService::kMaximumEntryLength);
    envelope.__set_entity(deflatedZeros(uint64_t{1} << 30));
    envelope.__set_guid(guid);
    envelope.__set_codex(0);
    envelope.__set_checksum(devserver::AnalyticsLogService::envelopeChecksum(envelope));
    return devserver::encodeThrift(envelope);
}

long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void refuse(benchmark::State& state, const std::string& body)
{
    devserver::AnalyticsLogService service(":memory:");
    devserver::LoggedRequest request = devserver::makeLoggedRequest(
        "POST", "/app_logs", "HTTP/1.1",
        {{"Msg-Type", "envelope"},
         {"Content-Type", "envelope"},
         {"X-Trackle-Sdk", "iOS/3.6.4 Quorvane/2.1 iPhone/8.0 3B5949E0C26B87767A4752A276DE9570"},
         {"X-Trackle-UTC", "1432080000123"}},
        body, 0);
    long peakGrowth = 0;
    for (auto _ : state) {
        resetPeak();
        long before = statusKiB("VmRSS");
        devserver::Reply reply = service.handle(request);
        benchmark::DoNotOptimize(reply);
        peakGrowth = std::max(peakGrowth, statusKiB("VmHWM") - before);
    }
    if (service.rejections().size() != static_cast<size_t>(state.iterations()))
        state.SkipWithError("an envelope was accepted");
    state.counters["peak_growth_KiB"] = static_cast<double>(peakGrowth);
    state.counters["body_bytes"] = static_cast<double>(body.size());
}

void stringClaim(benchmark::State& state)
{
    refuse(state, std::string("\x0B\x00\x02", 3) + be32(kClaim) + "abc");
}

void mapClaim(benchmark::State& state)
{
    refuse(state, std::string("\x0D\x00\x01\x0B\x0B", 5) + be32(kClaim) + '\0');
}

void listClaim(benchmark::State& state)
{
    refuse(state, std::string("\x0F\x00\x01\x0B", 4) + be32(kClaim) + '\0');
}

void entityInflatingTo1GiB(benchmark::State& state)
{
    static const std::string body = inflatingEnvelope();
    refuse(state, body);
}

BENCHMARK(stringClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(mapClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(listClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(entityInflatingTo1GiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
