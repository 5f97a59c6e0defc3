// The analytics client's two hot paths. Packing: a session of N events made into a log entry,
// encoded, deflated and wrapped in an envelope (plain and encrypted), beside zlib's compress2
// alone on the same encoded entry. Recording: one Trackle::event on the main thread, the call
// alone and with its delivery on the next turn of the main loop, beside a bare notification post
// to one observer and a bare perform-on-main with its delivery.
//
//   build/release/bench/analytics_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/Trackle.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleThrift.h"
#include "foundation/Bundle.h"
#include "foundation/Data.h"
#include "foundation/MainThread.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/Value.h"

namespace {

// Holds one session of `count` events, as the record store has them before packing.
void holdSession(int64_t count)
{
    auto store = TrackleInternal::sharedInstance();
    store->removeCacheData();
    std::string session = store->sessionID();
    for (int64_t i = 0; i < count; ++i) {
        auto record = TYANEvent::make();
        record->setSession_id(session);
        record->setEvent_id("UpdateStartDate");
        record->setLabel("label " + std::to_string(i % 17));
        record->setAcc(1);
        store->events().push_back(record);
    }
    auto end = TYANTerminate::initWithDuration(640.5);
    end->setSession_id(session);
    store->terminates().push_back(end);
}

void pack(benchmark::State& state, bool encrypted)
{
    holdSession(state.range(0));
    TrackleApp::sharedInstance()->setEncryptEnabled(encrypted);
    auto builder = TrackleThrift::sharedInstance();
    auto envelope = TrackleEnvelope::sharedInstance();
    size_t encodedBytes = builder->toData().value_or(ns::Data()).length();
    for (auto _ : state) {
        std::optional<ns::Data> bytes = envelope->toDataWithEntity(builder->entityData());
        if (!bytes)
            state.SkipWithError("the entry was not packed");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(encodedBytes));
    state.counters["encoded"] = double(encodedBytes);
}

void BM_PackSession(benchmark::State& state)
{
    pack(state, false);
}
BENCHMARK(BM_PackSession)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_PackSessionEncrypted(benchmark::State& state)
{
    pack(state, true);
}
BENCHMARK(BM_PackSessionEncrypted)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_Compress2EncodedEntry(benchmark::State& state)
{
    holdSession(state.range(0));
    ns::Data encoded = TrackleThrift::sharedInstance()->toData().value_or(ns::Data());
    std::vector<Bytef> out(compressBound(uLong(encoded.length())));
    for (auto _ : state) {
        uLongf outLength = uLongf(out.size());
        if (compress2(out.data(), &outLength, encoded.bytes(), uLong(encoded.length()),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            state.SkipWithError("compress2 failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(encoded.length()));
    state.counters["encoded"] = double(encoded.length());
}
BENCHMARK(BM_Compress2EncodedEntry)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Events pile up in the store (and their deliveries on the loop) unless emptied now and then,
// out of the timing; the store's 5000-event window would otherwise start dropping them.
constexpr int64_t kEventsBetweenClears = 1000;

void clearRecordedEvents()
{
    ns::testing::drainMainLoop();
    TrackleInternal::sharedInstance()->events().clear();
}

enum class Delivery { Later, NextTurn };

void recordEvents(benchmark::State& state, Delivery delivery)
{
    int64_t sinceClear = 0;
    for (auto _ : state) {
        Trackle::event("UpdateStartDate");
        if (delivery == Delivery::NextTurn)
            ns::testing::drainMainLoop();
        if (++sinceClear == kEventsBetweenClears) {
            state.PauseTiming();
            clearRecordedEvents();
            sinceClear = 0;
            state.ResumeTiming();
        }
    }
    clearRecordedEvents();
}

void BM_TrackleEventCall(benchmark::State& state)
{
    recordEvents(state, Delivery::Later);
}
BENCHMARK(BM_TrackleEventCall);

void BM_TrackleEventDelivered(benchmark::State& state)
{
    recordEvents(state, Delivery::NextTurn);
}
BENCHMARK(BM_TrackleEventDelivered);

void BM_NotificationPostOneObserver(benchmark::State& state)
{
    auto& center = ns::NotificationCenter::defaultCenter();
    int64_t heard = 0;
    auto token = center.addObserver("BenchNotification", nullptr,
                                    [&heard](const ns::Notification&) { ++heard; });
    for (auto _ : state)
        center.post("BenchNotification");
    center.removeObserver(token);
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_NotificationPostOneObserver);

void BM_PerformOnMainDelivered(benchmark::State& state)
{
    int64_t ran = 0;
    for (auto _ : state) {
        ns::performOnMainThread([&ran] { ++ran; }, ns::WaitUntilDone::No);
        ns::testing::drainMainLoop();
    }
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_PerformOnMainDelivered);

} // namespace

int main(int argc, char** argv)
{
    // This thread is the platform's main thread: the events are delivered on its run loop.
    ns::isMainThread();
    ns::Sandbox::setUpTemporary();
    ns::Bundle::setMainBundlePath(QUORVANE_RESOURCES_DIR);
    // A running session in the foreground under the batch policy: an event is recorded and the
    // scheduler asked, but nothing is sent (the activation has gone out already).
    TrackleConfig::setConfigure(int64_t(1), TrackleConfig::kActivateMessageKey);
    Trackle::startWithAppkey("BENCHKEY", 1, ns::Value());
    ns::testing::drainMainLoop();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ns::Sandbox::tearDown();
    return 0;
}
