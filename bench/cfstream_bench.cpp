// The platform's HTTP read streams against bare libcurl easy handles, both talking to the loopback
// wire server: 200 keep-alive GETs of 1 KiB in a row, and one GET of 8 MiB. The streams keep
// their connection (equal properties), are answered on a run loop and read at each bytes event:
// on the main loop (a thread hop each way per request), and on the network thread's own loop (as
// an HTTP library that runs its requests there does). Each iteration is one batch; compare the
// times of the stream rows with the curl rows.

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "devserver/WireServer.h"
#include "foundation/CurlEngine.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Testing.h"
#include "foundation/URL.h"

namespace {

constexpr int kRequestsPerBatch = 200;
constexpr size_t kSmallBody = 1024;
constexpr size_t kLargeBody = 8 * 1024 * 1024;
// What a reader takes at each bytes event.
constexpr size_t kReadSize = 256 * 1024;

devserver::WireServer& server()
{
    // Made on first use and kept for the whole run.
    static devserver::WireServer instance;
    static const bool answering = [] {
        instance.reply("/small", devserver::Reply::text(std::string(kSmallBody, 's')));
        instance.reply("/large", devserver::Reply::text(std::string(kLargeBody, 'L')));
        return true;
    }();
    (void)answering;
    return instance;
}

// Runs GETs of `path` one after the other through persistent streams scheduled on `loop`, each
// stream's end starting the next; `done` is called after the last, with the bytes read.
class StreamChain : public std::enable_shared_from_this<StreamChain> {
public:
    StreamChain(std::string path, int count, std::shared_ptr<ns::RunLoop> loop,
                std::function<void(size_t bytes, bool ok)> done)
        : m_message(cf::HTTPMessage::createRequest(
              "GET", *ns::URL::URLWithString(server().url(path)), cf::kHTTPVersion1_1)),
          m_remaining(count), m_loop(std::move(loop)), m_done(std::move(done)), m_buffer(kReadSize)
    {}

    void next()
    {
        if (m_remaining-- == 0) {
            m_stream.reset();
            m_done(m_bytes, true);
            return;
        }
        auto stream = cf::ReadStream::createForHTTPRequest(*m_message);
        stream->setProperty(true, cf::kStreamPropertyHTTPAttemptPersistentConnection);
        stream->setProperty(m_streamID, "WRStreamID");
        std::weak_ptr<StreamChain> weakSelf = shared_from_this();
        stream->setClient(ns::kStreamEventHasBytesAvailable | ns::kStreamEventErrorOccurred |
                              ns::kStreamEventEndEncountered,
                          [weakSelf](cf::ReadStream& stream, ns::StreamEvent event) {
                              if (auto self = weakSelf.lock())
                                  self->handle(stream, event);
                          });
        stream->scheduleInRunLoop(m_loop, ns::kDefaultRunLoopMode);
        stream->open();
        // The previous stream goes once the next has opened, as a library hands connections on.
        m_stream = std::move(stream);
    }

private:
    void handle(cf::ReadStream& stream, ns::StreamEvent event)
    {
        if (event == ns::kStreamEventHasBytesAvailable) {
            int64_t count = stream.read(m_buffer.data(), m_buffer.size());
            if (count > 0)
                m_bytes += static_cast<size_t>(count);
        } else if (event == ns::kStreamEventEndEncountered) {
            next();
        } else {
            m_remaining = 0;
            m_done(m_bytes, false);
        }
    }

    std::shared_ptr<cf::HTTPMessage> m_message;
    // A connection for each path, as each curl handle below has its own: one that carried only
    // small replies starts a large one slowly (the server's send buffer has not grown, and
    // loopback's large segments meet delayed acknowledgements).
    std::string m_streamID;
    int m_remaining;
    std::shared_ptr<ns::RunLoop> m_loop;
    std::function<void(size_t, bool)> m_done;
    std::vector<uint8_t> m_buffer;
    std::shared_ptr<cf::ReadStream> m_stream;
    size_t m_bytes = 0;
};

enum class Where { MainLoop, NetworkThread };

void runStreams(benchmark::State& state, const char* path, int count, size_t expectedBytes,
                Where where)
{
    // One untimed batch first: the connection is opened and the server's thread has its memory.
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        // The server's log would grow by every request of the run.
        server().clearLog();
        std::atomic<bool> finished{false};
        std::atomic<bool> succeeded{false};
        std::atomic<size_t> bytes{0};
        auto done = [&](size_t read, bool ok) {
            bytes = read;
            succeeded = ok;
            finished = true;
            ns::RunLoop::main()->wakeUp();
        };
        auto& engine = ns::CurlEngine::shared();
        auto loop = where == Where::MainLoop ? ns::RunLoop::main() : engine.runLoop();
        auto chain = std::make_shared<StreamChain>(path, count, loop, done);
        if (where == Where::MainLoop)
            chain->next();
        else
            engine.perform([chain] { chain->next(); });
        if (!ns::testing::pumpMainLoopUntil([&] { return finished.load(); }))
            state.SkipWithError("no reply within the time-out");
        if (!succeeded || bytes != expectedBytes * static_cast<size_t>(count))
            state.SkipWithError("a request failed");
        // The chain is let go on the thread it ran on.
        if (where == Where::NetworkThread)
            engine.perform([chain] {});
        warmingUp = false;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(expectedBytes) * count);
}

size_t collect(char* bytes, size_t size, size_t count, void* userdata)
{
    static_cast<std::string*>(userdata)->append(bytes, size * count);
    return size * count;
}

void runCurl(benchmark::State& state, const char* path, int count, size_t expectedBytes)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    std::string url = server().url(path);
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    // The receive buffer the streams use.
    curl_easy_setopt(easy.get(), CURLOPT_BUFFERSIZE, 256L * 1024);
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        server().clearLog();
        for (int i = 0; i < count; ++i) {
            body.clear();
            long status = 0;
            if (curl_easy_perform(easy.get()) != CURLE_OK ||
                curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
                status != 200 || body.size() != expectedBytes)
                state.SkipWithError("the request failed");
        }
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(expectedBytes) * count);
}

void BM_ReadStreamKeepAliveGets(benchmark::State& state)
{
    runStreams(state, "/small", kRequestsPerBatch, kSmallBody, Where::MainLoop);
}
BENCHMARK(BM_ReadStreamKeepAliveGets)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadStreamKeepAliveGetsOnNetworkThread(benchmark::State& state)
{
    runStreams(state, "/small", kRequestsPerBatch, kSmallBody, Where::NetworkThread);
}
BENCHMARK(BM_ReadStreamKeepAliveGetsOnNetworkThread)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlEasyKeepAliveGets(benchmark::State& state)
{
    runCurl(state, "/small", kRequestsPerBatch, kSmallBody);
}
BENCHMARK(BM_CurlEasyKeepAliveGets)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadStreamLargeGet(benchmark::State& state)
{
    runStreams(state, "/large", 1, kLargeBody, Where::MainLoop);
}
BENCHMARK(BM_ReadStreamLargeGet)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadStreamLargeGetOnNetworkThread(benchmark::State& state)
{
    runStreams(state, "/large", 1, kLargeBody, Where::NetworkThread);
}
BENCHMARK(BM_ReadStreamLargeGetOnNetworkThread)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlEasyLargeGet(benchmark::State& state)
{
    runCurl(state, "/large", 1, kLargeBody);
}
BENCHMARK(BM_CurlEasyLargeGet)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // This thread is the platform's main thread: the streams answer on its run loop.
    ns::isMainThread();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
