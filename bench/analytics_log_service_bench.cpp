// The analytics log service stand-in against hostile envelopes: bodies of a few bytes whose
// string, map or list claims 2^28 bytes or elements, a sound envelope whose entity inflates to
// 1 GiB, and entries whose containers name other element types than the schema's. Each should be
// refused in well under 100 ms, and the counter peak_growth_KiB (the rise of the process's peak
// resident memory over one refusal, measured with the peak reset first) should stay under 8 MiB.
//
//   build/release/bench/analytics_log_service_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "devserver/AnalyticsLogService.h"
#include "devserver/Server.h"
#include "devserver/tests/support/AnalyticsTestSupport.h"
#include "devserver/tests/support/ResourceUse.h"

namespace {

namespace wire = devserver::analytics_log;
using devserver::testing::be32;

constexpr uint32_t kClaim = uint32_t{1} << 28;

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
    envelope.__set_entity(devserver::testing::zlibOfZeros(uint64_t{1} << 30));
    envelope.__set_guid(guid);
    envelope.__set_codex(0);
    envelope.__set_checksum(devserver::AnalyticsLogService::envelopeChecksum(envelope));
    return devserver::encodeThrift(envelope);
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
    auto refuseOnce = [&] {
        devserver::Reply reply = service.handle(request);
        benchmark::DoNotOptimize(reply);
    };
    long peakGrowth = 0;
    for (auto _ : state)
        peakGrowth = std::max(peakGrowth, devserver::testing::peakGrowthKiB(refuseOnce, 1));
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

// Entries whose container headers name element types other than the schema's, each hiding a
// claim of 1 GiB or 16 M elements, sealed in envelopes of some 260 bytes.
void confusedType(benchmark::State& state)
{
    static const auto entries = devserver::testing::confusedTypeEntries();
    const auto& confused = entries.at(static_cast<size_t>(state.range(0)));
    state.SetLabel(confused.what);
    refuse(state, devserver::encodeThrift(devserver::testing::seal(confused.bytes, false)));
}

BENCHMARK(stringClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(mapClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(listClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(entityInflatingTo1GiB)->Unit(benchmark::kMillisecond);
BENCHMARK(confusedType)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
