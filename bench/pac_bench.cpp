// Proxy auto-configuration scripts, per URL asked:
// - an ordinary script (a company's: plain names and its own domains direct, the rest through
//   its proxy, by scheme) asked for one URL after another, as a page's requests ask it;
// - a new script each time (its text differs by a comment), so that every answer starts the
//   script afresh;
// - 50 WRHTTPRequests in a row whose PAC file (read from disk for each, as the library does)
//   names a direct connection, against the same requests with no PAC file: what a script adds
//   to a request.
// Compare the time per answer, and the requests' time per request with and without the script.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "cfnetwork/ProxyAutoConfiguration.h"
#include "devserver/WireServer.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Testing.h"
#include "foundation/URL.h"

namespace {

constexpr int kRequestsPerBatch = 50;

// A company's script: 40 domains of its own and its plain host names go direct, "https" through
// one proxy, the rest through another.
std::string ordinaryScript()
{
    std::string script = "var own = [";
    for (int i = 0; i < 40; ++i)
        script += (i ? ", " : "") + std::string("'.unit") + std::to_string(i) + ".corp.example'";
    script += "];\n"
              "function FindProxyForURL(url, host) {\n"
              "    if (isPlainHostName(host) || shExpMatch(host, '10.*') ||\n"
              "        shExpMatch(host, '192.168.*'))\n"
              "        return 'DIRECT';\n"
              "    for (var i = 0; i < own.length; i++)\n"
              "        if (dnsDomainIs(host, own[i])) return 'DIRECT';\n"
              "    if (url.substring(0, 6) === 'https:')\n"
              "        return 'PROXY secure.corp.example:8443; DIRECT';\n"
              "    return 'PROXY proxy.corp.example:3128; DIRECT';\n"
              "}\n";
    return script;
}

void BM_PACAnswerSameScript(benchmark::State& state)
{
    const std::string script = ordinaryScript();
    const auto url = *ns::URL::URLWithString("http://www.example.com/news/index.html");
    for (auto _ : state) {
        auto proxies = cf::copyProxiesForAutoConfigurationScript(script, url, nullptr);
        if (!proxies || proxies->size() != 2)
            state.SkipWithError("the script gave no answer");
    }
}
BENCHMARK(BM_PACAnswerSameScript)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PACAnswerNewScript(benchmark::State& state)
{
    const std::string script = ordinaryScript();
    const auto url = *ns::URL::URLWithString("http://www.example.com/news/index.html");
    int counter = 0;
    for (auto _ : state) {
        auto proxies = cf::copyProxiesForAutoConfigurationScript(
            script + "// " + std::to_string(++counter) + "\n", url, nullptr);
        if (!proxies || proxies->size() != 2)
            state.SkipWithError("the script gave no answer");
    }
}
BENCHMARK(BM_PACAnswerNewScript)->UseRealTime()->Unit(benchmark::kMicrosecond);

devserver::WireServer& server()
{
    // Made on first use and kept for the whole run.
    static devserver::WireServer server;
    static const bool answering = [] {
        server.reply("/page", devserver::Reply::text("page"));
        return true;
    }();
    (void)answering;
    return server;
}

const std::string& directScriptPath()
{
    static const std::string path = [] {
        auto file = std::filesystem::temp_directory_path() /
                    ("quorvane-pac-bench-" + std::to_string(::getpid()) + ".pac");
        std::ofstream(file) << "function FindProxyForURL(url, host) {\n"
                               "    return isPlainHostName(host) || host === '127.0.0.1' ?\n"
                               "        'DIRECT' : 'PROXY proxy.corp.example:3128';\n"
                               "}\n";
        return file.string();
    }();
    return path;
}

// Starts `remaining` requests one after the other, each from the previous one's answer.
void chainGets(int remaining, bool withScript, std::atomic<bool>& finished, std::atomic<bool>& ok)
{
    if (remaining == 0) {
        finished = true;
        return;
    }
    auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(server().url("/page")));
    if (withScript)
        request->setPACurl(ns::URL::fileURLWithPath(directScriptPath()));
    std::weak_ptr<WRHTTPRequest> weak = request;
    request->setCompletionBlock([weak, remaining, withScript, &finished, &ok] {
        auto done = weak.lock();
        if (!done || done->error() || done->responseStatusCode() != 200 ||
            !done->proxyHost().empty()) {
            ok = false;
            finished = true;
            return;
        }
        chainGets(remaining - 1, withScript, finished, ok);
    });
    request->setFailedBlock([&finished, &ok] {
        ok = false;
        finished = true;
    });
    request->startAsynchronous();
}

void runRequests(benchmark::State& state, bool withScript)
{
    bool warmingUp = true;
    while (warmingUp || state.KeepRunning()) {
        warmingUp = false;
        std::atomic<bool> finished{false};
        std::atomic<bool> ok{true};
        chainGets(kRequestsPerBatch, withScript, finished, ok);
        if (!ns::testing::pumpMainLoopUntil([&] { return finished.load(); },
                                            std::chrono::seconds(60)))
            state.SkipWithError("no reply within the time-out");
        if (!ok)
            state.SkipWithError("a request failed");
    }
    state.counters["requests/s"] =
        benchmark::Counter(kRequestsPerBatch, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WRRequestsWithPACFile(benchmark::State& state)
{
    runRequests(state, true);
}
BENCHMARK(BM_WRRequestsWithPACFile)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WRRequestsWithoutPAC(benchmark::State& state)
{
    runRequests(state, false);
}
BENCHMARK(BM_WRRequestsWithoutPAC)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // This thread is the platform's main thread: the requests' notices run on its run loop.
    ns::isMainThread();
    // The machine's own proxy settings would add their lookups to one row and not the other.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY", "auto_proxy", "AUTO_PROXY"})
        ::unsetenv(name);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(directScriptPath());
    return 0;
}
