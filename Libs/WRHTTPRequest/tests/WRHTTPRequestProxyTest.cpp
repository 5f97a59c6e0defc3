/*
 * Tests how WRHTTPRequest finds and uses a proxy: one named by the caller (plain HTTP, an HTTPS
 * tunnel, SOCKS), one from the proxy environment variables, proxy authentication, and proxy
 * auto-config scripts fetched from a server or a file and run in helper processes under a time
 * limit. The fixture unsets every proxy variable for the test's lifetime and runs a plain origin,
 * a TLS origin, a server of scripts and a proxy server whose gate can demand credentials. make
 * builds a request with a delegate and no certificate check; run starts it and waits for the
 * delegate to hear a new end and for the request to finish; carried sums up what the proxy saw.
 * The runaway-script tests also count script threads and helper processes and measure time on the
 * steady clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "cfnetwork/Proxies.h"
#include "devserver/Authenticator.h"
#include "devserver/ProxyScripts.h"
#include "foundation/DataFromURL.h"
#include "foundation/OperationQueue.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "support/PACHelperTesting.h"
#include "support/RequestTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

using devserver::Authenticator;
using devserver::Reply;
using ns::testing::runMainLoopUntil;
using wrtest::RecordingDelegate;

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers slow the interpreter down several times.
constexpr int kSlowdown = 5;
#else
// Multiplies the time allowed for each runaway script in the test that runs them.
constexpr int kSlowdown = 1;
#endif

// Sets (or, with none, removes) environment variables for its lifetime.
class ScopedEnvironment {
public:
    using Values = std::map<std::string, std::optional<std::string>>;
    // Each variable's earlier value, or its absence, is saved before it is set, so the destructor
    // puts back exactly what was there; only the names given are saved and restored.
    explicit ScopedEnvironment(const Values& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            set(name, value);
    }

private:
    // No value means the variable is removed; setenv with 1 overwrites one that exists.
    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The threads of this process running a proxy script for a request ("WRHTTPRequest PAC", as
// the system shortens it).
size_t pacScriptThreads()
{
    // Counts threads whose name is exactly this truncated form.
    const auto names = cf::testing::threadNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), "WRHTTPRequest P"));
}

// No proxy from the environment unless a test sets one.
ScopedEnvironment::Values noProxies()
{
    // Every proxy variable is mapped to no value, so ScopedEnvironment unsets them all and
    // restores them at the end.
    ScopedEnvironment::Values values;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY", "auto_proxy"})
        values[name] = std::nullopt;
    return values;
}

class ProxyDelegate : public RecordingDelegate {
public:
    // Adds the proxy-authentication call to what RecordingDelegate answers to; without it the
    // request would not call the method below.
    bool respondsTo(Method method) const override
    {
        return method == Method::ProxyAuthenticationNeeded || RecordingDelegate::respondsTo(method);
    }
    void proxyAuthenticationNeededForRequest(WRHTTPRequest&) override { ++asked; }
    // Atomic so a test can read the count while a request is running.
    std::atomic<int> asked{0};
};

class WRHTTPRequestProxy : public ::testing::Test {
protected:
    // m_environment is the first member, so the proxy variables are already unset when the servers
    // are built.
    WRHTTPRequestProxy() : m_secure(secureOptions()), m_proxy(proxyOptions()) {}

    void SetUp() override
    {
        // Both origins serve the page and a redirect to it, so a test can use either scheme.
        for (auto* server : {&m_origin, &m_secure}) {
            server->reply("/page", Reply::text("page"));
            server->reply("/moved", Reply::redirect("/page"));
        }
        devserver::serveProxyScript(m_pacServer, "/direct.pac", "DIRECT");
        devserver::serveProxyScript(m_pacServer, "/proxy.pac", proxyAnswer());
        m_pacServer.reply("/broken.pac", Reply::closeWithoutAnswer());
        m_pacServer.reply("/silent.pac", Reply::neverAnswer());
    }
    void TearDown() override
    {
        wrtest::drainSharedQueue();
        WRHTTPRequest::clearSession();
    }

    static devserver::WireServer::Options secureOptions()
    {
        devserver::WireServer::Options options;
        options.tls = true;
        return options;
    }
    devserver::WireServer::Options proxyOptions()
    {
        devserver::WireServer::Options options;
        options.proxy = true;
        // The gate is read on each request, so a test can turn it on through m_gated after the
        // proxy has started; when it is off, the lambda returns nullopt.
        options.proxyGate = [this](const devserver::LoggedRequest& request) {
            return m_gated ? m_gate.check(request) : std::nullopt;
        };
        return options;
    }
    std::string proxyAnswer() const
    {
        // A script answer that names the fixture's proxy, with DIRECT as the fallback.
        return "PROXY 127.0.0.1:" + std::to_string(m_proxy.port()) + "; DIRECT";
    }

    std::shared_ptr<WRHTTPRequest> make(const std::string& url,
                                        const std::shared_ptr<RecordingDelegate>& delegate)
    {
        auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(url));
        request->setDelegate(delegate);
        // The TLS origin's certificate would not pass a check.
        request->setValidatesSecureCertificate(false);
        return request;
    }
    void run(const std::shared_ptr<WRHTTPRequest>& request,
             const std::shared_ptr<RecordingDelegate>& delegate)
    {
        // Ends are counted before the start, so a delegate shared across runs waits for this
        // request's end and not an earlier one.
        const size_t ended = delegate->count("finished") + delegate->count("failed");
        request->startAsynchronous();
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return delegate->count("finished") + delegate->count("failed") > ended; }));
        // The delegate may hear the end before the request itself reports it has finished.
        ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    }
    // What the proxy carried: "METHOD target" for each request, joined by spaces.
    std::string carried() const
    {
        std::string text;
        for (const auto& request : m_proxy.requests())
            text += (text.empty() ? "" : " ") + request.method + " " + request.target;
        return text;
    }
    std::string hostPort(const devserver::WireServer& server) const
    {
        return "127.0.0.1:" + std::to_string(server.port());
    }

    ScopedEnvironment m_environment{noProxies()};
    devserver::WireServer m_origin;
    devserver::WireServer m_secure;
    devserver::WireServer m_pacServer;
    bool m_gated = false;
    Authenticator m_gate{Authenticator::Scheme::Basic, Authenticator::Party::Proxy, "Gateway",
                         "pat", "open"};
    devserver::WireServer m_proxy;
};

} // namespace

TEST_F(WRHTTPRequestProxy, the_callers_proxy_carries_plain_tunnelled_and_socks_requests)
{
    struct Case {
        const char* name;
        bool secure;
        const char* type;
        std::string expected;
    };
    // Without a type the request goes as an HTTP proxy request with the full URL; https through an
    // HTTP proxy opens a CONNECT tunnel to host and port; through SOCKS the proxy logs "SOCKS5"
    // with host and port.
    const Case cases[] = {
        {"http through an HTTP proxy", false, nullptr, "GET " + m_origin.url("/page")},
        {"https through an HTTP proxy: a tunnel", true, cf::kProxyTypeHTTP,
         "CONNECT " + hostPort(m_secure)},
        {"http through SOCKS", false, cf::kProxyTypeSOCKS, "SOCKS5 " + hostPort(m_origin)},
        {"https through SOCKS", true, cf::kProxyTypeSOCKS, "SOCKS5 " + hostPort(m_secure)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is judged only on what the proxy carried for it.
        m_proxy.clearLog();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto request = make((c.secure ? m_secure : m_origin).url("/page"), delegate);
        request->setProxyHost("127.0.0.1");
        request->setProxyPort(m_proxy.port());
        if (c.type)
            request->setProxyType(c.type);
        run(request, delegate);
        EXPECT_EQ(delegate->count("finished"), 1u);
        EXPECT_EQ(request->responseString(), "page");
        EXPECT_EQ(carried(), c.expected);
    }
}

TEST_F(WRHTTPRequestProxy, the_environment_gives_the_proxy_unless_the_caller_named_a_host)
{
    ScopedEnvironment proxied(
        {{"http_proxy", "http://127.0.0.1:" + std::to_string(m_proxy.port())}});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto looked = make(m_origin.url("/page"), delegate);
    run(looked, delegate);
    // With no host from the caller, the lookup copied the proxy out of the environment into the
    // request.
    EXPECT_EQ(looked->proxyHost(), "127.0.0.1");
    EXPECT_EQ(carried(), "GET " + m_origin.url("/page"));

    // A host without a port: no lookup, and no proxy on the stream either.
    m_proxy.clearLog();
    // The caller named a host and no port: the environment is not read, and the request goes
    // straight to the origin.
    auto portless = make(m_origin.url("/page"), delegate);
    portless->setProxyHost("127.0.0.1");
    run(portless, delegate);
    EXPECT_EQ(delegate->count("finished"), 2u);
    EXPECT_EQ(portless->proxyPort(), 0);
    EXPECT_EQ(carried(), "");
    // The origin saw both requests directly.
    EXPECT_EQ(m_origin.requests("/page").size(), 2u);
}

TEST_F(WRHTTPRequestProxy, proxy_challenges_are_answered_then_remembered)
{
    m_gated = true;
    auto delegate = std::make_shared<ProxyDelegate>();
    auto first = make(m_origin.url("/page"), delegate);
    first->setProxyHost("127.0.0.1");
    first->setProxyPort(m_proxy.port());
    first->setProxyUsername("pat");
    first->setProxyPassword("open");
    run(first, delegate);
    ASSERT_EQ(delegate->count("finished"), 1u);
    auto seen = m_proxy.requests();
    // The first request goes without credentials and gets the challenge; the second carries the
    // proxy credentials.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].header("Proxy-Authorization"));
    EXPECT_EQ(seen[1].header("Proxy-Authorization"), "Basic cGF0Om9wZW4=");
    EXPECT_EQ(first->proxyAuthenticationRealm(), "Gateway");
    // The accepted credentials are kept for the session, which TearDown's clearSession empties.
    ASSERT_EQ(WRHTTPRequest::sessionProxyCredentialsStore().size(), 1u);

    // The next request through the proxy sends them at once, also beside a caller's own
    // "Authorization".
    m_proxy.clearLog();
    auto later = make(m_origin.url("/page"), delegate);
    later->setProxyHost("127.0.0.1");
    later->setProxyPort(m_proxy.port());
    later->addRequestHeader("Authorization", "Bearer token");
    run(later, delegate);
    ASSERT_EQ(delegate->count("finished"), 2u);
    // One request only: the stored credentials go with the first try, with no challenge.
    ASSERT_EQ(m_proxy.requests().size(), 1u);
    EXPECT_EQ(m_proxy.requests()[0].header("Proxy-Authorization"), "Basic cGF0Om9wZW4=");
    EXPECT_EQ(m_proxy.requests()[0].header("Authorization"), "Bearer token");
    // Stored credentials were used without asking the delegate.
    EXPECT_EQ(delegate->asked.load(), 0);
}

TEST_F(WRHTTPRequestProxy, a_refused_proxy_answer_asks_the_delegate_once_and_waits)
{
    m_gated = true;
    auto delegate = std::make_shared<ProxyDelegate>();
    auto request = make(m_origin.url("/page"), delegate);
    request->setProxyHost("127.0.0.1");
    request->setProxyPort(m_proxy.port());
    request->setProxyUsername("pat");
    request->setProxyPassword("wrong");
    request->startAsynchronous();
    // The wrong password makes the proxy refuse, and the delegate is asked.
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->asked.load() == 1; }));
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    // The old credentials are not tried again behind the delegate's back.
    EXPECT_EQ(m_proxy.requests().size(), 2u);
    EXPECT_EQ(delegate->asked.load(), 1);
    EXPECT_FALSE(request->isFinished());

    request->setProxyPassword("open");
    // The retry uses the new password, and the request ends without the delegate being asked
    // again.
    request->retryUsingSuppliedCredentials();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("finished") == 1; }));
    EXPECT_EQ(delegate->asked.load(), 1);
    EXPECT_EQ(m_proxy.requests().size(), 3u);
}

TEST_F(WRHTTPRequestProxy, a_pac_script_from_the_system_settings_names_the_proxy_once)
{
    // auto_proxy points the system settings at the script server's script.
    ScopedEnvironment pac({{"auto_proxy", m_pacServer.url("/proxy.pac")}});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = make(m_origin.url("/moved"), delegate);
    run(request, delegate);
    ASSERT_EQ(delegate->count("finished"), 1u);
    EXPECT_EQ(request->responseString(), "page");
    // Both the redirect and its target went through the proxy.
    EXPECT_EQ(carried(), "GET " + m_origin.url("/moved") + " GET " + m_origin.url("/page"));
    // The redirect kept the proxy: the script was fetched once.
    EXPECT_EQ(m_pacServer.requests("/proxy.pac").size(), 1u);
    // The shared queue is back at its width of 4 once the script fetch is over.
    EXPECT_EQ(WRHTTPRequest::sharedQueue()->maxConcurrentOperationCount(), 4);
}

TEST_F(WRHTTPRequestProxy, scripts_that_say_direct_or_cannot_be_had_leave_the_request_direct)
{
    // A Latin-1 file is not valid UTF-8: it is read as Latin-1.
    const std::string latin1 =
        devserver::writeProxyScript(ns::Sandbox::temporaryDirectory(), "wr-latin1.pac",
                                    devserver::latin1ProxyScript(proxyAnswer()));
    struct Case {
        const char* name;
        ns::URL script;
        bool proxied;
    };
    const Case cases[] = {
        {"a Latin-1 file", ns::URL::fileURLWithPath(latin1), true},
        {"DIRECT", wrtest::urlOf(m_pacServer, "/direct.pac"), false},
        {"a failed fetch", wrtest::urlOf(m_pacServer, "/broken.pac"), false},
        {"a missing file", ns::URL::fileURLWithPath(latin1 + ".missing"), false},
        {"another scheme", *ns::URL::URLWithString("ftp://127.0.0.1/x.pac"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_proxy.clearLog();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto request = make(m_origin.url("/page"), delegate);
        request->setPACurl(c.script);
        run(request, delegate);
        EXPECT_EQ(delegate->count("finished"), 1u);
        EXPECT_EQ(delegate->count("failed"), 0u);
        // Only the Latin-1 script sends the request through the proxy; in every other case the
        // proxy carries nothing.
        EXPECT_EQ(carried(), c.proxied ? "GET " + m_origin.url("/page") : "");
        EXPECT_EQ(WRHTTPRequest::sharedQueue()->maxConcurrentOperationCount(), 4);
    }
}

TEST_F(WRHTTPRequestProxy, the_shared_queue_widens_by_one_while_a_script_is_fetched)
{
    ns::testing::ManualClock clock;
    auto queue = WRHTTPRequest::sharedQueue();
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled mid-fetch" : "fetch timed out");
        m_pacServer.clearLog();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto request = make(m_origin.url("/page"), delegate);
        // The script server never answers this path, so the fetch stays open until it is cancelled
        // or times out.
        request->setPACurl(wrtest::urlOf(m_pacServer, "/silent.pac"));
        request->startAsynchronous();
        ASSERT_TRUE(wrtest::waitForRequests(m_pacServer, "/silent.pac", 1));
        wrtest::syncWithNetworkThread();
        // While the script is fetched the shared queue runs one more operation than its width of
        // 4.
        EXPECT_EQ(queue->maxConcurrentOperationCount(), 5);
        if (cancel) {
            wrtest::cancelAndFinish(request);
            // A cancel during the fetch ends the request with the cancelled error.
            EXPECT_EQ(request->error()->code(), WRRequestCancelledErrorType);
        } else {
            // A late script: the request goes direct and reports nothing of it.
            clock.advance(11);
            ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("finished") == 1; }));
            EXPECT_EQ(delegate->count("failed"), 0u);
            EXPECT_EQ(carried(), "");
        }
        // In both cases the width goes back to 4 once the fetch is over.
        ASSERT_TRUE(runMainLoopUntil([&] { return queue->maxConcurrentOperationCount() == 4; }));
    }
}

TEST_F(WRHTTPRequestProxy, a_script_that_never_ends_is_stopped_and_holds_up_nothing_meanwhile)
{
    using Clock = std::chrono::steady_clock;
    // Collects log lines, so the test can count the one that reports each script's failure.
    ns::testing::LogCapture capture;
    // Ten scripts that keep the interpreter busy each its own way (five inside built-in
    // functions that no count of instructions reaches), one request each, all at once (on a
    // queue of their own, which runs them all); and one more, cancelled while its script runs.
    std::vector<devserver::RunawayProxyScript> scripts;
    // Keeps just these ten named scripts, which the assertion below checks were all found.
    for (const auto& each : devserver::runawayProxyScripts()) {
        if (each.what == "an endless loop" || each.what == "a regular expression that backtracks" ||
            each.what == "indexOf of a 4 KiB needle in 2 MiB" ||
            each.what == "a string that doubles" ||
            each.what == "recursion to the limit, again and again" ||
            each.what == "trim() of 8 MiB of blanks" ||
            each.what == "+s of an 8 MiB digit string" ||
            each.what == "Uint8Array.set(Float64Array)" ||
            each.what == "Uint8Array.set of 12 MiB" ||
            each.what == "charCodeAt at random places of a non-ASCII string")
            scripts.push_back(each);
    }
    ASSERT_EQ(scripts.size(), 10u);
    auto queue = std::make_shared<ns::OperationQueue>();
    // As many concurrent operations as scripts, so all of them run at once.
    queue->setMaxConcurrentOperationCount(static_cast<int>(scripts.size()));
    auto delegate = std::make_shared<RecordingDelegate>();
    // Writes a script to its own file, named by its index, and gives its file URL.
    auto scriptURL = [&](size_t index) {
        return ns::URL::fileURLWithPath(devserver::writeProxyScript(
            ns::Sandbox::temporaryDirectory(), "wr-runaway-" + std::to_string(index) + ".pac",
            scripts[index].script));
    };
    // Index of the trim() script; if none matched, find_if gives the end and the index equals the
    // size, which the assertion rejects.
    const size_t trimming = static_cast<size_t>(
        std::find_if(scripts.begin(), scripts.end(),
                     [](const auto& each) { return each.what.starts_with("trim()"); }) -
        scripts.begin());
    ASSERT_LT(trimming, scripts.size());
    auto cancelled = make(m_origin.url("/page"), delegate);
    cancelled->setPACurl(scriptURL(trimming));
    queue->addOperation(cancelled);
    std::vector<pid_t> working;
    // Waits until exactly one script thread and one helper are seen, and keeps that helper's pid.
    ASSERT_TRUE(runMainLoopUntil([&] {
        working = cf::testing::pacHelpersIn('R');
        return pacScriptThreads() == 1 && working.size() == 1;
    }));

    // Cancelled while its script runs: the request ends at once, and so does the script: its
    // thread and its helper process are gone.
    const auto cancelledAt = Clock::now();
    // True when the step returned in under 100 ms of wall-clock time.
    auto quick = [](auto&& step) {
        const auto before = Clock::now();
        step();
        return Clock::now() - before < std::chrono::milliseconds(100);
    };
    // Cancelling must not wait for the script to end.
    EXPECT_TRUE(quick([&] { cancelled->clearDelegatesAndCancel(); }));
    // The request ends, the script thread is gone and the helper that ran it is no longer listed.
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto helpers = cf::testing::pacHelperProcesses();
        return cancelled->isFinished() && pacScriptThreads() == 0 &&
               std::none_of(helpers.begin(), helpers.end(),
                            [&](const auto& each) { return each.pid == working[0]; });
    }));
    EXPECT_LT(Clock::now() - cancelledAt, std::chrono::seconds(1));

    std::vector<std::shared_ptr<WRHTTPRequest>> requests;
    const auto started = Clock::now();
    for (size_t index = 0; index < scripts.size(); ++index) {
        // Each request gets its own query, so its log line can be matched to it.
        auto request = make(m_origin.url("/page?" + std::to_string(index)), delegate);
        request->setPACurl(scriptURL(index));
        queue->addOperation(request);
        requests.push_back(request);
    }
    // All ten scripts are running at the same time.
    ASSERT_TRUE(runMainLoopUntil([&] { return pacScriptThreads() == scripts.size(); }));

    // While the scripts run: the requests' accessors answer at once, and requests of this library
    // and of the platform's URL loading (the other HTTP library's) go on.
    EXPECT_TRUE(quick([&] { (void)requests[0]->url(), (void)requests[0]->proxyHost(); }));
    auto otherDelegate = std::make_shared<RecordingDelegate>();
    auto other = make(m_origin.url("/page"), otherDelegate);
    // A request with no script goes through while the scripts run.
    run(other, otherDelegate);
    EXPECT_EQ(other->responseString(), "page");
    // The platform's URL loading also still works meanwhile.
    EXPECT_EQ(ns::dataWithContentsOfURL(wrtest::urlOf(m_origin, "/page")),
              ns::Data::fromString("page"));
    // All of the above, from the start of the ten, took under 4 s.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(4));

    // Each is stopped after 5 s, whatever keeps it busy: the request goes direct, and the log
    // says so once.
    std::vector<std::optional<Clock::duration>> took(requests.size());
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (size_t index = 0; index < requests.size(); ++index) {
                if (!took[index] && requests[index]->isFinished())
                    took[index] = Clock::now() - started;
            }
            return std::all_of(took.begin(), took.end(), [](const auto& each) { return each; });
        },
        std::chrono::seconds(10)));
    const std::vector<std::string> logged = capture.lines();
    for (size_t index = 0; index < requests.size(); ++index) {
        SCOPED_TRACE(scripts[index].what);
        // 5500 ms without sanitizers; with kSlowdown 5 the bound is 5500 + 500 × 4 = 7500 ms.
        EXPECT_LT(*took[index], std::chrono::milliseconds(5500 + 500 * (kSlowdown - 1)));
        EXPECT_FALSE(requests[index]->error());
        EXPECT_EQ(requests[index]->responseString(), "page");
        const std::string expected = "WRHTTPRequest: proxy script for " +
                                     m_origin.url("/page?" + std::to_string(index)) +
                                     " failed (ran past 5 s); connecting directly";
        // Exactly one such line for each request: not missing, and not repeated.
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [&](const std::string& line) {
                                    return line.find(expected) != std::string::npos;
                                }),
                  1);
    }
    // Every request went direct.
    EXPECT_EQ(carried(), "");
    ns::testing::drainMainLoop();
    EXPECT_EQ(delegate->count("failed"), 0u);
    // A script's thread ends once it has handed its answer over, and no helper works on.
    EXPECT_TRUE(runMainLoopUntil(
        [] { return pacScriptThreads() == 0 && cf::testing::pacHelpersIn('R').empty(); },
        std::chrono::seconds(1)));
}

TEST_F(WRHTTPRequestProxy, a_script_whose_helper_crashes_or_is_killed_leaves_the_request_direct)
{
    ns::testing::LogCapture capture;
    // A crash leaves no core file behind (the soft limit only, which the helper inherits: the
    // hard one stays as it was).
    rlimit noCore{};
    // Reads the current limits so only the soft one is changed.
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &noCore), 0);
    noCore.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    const ns::URL script = ns::URL::fileURLWithPath(
        devserver::writeProxyScript(ns::Sandbox::temporaryDirectory(), "wr-endless.pac",
                                    "function FindProxyForURL(url, host) { for (;;) {} }"));
    // A crash and a kill: either way the request goes direct.
    for (int signal : {SIGSEGV, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        auto delegate = std::make_shared<RecordingDelegate>();
        auto request = make(m_origin.url("/page?" + std::to_string(signal)), delegate);
        request->setPACurl(script);
        request->startAsynchronous();
        std::vector<pid_t> working;
        // Waits for the one helper that runs this request's script and keeps its pid for the kill.
        ASSERT_TRUE(runMainLoopUntil([&] {
            working = cf::testing::pacHelpersIn('R');
            return working.size() == 1;
        }));
        ASSERT_EQ(::kill(working[0], signal), 0);
        ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
        // The helper's end is not a failure of the request, which finishes directly.
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseString(), "page");
        EXPECT_EQ(carried(), "");
        // The signal it ended by (AddressSanitizer turns a crash into an abort).
        const std::string expected = "WRHTTPRequest: proxy script for " +
                                     m_origin.url("/page?" + std::to_string(signal)) +
                                     " failed (The PAC helper ended before it answered (signal ";
        const auto logged = capture.lines();
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [&](const std::string& line) {
                                    return line.find(expected) != std::string::npos &&
                                           line.ends_with(")); connecting directly");
                                }),
                  1);
        // Reaped: no zombie is left.
        const auto helpers = cf::testing::pacHelperProcesses();
        // The dead helper is no longer listed, so it was reaped and not left behind.
        EXPECT_TRUE(std::none_of(helpers.begin(), helpers.end(),
                                 [&](const auto& each) { return each.pid == working[0]; }));
    }
}
