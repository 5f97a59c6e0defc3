// Sequential form POSTs of a small body to the loopback devserver: through the HTTP client
// (request built, operation queued, run on the library's network thread, answered on the main
// queue), through the platform's URL connection alone, and through a bare libcurl easy handle
// that keeps its connection. Each iteration sends one request and waits for its reply; the
// items-per-second column is requests per second.

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "Libs/NetKit/NKHTTPClient.h"
#include "devserver/Server.h"
#include "foundation/MainThread.h"
#include "foundation/Testing.h"
#include "foundation/URLConnection.h"
#include "foundation/URLResponse.h"

namespace {

constexpr const char* kPath = "/api/form";
constexpr const char* kBody = "user=quorvane&cycle=28&period=5&note=a%20b";

devserver::Server& server()
{
    // Made on first use and kept for the whole run.
    static devserver::Server instance;
    static const bool answering = [] {
        instance.reply(kPath, devserver::Reply::text("{\"result\":0}"));
        return true;
    }();
    (void)answering;
    return instance;
}

ns::Dictionary formParameters()
{
    return ns::Dictionary{{"user", "quorvane"}, {"cycle", 28}, {"period", 5}, {"note", "a b"}};
}

void waitFor(const std::atomic<bool>& done, benchmark::State& state)
{
    if (!ns::testing::pumpMainLoopUntil([&] { return done.load(); }))
        state.SkipWithError("no reply within the time-out");
}

void BM_NKHTTPClientFormPost(benchmark::State& state)
{
    auto client = NKHTTPClient::clientWithBaseURL(*ns::URL::URLWithString(server().url("/api")));
    ns::Dictionary parameters = formParameters();
    for (auto _ : state) {
        std::atomic<bool> done{false};
        bool ok = false;
        client->postPath(
            "form", parameters,
            [&](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value&) {
                ok = true;
                done = true;
            },
            [&](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) { done = true; });
        waitFor(done, state);
        if (!ok)
            state.SkipWithError("the request failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NKHTTPClientFormPost)->UseRealTime();

// The platform's URL loading alone, to tell the library's share from the platform's.
class Collector : public ns::URLConnectionDelegate {
public:
    void connectionDidReceiveResponse(const std::shared_ptr<ns::URLConnection>&,
                                      const std::shared_ptr<const ns::URLResponse>& r) override
    {
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(r);
        ok = http && http->statusCode() == 200;
    }
    void connectionDidReceiveData(const std::shared_ptr<ns::URLConnection>&,
                                  const ns::Data& data) override
    {
        body.append(data);
    }
    void connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>&) override
    {
        done = true;
    }
    void connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>&,
                                    const ns::Error&) override
    {
        ok = false;
        done = true;
    }

    std::atomic<bool> done{false};
    bool ok = false;
    ns::Data body;
};

void BM_URLConnectionFormPost(benchmark::State& state)
{
    ns::MutableURLRequest request(ns::URL::URLWithString(server().url(kPath)));
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
    request.setHTTPBody(ns::Data::fromString(kBody));
    for (auto _ : state) {
        auto collector = std::make_shared<Collector>();
        auto connection = ns::URLConnection::make(request, collector);
        waitFor(collector->done, state);
        if (!collector->ok)
            state.SkipWithError("the request failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_URLConnectionFormPost)->UseRealTime();

size_t collect(char* bytes, size_t size, size_t count, void* userdata)
{
    static_cast<std::string*>(userdata)->append(bytes, size * count);
    return size * count;
}

void BM_CurlEasyFormPost(benchmark::State& state)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    std::string url = server().url(kPath);
    std::string reply;
    // The headers the client sends, so that both carry the same request.
    curl_slist* headers = nullptr;
    for (const char* line : {"Content-Type: application/x-www-form-urlencoded; charset=utf-8",
                             "Accept-Language: en, en-us;q=0.8",
                             "User-Agent: Quorvane/3.2 (iPhone; iOS 8.0; Scale/2.00)",
                             "Accept-Encoding: gzip, deflate", "Expect:"})
        headers = curl_slist_append(headers, line);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    for (auto _ : state) {
        reply.clear();
        long status = 0;
        if (curl_easy_perform(easy.get()) != CURLE_OK ||
            curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            status != 200)
            state.SkipWithError("the request failed");
        benchmark::DoNotOptimize(reply);
    }
    curl_slist_free_all(headers);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurlEasyFormPost)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // This thread is the platform's main thread: the client answers on its run loop.
    ns::isMainThread();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
