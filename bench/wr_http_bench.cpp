// The second HTTP library against a bare libcurl easy handle, both talking to the loopback wire
// server:
// - 200 GETs of 1 KiB in a row that reuse their connection: WRHTTPRequest run synchronously on a
//   worker thread, and asynchronously on the shared queue, each answer (on the main thread)
//   starting the next; curl with one easy handle that keeps its connection.
// - 50 form POSTs like the feedback chat's (text fields and a file part, multipart), each on a
//   connection of its own: WRFormDataRequest (a POST takes no part in the connection pool; its
//   body goes through a temporary file) against curl, forbidden to reuse its connection, posting
//   the same body from memory.
// - one GET of 16 MiB, into memory and into a file.
// Each iteration is one batch; compare the time per request (requests/s) and MB/s of the WR rows
// with the curl rows.
// - one POST of a 128 MiB body (from memory as it is, compressed, as a form's file part, or
//   streamed from disk) while the main thread goes on as an app's would: the counters say how
//   long the main thread waited at worst (for a turn of its loop, for work posted to it, or for
//   one of the request's accessors) and how many of those waits passed 50 ms.

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRFormDataRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "devserver/WireServer.h"
#include "foundation/FileManager.h"
#include "foundation/MainThread.h"
#include "foundation/Perform.h"
#include "foundation/RunLoop.h"
#include "foundation/Testing.h"
#include "foundation/Thread.h"
#include "foundation/URL.h"

namespace {

constexpr int kGetsPerBatch = 200;
constexpr int kPostsPerBatch = 50;
constexpr size_t kSmallBody = 1024;
constexpr size_t kLargeBody = 16 * 1024 * 1024;
constexpr const char* kBoundary = "0xKhTmLbOuNdArY";

// One server for each kind of request, so that each keeps a connection of its own (a
// connection that carried only small replies starts a large one slowly).
devserver::WireServer& server(const std::string& path)
{
    // Made on first use and kept for the whole run.
    static devserver::WireServer small;
    static devserver::WireServer large;
    static devserver::WireServer form;
    static devserver::WireServer upload;
    static const bool answering = [] {
        small.reply("/small", devserver::Reply::text(std::string(kSmallBody, 's')));
        large.reply("/large", devserver::Reply::text(std::string(kLargeBody, 'L')));
        form.reply("/form", devserver::Reply::json("{\"status\":1}"));
        upload.reply("/upload", devserver::Reply::text("ok"));
        return true;
    }();
    (void)answering;
    if (path == "/upload")
        return upload;
    return path == "/small" ? small : path == "/large" ? large : form;
}

std::string url(const std::string& path)
{
    return server(path).url(path);
}

// What the chat posts: its fields, then a picture as a file part.
std::string formBody()
{
    std::string body;
    auto field = [&](const std::string& name, const std::string& value) {
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
                name + "\"\r\n\r\n" + value + "\r\n";
    };
    field("token", "0123456789abcdef0123456789abcdef");
    field("type", "2");
    field("content", "这是一条反馈消息 with some text");
    body += std::string("--") + kBoundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.png\"\r\n"
            "Content-Type: image/png\r\n\r\n" +
            std::string(8192, '\x89') + "\r\n--" + kBoundary + "--\r\n";
    return body;
}

void setRates(benchmark::State& state, int requests, size_t bytesPerRequest)
{
    state.counters["requests/s"] = benchmark::Counter(
        static_cast<double>(requests), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytesPerRequest) * requests);
}

// MARK: WRHTTPRequest

bool succeeded(const WRHTTPRequest& request, size_t expectedBytes)
{
    return !request.error() && request.responseStatusCode() == 200 &&
           request.totalBytesRead() == expectedBytes;
}

void BM_WRRequestKeepAliveGetsSynchronousOnWorker(benchmark::State& state)
{
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server("/small").clearLog();
        std::atomic<bool> finished{false};
        std::atomic<bool> ok{true};
        auto worker = ns::Thread::detachNewThread([&] {
            for (int i = 0; i < kGetsPerBatch && ok; ++i) {
                auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(url("/small")));
                request->startSynchronous();
                ok = succeeded(*request, kSmallBody);
            }
            finished = true;
            ns::RunLoop::main()->wakeUp();
        });
        // The requests' notices go to the main thread meanwhile.
        if (!ns::testing::pumpMainLoopUntil([&] { return finished.load(); },
                                            std::chrono::seconds(60)))
            state.SkipWithError("no reply within the time-out");
        worker->waitUntilFinished();
        if (!ok)
            state.SkipWithError("a request failed");
    }
    setRates(state, kGetsPerBatch, kSmallBody);
}
BENCHMARK(BM_WRRequestKeepAliveGetsSynchronousOnWorker)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Starts `remaining` requests one after the other, each from the previous one's answer.
void chainGets(int remaining, std::atomic<bool>& finished, std::atomic<bool>& ok)
{
    if (remaining == 0) {
        finished = true;
        return;
    }
    auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(url("/small")));
    std::weak_ptr<WRHTTPRequest> weak = request;
    request->setCompletionBlock([weak, remaining, &finished, &ok] {
        auto done = weak.lock();
        if (!done || !succeeded(*done, kSmallBody)) {
            ok = false;
            finished = true;
            return;
        }
        chainGets(remaining - 1, finished, ok);
    });
    request->setFailedBlock([&finished, &ok] {
        ok = false;
        finished = true;
    });
    request->startAsynchronous();
}

void BM_WRRequestKeepAliveGetsAsynchronous(benchmark::State& state)
{
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server("/small").clearLog();
        std::atomic<bool> finished{false};
        std::atomic<bool> ok{true};
        chainGets(kGetsPerBatch, finished, ok);
        if (!ns::testing::pumpMainLoopUntil([&] { return finished.load(); },
                                            std::chrono::seconds(60)))
            state.SkipWithError("no reply within the time-out");
        if (!ok)
            state.SkipWithError("a request failed");
    }
    setRates(state, kGetsPerBatch, kSmallBody);
}
BENCHMARK(BM_WRRequestKeepAliveGetsAsynchronous)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WRRequestFormPosts(benchmark::State& state)
{
    const std::string body = formBody();
    const ns::Data picture = ns::Data::fromString(std::string(8192, '\x89'));
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server("/form").clearLog();
        std::atomic<bool> finished{false};
        std::atomic<bool> ok{true};
        auto worker = ns::Thread::detachNewThread([&] {
            for (int i = 0; i < kPostsPerBatch && ok; ++i) {
                // As the chat sends a photo: its fields, then the picture, written to a
                // temporary body file and streamed from it.
                auto request =
                    WRFormDataRequest::requestWithURL(ns::URL::URLWithString(url("/form")));
                request->setPostValue("0123456789abcdef0123456789abcdef", "token");
                request->setPostValue("2", "type");
                request->setPostValue("这是一条反馈消息 with some text", "content");
                request->addData(picture, "photo.png", "image/png", "file");
                request->startSynchronous();
                ok = succeeded(*request, 12);
            }
            finished = true;
            ns::RunLoop::main()->wakeUp();
        });
        if (!ns::testing::pumpMainLoopUntil([&] { return finished.load(); },
                                            std::chrono::seconds(60)))
            state.SkipWithError("no reply within the time-out");
        worker->waitUntilFinished();
        if (!ok)
            state.SkipWithError("a request failed");
    }
    setRates(state, kPostsPerBatch, body.size());
}
BENCHMARK(BM_WRRequestFormPosts)->UseRealTime()->Unit(benchmark::kMillisecond);

void runLargeGet(benchmark::State& state, bool toFile)
{
    const std::string destination = ns::temporaryDirectory() + "wr_http_bench.large";
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server("/large").clearLog();
        auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(url("/large")));
        if (toFile)
            request->setDownloadDestinationPath(destination);
        std::atomic<bool> finished{false};
        auto worker = ns::Thread::detachNewThread([&] {
            request->startSynchronous();
            finished = true;
            ns::RunLoop::main()->wakeUp();
        });
        if (!ns::testing::pumpMainLoopUntil([&] { return finished.load(); },
                                            std::chrono::seconds(60)))
            state.SkipWithError("no reply within the time-out");
        worker->waitUntilFinished();
        bool stored = toFile ? ns::FileManager::defaultManager().fileExistsAtPath(destination)
                             : request->contentLength() == kLargeBody;
        if (!succeeded(*request, kLargeBody) || !stored)
            state.SkipWithError("the download failed");
    }
    ns::FileManager::defaultManager().removeItemAtPath(destination);
    setRates(state, 1, kLargeBody);
}

void BM_WRRequestLargeGetToMemory(benchmark::State& state)
{
    runLargeGet(state, false);
}
BENCHMARK(BM_WRRequestLargeGetToMemory)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WRRequestLargeGetToFile(benchmark::State& state)
{
    runLargeGet(state, true);
}
BENCHMARK(BM_WRRequestLargeGetToFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// MARK: Main-thread waits during a large upload

constexpr size_t kUploadBody = 128 * 1024 * 1024;
constexpr auto kWaitBound = std::chrono::milliseconds(50);

enum class UploadKind { Memory, Compressed, FormPart, FromDisk };

std::shared_ptr<WRHTTPRequest> makeUpload(UploadKind kind, const ns::Data& body)
{
    auto target = ns::URL::URLWithString(url("/upload"));
    if (kind == UploadKind::FormPart) {
        auto form = WRFormDataRequest::requestWithURL(target);
        form->setPostValue("2", "type");
        form->addData(body, "voice.amr", "audio/amr", "file");
        return form;
    }
    auto request = WRHTTPRequest::requestWithURL(target);
    request->setShouldCompressRequestBody(kind == UploadKind::Compressed);
    request->setShouldStreamPostDataFromDisk(kind == UploadKind::FromDisk);
    request->appendPostData(body);
    return request;
}

void BM_WRRequestLargePost(benchmark::State& state, UploadKind kind)
{
    using Clock = std::chrono::steady_clock;
    // Varied enough that compressing it is real work.
    std::vector<uint8_t> bytes(kUploadBody);
    uint32_t seed = 1;
    for (auto& byte : bytes) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<uint8_t>((seed >> 16) % 64);
    }
    const ns::Data body(std::move(bytes));
    Clock::duration worst{};
    int64_t waits = 0;
    int64_t pastBound = 0;
    auto note = [&](Clock::duration wait) {
        ++waits;
        pastBound += wait > kWaitBound;
        worst = std::max(worst, wait);
    };
    for (auto _ : state) {
        state.PauseTiming();
        server("/upload").clearLog();
        auto request = makeUpload(kind, body);
        state.ResumeTiming();
        request->startAsynchronous();
        // Each turn: a task posted to the main thread (one at a time, a millisecond apart, so
        // that the loop also waits as it would for events) and two of the request's accessors.
        auto lastTurn = Clock::now();
        auto lastPost = lastTurn;
        auto posted = std::make_shared<std::atomic<bool>>(false);
        const bool done = ns::testing::pumpMainLoopUntil(
            [&] {
                const auto now = Clock::now();
                note(now - lastTurn);
                if (!*posted && now - lastPost >= std::chrono::milliseconds(1)) {
                    *posted = true;
                    lastPost = now;
                    ns::performOnMainThread(
                        [&note, posted, now] {
                            note(Clock::now() - now);
                            *posted = false;
                        },
                        ns::WaitUntilDone::No);
                }
                benchmark::DoNotOptimize(request->responseStatusCode());
                benchmark::DoNotOptimize(request->totalBytesSent());
                lastTurn = Clock::now();
                note(lastTurn - now);
                return request->isFinished();
            },
            std::chrono::seconds(120));
        ns::testing::drainMainLoop();
        if (!done || request->error() || request->responseStatusCode() != 200)
            state.SkipWithError("the upload failed");
    }
    state.counters["worst_wait_ms"] = std::chrono::duration<double, std::milli>(worst).count();
    state.counters["waits_past_50ms"] = static_cast<double>(pastBound);
    state.counters["waits"] = static_cast<double>(waits);
    setRates(state, 1, kUploadBody);
}

BENCHMARK_CAPTURE(BM_WRRequestLargePost, FromMemory, UploadKind::Memory)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_WRRequestLargePost, Compressed, UploadKind::Compressed)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_WRRequestLargePost, FormPart, UploadKind::FormPart)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_WRRequestLargePost, FromDisk, UploadKind::FromDisk)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// MARK: libcurl

size_t collect(char* bytes, size_t size, size_t count, void* userdata)
{
    static_cast<std::string*>(userdata)->append(bytes, size * count);
    return size * count;
}

size_t writeToFile(char* bytes, size_t size, size_t count, void* userdata)
{
    return std::fwrite(bytes, size, count, static_cast<FILE*>(userdata)) * size;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Easy makeEasy(const std::string& target)
{
    Easy easy(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    // The receive buffer the library's streams use.
    curl_easy_setopt(easy.get(), CURLOPT_BUFFERSIZE, 256L * 1024);
    return easy;
}

bool perform(CURL* easy)
{
    long status = 0;
    return curl_easy_perform(easy) == CURLE_OK &&
           curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

void BM_CurlEasyKeepAliveGets(benchmark::State& state)
{
    const std::string target = url("/small");
    Easy easy = makeEasy(target);
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server("/small").clearLog();
        for (int i = 0; i < kGetsPerBatch; ++i) {
            body.clear();
            if (!perform(easy.get()) || body.size() != kSmallBody)
                state.SkipWithError("the request failed");
        }
        benchmark::DoNotOptimize(body);
    }
    setRates(state, kGetsPerBatch, kSmallBody);
}
BENCHMARK(BM_CurlEasyKeepAliveGets)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlEasyFormPostsForbiddingReuse(benchmark::State& state)
{
    const std::string target = url("/form");
    const std::string form = formBody();
    Easy easy = makeEasy(target);
    std::string body;
    curl_slist* headers = curl_slist_append(
        nullptr, (std::string("Content-Type: multipart/form-data; boundary=") + kBoundary).c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, form.data());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(easy.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server("/form").clearLog();
        for (int i = 0; i < kPostsPerBatch; ++i) {
            body.clear();
            if (!perform(easy.get()) || body.size() != 12)
                state.SkipWithError("the request failed");
        }
    }
    curl_slist_free_all(headers);
    setRates(state, kPostsPerBatch, form.size());
}
BENCHMARK(BM_CurlEasyFormPostsForbiddingReuse)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlEasyLargeGetToMemory(benchmark::State& state)
{
    Easy easy = makeEasy(url("/large"));
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server("/large").clearLog();
        body = std::string();
        if (!perform(easy.get()) || body.size() != kLargeBody)
            state.SkipWithError("the request failed");
        benchmark::DoNotOptimize(body);
    }
    setRates(state, 1, kLargeBody);
}
BENCHMARK(BM_CurlEasyLargeGetToMemory)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlEasyLargeGetToFile(benchmark::State& state)
{
    const std::string destination = ns::temporaryDirectory() + "curl_bench.large";
    Easy easy = makeEasy(url("/large"));
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &writeToFile);
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server("/large").clearLog();
        FILE* file = std::fopen(destination.c_str(), "wb");
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, file);
        bool ok = file && perform(easy.get());
        if (file)
            std::fclose(file);
        if (!ok)
            state.SkipWithError("the request failed");
    }
    std::remove(destination.c_str());
    setRates(state, 1, kLargeBody);
}
BENCHMARK(BM_CurlEasyLargeGetToFile)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // This thread is the platform's main thread: the requests' notices run on its run loop.
    ns::isMainThread();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
