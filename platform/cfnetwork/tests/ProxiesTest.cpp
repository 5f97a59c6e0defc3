/*
 * Tests proxy lookup end to end: settings read from environment variables, per-URL choices derived
 * from them, PAC scripts run in helper processes under time and stop limits, and streams that
 * reach a TLS origin through an HTTP CONNECT tunnel or through SOCKS. describe flattens a proxy
 * list into one line of text, so each expectation is a single string compare. Tests that run PAC
 * scripts then check the helper processes by state, running ('R') or ended ('Z'), to show that
 * none is left working. The stream tests use local wire servers, one as origin and one as proxy,
 * and inspect each server's request log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/Proxies.h"
#include "cfnetwork/ProxyAutoConfiguration.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "devserver/Authenticator.h"
#include "devserver/ProxyScripts.h"
#include "devserver/WireServer.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "foundation/URL.h"
#include "support/PACHelperTesting.h"
#include "support/StreamTesting.h"
#include "testmain/Testing.h"

using cf::ReadStream;
using cf::testing::request;
using cf::testing::run;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers slow the interpreter down several times.
constexpr int kSlowdown = 5;
#else
// Multiplies the time bounds below, and is 1 when no sanitizer is built in.
constexpr int kSlowdown = 1;
#endif

// Sets (or, with none, removes) environment variables for its lifetime.
class ScopedEnvironment {
public:
    using Values = std::map<std::string, std::optional<std::string>>;
    // Saves each variable's current value, or its absence, before changing it, so the destructor
    // can put back exactly what was there.
    explicit ScopedEnvironment(const Values& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    // Restores the saved state. Nested instances end in reverse order of scope, so the outer one
    // restores last.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            set(name, value);
    }

private:
    // setenv with overwrite set to 1 replaces an existing value, and a null optional removes the
    // variable.
    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Dereferences without a check, so the text must parse as a URL.
ns::URL url(const std::string& text)
{
    return *ns::URL::URLWithString(text);
}

// "HTTP host:port", "SOCKS host:port", "none", one entry a line.
std::string describe(const std::optional<ns::Array>& proxies)
{
    if (!proxies)
        return "(no answer)";
    std::string text;
    for (const auto& entry : *proxies) {
        std::string type = entry[cf::kProxyTypeKey].stringValue();
        if (type == cf::kProxyTypeNone) {
            text += "none;";
        } else if (type == cf::kProxyTypeAutoConfigurationURL) {
            auto script = entry[cf::kProxyAutoConfigurationURLKey].asObjectOf<ns::URL>();
            // A PAC entry without a usable URL object prints as '?'.
            text += "PAC " + (script ? script->absoluteString() : "?") + ";";
        } else {
            // Any type not matched as none, PAC, HTTP or HTTPS prints as SOCKS.
            std::string kind = type == cf::kProxyTypeHTTP    ? "HTTP"
                               : type == cf::kProxyTypeHTTPS ? "HTTPS"
                                                             : "SOCKS";
            text += kind + " " + entry[cf::kProxyHostNameKey].stringValue() + ":" +
                    std::to_string(entry[cf::kProxyPortNumberKey].integerValue()) + ";";
        }
    }
    return text;
}

// Runs a script with the default limits and returns the proxy list, or no list with the error
// filled in.
std::optional<ns::Array> runScript(const std::string& script, const std::string& address,
                                   std::optional<ns::Error>* error = nullptr)
{
    return cf::copyProxiesForAutoConfigurationScript(script, url(address), error);
}

} // namespace

TEST(Proxies, system_settings_come_from_the_environment)
{
    // Both the lower- and upper-case names are set, so whatever the machine has is replaced; the
    // upper-case ones are removed.
    ScopedEnvironment environment(
        ScopedEnvironment::Values{{"http_proxy", "http://proxy.example:3128/"},
                                  {"https_proxy", "secure.example:8443"},
                                  {"HTTPS_PROXY", std::nullopt},
                                  {"all_proxy", "socks5://[::1]"},
                                  {"ALL_PROXY", std::nullopt},
                                  {"no_proxy", "intra.example, .corp,localhost"},
                                  {"NO_PROXY", std::nullopt},
                                  {"auto_proxy", std::nullopt},
                                  {"AUTO_PROXY", std::nullopt}});
    // The scheme and trailing slash are stripped, giving host proxy.example and port 3128.
    // all_proxy names [::1] with no port, so its brackets go and the SOCKS port falls back to
    // 1080.
    ns::Dictionary settings = cf::copySystemProxySettings();
    EXPECT_EQ(settings[cf::kNetworkProxiesHTTPProxy].stringValue(), "proxy.example");
    EXPECT_EQ(settings[cf::kNetworkProxiesHTTPPort].integerValue(), 3128);
    EXPECT_EQ(settings[cf::kNetworkProxiesSOCKSProxy].stringValue(), "::1");
    EXPECT_EQ(settings[cf::kNetworkProxiesSOCKSPort].integerValue(), 1080);

    // Exclusions match a listed host and its subdomains, and the leading dot in .corp still
    // matches corp itself but not notcorp. https uses https_proxy even though that value has no
    // scheme, and ftp falls through to the SOCKS proxy alone.
    const std::pair<const char*, const char*> cases[] = {
        {"http://a.example/x", "HTTP proxy.example:3128;SOCKS ::1:1080;"},
        {"https://a.example/x", "HTTPS secure.example:8443;SOCKS ::1:1080;"},
        {"http://intra.example/", "none;"},
        {"http://www.intra.example/", "none;"},
        {"http://host.corp/", "none;"},
        {"http://corp/", "none;"},
        {"http://notcorp/", "HTTP proxy.example:3128;SOCKS ::1:1080;"},
        {"http://localhost:8080/", "none;"},
        {"ftp://a.example/", "SOCKS ::1:1080;"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(describe(cf::copyProxiesForURL(url(address), settings)), expected) << address;
    // Empty settings give a single direct entry.
    EXPECT_EQ(describe(cf::copyProxiesForURL(url("http://a.example/"), ns::Dictionary())), "none;");
    // A file URL gets no list at all.
    EXPECT_FALSE(cf::copyProxiesForURL(url("file:///tmp/x"), settings));

    // A PAC script named in the settings comes first of all.
    ScopedEnvironment pac(
        ScopedEnvironment::Values{{"auto_proxy", "http://wpad.example/proxy.pac"}});
    // The PAC entry replaces everything, even for a host that no_proxy exempts.
    EXPECT_EQ(describe(cf::copyProxiesForURL(url("http://intra.example/"),
                                             cf::copySystemProxySettings())),
              "PAC http://wpad.example/proxy.pac;");
}

TEST(Proxies, a_pac_script_answers_per_url)
{
    const std::string script = R"(function FindProxyForURL(url, host) {
        return isPlainHostName(host) ? "DIRECT" : "PROXY p:8080; DIRECT";
    })";
    // DIRECT becomes "none;", and the PROXY entry becomes HTTP or HTTPS depending on the URL being
    // asked about.
    EXPECT_EQ(describe(runScript(script, "http://intra/")), "none;");
    EXPECT_EQ(describe(runScript(script, "http://a.example/")), "HTTP p:8080;none;");
    EXPECT_EQ(describe(runScript(script, "https://a.example/")), "HTTPS p:8080;none;");

    // Spaces around entries are trimmed, SOCKS5 reads as SOCKS, and HTTPS without a port gets 443.
    // The bracketed IPv6 host loses its brackets, and both the unknown BOGUS entry and the bare
    // PROXY with no host are dropped.
    EXPECT_EQ(describe(runScript(
                  "function FindProxyForURL(u, h) { return ' SOCKS5 s:1081 ;HTTPS t ; BOGUS x:1;"
                  " PROXY [::1]:99; PROXY'; }",
                  "http://a.example/")),
              "SOCKS s:1081;HTTPS t:443;HTTP ::1:99;");

    // Each script fails a different way (syntax, a throw, no FindProxyForURL, a result that is not
    // text, unbounded memory), yet all report the same domain and the kPACFileError code.
    const std::pair<const char*, const char*> broken[] = {
        {"function FindProxyForURL(url, host) { return \"DIRECT\"", "syntax"},
        {"function FindProxyForURL(url, host) { throw new Error('no'); }", "throws"},
        {"var x = 1;", "no function"},
        {"function FindProxyForURL(url, host) { return 42; }", "not text"},
        {"function FindProxyForURL(url, host) { var s = 'x'; while (true) s += s; }", "memory"},
    };
    for (const auto& [text, name] : broken) {
        std::optional<ns::Error> error;
        EXPECT_FALSE(runScript(text, "http://a.example/", &error)) << name;
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->domain(), cf::kErrorDomainCFNetwork) << name;
        EXPECT_EQ(error->code(), cf::NetworkErrorCode::kPACFileError) << name;
    }
}

TEST(Proxies, a_pac_script_that_runs_too_long_is_stopped)
{
    const std::string endless = "function FindProxyForURL(url, host) { for (;;) {} }";
    const std::string slowTop =
        "for (;;) {} function FindProxyForURL(url, host) { return 'DIRECT'; }";
    // A pattern that backtracks for a billion steps (seconds) runs inside the interpreter's
    // matcher, not as script.
    const std::string backtracking = "function FindProxyForURL(url, host) { return "
                                     "/^(a+)+$/.test(Array(30).join('a') + 'b') ? 'DIRECT' : "
                                     "'PROXY p:1'; }";
    // Each call copies 12 MiB without running an instruction.
    const std::string copying =
        "var from = new Uint8Array(12 << 20), to = new Uint8Array(12 << 20);\n"
        "function FindProxyForURL(url, host) { for (;;) to.set(from); }";
    // Read by the stop callbacks on the caller thread while the main thread sets it.
    std::atomic<bool> stop{false};
    struct Case {
        const char* name;
        const std::string& script;
        cf::PACScriptLimits limits;
        int64_t code;
        const char* description;
    };
    // The four time-out cases keep a script busy in different places: a function call, the top
    // level, the regular expression matcher and a built-in copy. The stop cases use a 60 s limit,
    // so only the callback can end them.
    const Case cases[] = {
        {"a call that never returns",
         endless,
         {0.2, {}},
         cf::NetworkErrorCode::kPACScriptTimedOut,
         "The PAC script ran past 0.2 s"},
        {"a top level that never ends",
         slowTop,
         {0.2, {}},
         cf::NetworkErrorCode::kPACScriptTimedOut,
         "The PAC script ran past 0.2 s"},
        {"a regular expression that backtracks",
         backtracking,
         {0.2, {}},
         cf::NetworkErrorCode::kPACScriptTimedOut,
         "The PAC script ran past 0.2 s"},
        {"a built-in function that works on",
         copying,
         {0.2, {}},
         cf::NetworkErrorCode::kPACScriptTimedOut,
         "The PAC script ran past 0.2 s"},
        {"stopped by its caller while a built-in function works",
         copying,
         {60, [&] { return stop.load(); }},
         cf::NetworkErrorCode::kPACScriptStopped,
         "The PAC script was stopped"},
        {"stopped by its caller",
         endless,
         {60, [&] { return stop.load(); }},
         cf::NetworkErrorCode::kPACScriptStopped,
         "The PAC script was stopped"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Reset before each case, since the previous stop case left it true.
        stop = false;
        std::optional<ns::Error> error;
        bool answered = true;
        std::chrono::steady_clock::duration took{};
        // The call blocks, so it runs on another thread while this one watches the helpers and
        // sets the stop flag.
        std::thread caller([&] {
            const auto started = std::chrono::steady_clock::now();
            answered = cf::copyProxiesForAutoConfigurationScript(
                           each.script, url("http://a.example/"), &error, each.limits)
                           .has_value();
            took = std::chrono::steady_clock::now() - started;
        });
        // A caller that stops the script asks once it runs.
        if (each.limits.shouldStop) {
            // Waits until a helper process is running, so the stop hits a script in progress
            // rather than one that has not started.
            runMainLoopUntil([] { return !cf::testing::pacHelpersIn('R').empty(); });
            stop = true;
        }
        caller.join();
        EXPECT_FALSE(answered);
        // Bounds the whole call, helper start-up included, at one second times kSlowdown.
        EXPECT_LT(took, std::chrono::milliseconds(1000 * kSlowdown));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), each.code);
        EXPECT_EQ(error->localizedDescription(), each.description);
        // No helper keeps working on it.
        EXPECT_TRUE(runMainLoopUntil([] { return cf::testing::pacHelpersIn('R').empty(); },
                                     std::chrono::seconds(1)));
    }
    // A script that answers in time is not affected by the limit. (The limit counts the start
    // of the script's helper too, which the sanitizers slow down: the first answer has the
    // usual limit.)
    const std::string direct = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
    EXPECT_EQ(describe(runScript(direct, "http://a.example/")), "none;");
    // The second call applies the 0.2 s limit to a script that answers at once.
    EXPECT_EQ(describe(cf::copyProxiesForAutoConfigurationScript(direct, url("http://b.example/"),
                                                                 nullptr, {0.2, {}})),
              "none;");
}

TEST(Proxies, a_pac_script_is_stopped_in_time_whatever_keeps_it_busy)
{
    // Each script twice, all at once, as a loaded machine would run them: every run stops at
    // its limit (built-in functions that work through megabytes kept the in-process interpreter
    // going for tens of seconds), or as soon as its caller asks, and says why; afterwards no
    // helper process is left working.
    static constexpr double kLimit = 0.3;
    // Each script runs twice: the even run is ended by its time limit and the odd run by its
    // caller.
    constexpr int kRuns = 2;
    const auto scripts = devserver::runawayProxyScripts();
    struct Run {
        std::string what;
        bool stopByCaller = false;
        std::optional<ns::Error> error;
        bool answered = false;
        std::chrono::steady_clock::duration took{};
    };
    std::vector<Run> runs;
    for (const auto& each : scripts) {
        for (int i = 0; i < kRuns; ++i)
            runs.push_back({each.what, i % 2 == 1, std::nullopt, false, {}});
    }
    std::vector<std::thread> threads;
    for (size_t index = 0; index < runs.size(); ++index) {
        // Each thread writes only its own Run entry. The vector is fully built before any thread
        // starts, so the references stay valid.
        threads.emplace_back([&, index] {
            Run& run = runs[index];
            // index / kRuns maps runs 0 and 1 to script 0, runs 2 and 3 to script 1, and so on.
            const std::string& script = scripts[index / kRuns].script;
            // Asked to stop once it has run for the limit: a cancel as the request library
            // makes it.
            cf::PACScriptLimits limits{60, {}};
            if (!run.stopByCaller)
                limits.seconds = kLimit;
            else
                limits.shouldStop = [started = std::chrono::steady_clock::now()] {
                    return std::chrono::steady_clock::now() - started >
                           std::chrono::duration<double>(kLimit);
                };
            const auto before = std::chrono::steady_clock::now();
            run.answered = cf::copyProxiesForAutoConfigurationScript(
                               script, url("http://a.example/"), &run.error, limits)
                               .has_value();
            run.took = std::chrono::steady_clock::now() - before;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what + (run.stopByCaller ? ", stopped by its caller" : ""));
        EXPECT_FALSE(run.answered);
        // Allows the limit plus 1.5 s, scaled by kSlowdown, for start-up and for the stop to take
        // effect with all runs going at once.
        EXPECT_LT(run.took, std::chrono::duration<double>(kLimit + 1.5 * kSlowdown));
        ASSERT_TRUE(run.error);
        // The recursion may end in the interpreter's own error before the time is up.
        if (run.what.starts_with("recursion") &&
            run.error->code() == cf::NetworkErrorCode::kPACFileError)
            continue;
        // Time-limited runs must report the time-out code, and caller-stopped runs the stop code.
        EXPECT_EQ(run.error->code(), run.stopByCaller ? cf::NetworkErrorCode::kPACScriptStopped
                                                      : cf::NetworkErrorCode::kPACScriptTimedOut)
            << run.error->localizedDescription();
    }
    // Allows up to a second for every helper to leave the running state.
    EXPECT_TRUE(runMainLoopUntil([] { return cf::testing::pacHelpersIn('R').empty(); },
                                 std::chrono::seconds(1)));
    // No helper may be left ended but not yet reaped.
    EXPECT_TRUE(cf::testing::pacHelpersIn('Z').empty());
}

TEST(Proxies, pac_helpers_answer_as_scripts_expect)
{
    // Monday 1 June 2015, 10:30:00 GMT.
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(1433154600.0));
    // Date and time functions are judged in GMT, so the fixed clock gives the same weekday and
    // hours on every machine; the default is reset at the end.
    ns::TimeZone::setDefault(ns::TimeZone::gmt());
    // timeRange(22, 11) holds at 10:30 because a range whose start comes after its end wraps over
    // midnight. dateRange('OCT', 'MAR') likewise wraps around the year end, and it does not cover
    // June.
    const std::pair<const char*, bool> cases[] = {
        {"dnsDomainIs('www.example.com', '.example.com')", true},
        {"dnsDomainIs('www.other.com', '.example.com')", false},
        {"localHostOrDomainIs('www', 'www.example.com')", true},
        {"localHostOrDomainIs('www.other.com', 'www.example.com')", false},
        {"dnsDomainLevels('a.b.c') === 2", true},
        {"shExpMatch('http://a.example/x/y', '*/x/*')", true},
        {"shExpMatch('a.c', 'a?c') && !shExpMatch('abd', 'a?c') && !shExpMatch('axc', 'a.c')",
         true},
        {"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0')", true},
        {"isInNet('11.1.2.3', '10.0.0.0', '255.0.0.0')", false},
        {"isInNet('localhost', '127.0.0.0', '255.0.0.0')", true},
        {"isResolvable('localhost') && dnsResolve('localhost') === '127.0.0.1'", true},
        {"convert_addr('1.2.3.4') === 16909060", true},
        {"/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress())", true},
        {"weekdayRange('MON')", true},
        {"weekdayRange('FRI', 'MON') && !weekdayRange('TUE', 'THU')", true},
        {"dateRange(1) && dateRange('JUN') && dateRange(2015) && dateRange('MAY', 'JUL')", true},
        {"dateRange(1, 'JUN', 2015, 30, 'JUN', 2015) && !dateRange(2, 31)", true},
        {"dateRange('OCT', 'MAR')", false},
        {"timeRange(10) && timeRange(9, 17) && timeRange(10, 30, 10, 31)", true},
        {"timeRange(11, 12) || timeRange(22, 2) || timeRange(10, 0, 0, 10, 30, 0)", false},
        {"timeRange(22, 11) && timeRange(10, 'GMT')", true},
    };
    for (const auto& [expression, expected] : cases) {
        // The expression picks DIRECT when true, so a result of "none;" means the expression held.
        std::string script = "function FindProxyForURL(url, host) { return (" +
                             std::string(expression) + ") ? 'DIRECT' : 'PROXY no:1'; }";
        std::optional<ns::Error> error;
        auto proxies = runScript(script, "http://a.example/", &error);
        ASSERT_TRUE(proxies) << expression << ": " << error->description();
        EXPECT_EQ(describe(proxies) == "none;", expected) << expression;
    }
    ns::TimeZone::resetDefault();
}

TEST(Proxies, streams_reach_servers_through_tunnels_and_socks)
{
    devserver::WireServer::Options secure;
    secure.tls = true;
    devserver::WireServer origin(secure);
    origin.reply("/", Reply::text("secret"));
    devserver::WireServer::Options proxying;
    proxying.proxy = true;
    devserver::Authenticator gate(devserver::Authenticator::Scheme::Basic,
                                  devserver::Authenticator::Party::Proxy, "proxy", "u", "p");
    // Before it opens a tunnel, the proxy asks for Basic credentials with user u and password p.
    proxying.proxyGate = [gate](const devserver::LoggedRequest& request) {
        return gate.check(request);
    };
    devserver::WireServer proxy(proxying);
    auto message = request("GET", origin.url("/"));
    // Each call builds a fresh stream for the same message, so credentials applied to the message
    // carry into later calls. Certificate checks are turned off for the test server's certificate.
    auto through = [&](const char* property, ns::Dictionary proxySettings) {
        auto stream = ReadStream::createForHTTPRequest(*message);
        stream->setProperty(proxySettings, property);
        stream->setProperty(ns::Dictionary{{cf::kStreamSSLValidatesCertificateChain, false}},
                            cf::kStreamPropertySSLSettings);
        return run(stream);
    };
    ns::Dictionary httpsProxy{{cf::kStreamPropertyHTTPSProxyHost, "127.0.0.1"},
                              {cf::kStreamPropertyHTTPSProxyPort, proxy.port()}};

    // The proxy refuses the tunnel: its answer is the reply.
    auto refused = through(cf::kStreamPropertyHTTPProxy, httpsProxy);
    // The 407 arrives as the stream's own response, not as an error, so its head can be handed to
    // HTTPAuthentication.
    ASSERT_FALSE(refused.error) << refused.error->description();
    ASSERT_EQ(refused.status(), 407);
    auto authentication = cf::HTTPAuthentication::createFromResponse(*refused.head);
    ASSERT_TRUE(authentication && authentication->isForProxy());
    // The credentials applied to the message go out with the next stream's request to the proxy.
    ASSERT_TRUE(message->applyCredentialDictionary(
        authentication, ns::Dictionary{{cf::kHTTPAuthenticationUsername, "u"},
                                       {cf::kHTTPAuthenticationPassword, "p"}}));
    auto tunnelled = through(cf::kStreamPropertyHTTPProxy, httpsProxy);
    ASSERT_FALSE(tunnelled.error) << tunnelled.error->description();
    EXPECT_EQ(tunnelled.body, "secret");
    // The last request the proxy saw is the CONNECT, aimed at the origin's host and port.
    auto connect = proxy.requests().back();
    EXPECT_EQ(connect.method, "CONNECT");
    EXPECT_EQ(connect.target, "127.0.0.1:" + std::to_string(origin.port()));
    // Proxy credentials stay with the proxy and do not reach the origin through the tunnel.
    EXPECT_FALSE(origin.requests().back().header("Proxy-Authorization"));

    // Proxy settings for plain HTTP only leave an "https" stream direct.
    proxy.clearLog();
    // Only the HTTP-proxy host and port keys are set here, and an https URL does not use them.
    auto direct = through(cf::kStreamPropertyHTTPProxy,
                          ns::Dictionary{{cf::kStreamPropertyHTTPProxyHost, "127.0.0.1"},
                                         {cf::kStreamPropertyHTTPProxyPort, proxy.port()}});
    EXPECT_EQ(direct.body, "secret");
    EXPECT_TRUE(proxy.requests().empty());

    // The same proxy server accepts SOCKS5 too, and it logs the SOCKS handshake as one request
    // carrying the target host and port.
    auto socks = through(cf::kStreamPropertySOCKSProxy,
                         ns::Dictionary{{cf::kStreamPropertySOCKSProxyHost, "127.0.0.1"},
                                        {cf::kStreamPropertySOCKSProxyPort, proxy.port()}});
    ASSERT_FALSE(socks.error) << socks.error->description();
    EXPECT_EQ(socks.body, "secret");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "SOCKS5");
    EXPECT_EQ(proxy.requests()[0].target, "127.0.0.1:" + std::to_string(origin.port()));
}

TEST(Proxies, a_kept_tunnel_carries_the_next_exchanges_and_their_heads_are_the_servers)
{
    // The first stream's CONNECT makes the tunnel; the streams after it take the kept tunnel,
    // where no CONNECT goes: every head there is the server's, its refusal included.
    devserver::WireServer::Options secure;
    secure.tls = true;
    devserver::WireServer origin(secure);
    origin.reply("/", Reply::text("secret"));
    Reply refusal = Reply::text("who are you?", 401);
    refusal.headers.emplace_back("WWW-Authenticate", "Basic realm=\"origin\"");
    origin.reply("/guarded", refusal);
    devserver::WireServer::Options proxying;
    proxying.proxy = true;
    devserver::WireServer proxy(proxying);
    auto through = [&](const std::string& path) {
        // A persistent stream lets its connection, and the tunnel on it, be reused by the next
        // step's stream.
        auto stream = cf::testing::persistentStream(*request("GET", origin.url(path)), 1);
        stream->setProperty(ns::Dictionary{{cf::kStreamPropertyHTTPSProxyHost, "127.0.0.1"},
                                           {cf::kStreamPropertyHTTPSProxyPort, proxy.port()}},
                            cf::kStreamPropertyHTTPProxy);
        stream->setProperty(ns::Dictionary{{cf::kStreamSSLValidatesCertificateChain, false}},
                            cf::kStreamPropertySSLSettings);
        auto outcome = run(stream);
        // The stream is closed after each step, yet the next step still finds the tunnel, as the
        // logs below show.
        stream->close();
        return outcome;
    };
    struct Step {
        const char* path;
        int status;
        // The 401 step's head must be taken as the origin's refusal, not as the proxy's answer to
        // a CONNECT.
        const char* body;
    } steps[] = {{"/", 200, "secret"},
                 {"/", 200, "secret"},
                 {"/guarded", 401, "who are you?"},
                 {"/", 200, "secret"}};
    for (const auto& step : steps) {
        // &step - steps gives the step's index for the trace.
        SCOPED_TRACE(std::to_string(&step - steps) + ": " + step.path);
        auto outcome = through(step.path);
        ASSERT_FALSE(outcome.error) << outcome.error->description();
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status(), step.status);
        EXPECT_EQ(outcome.body, step.body);
    }
    // One CONNECT, and every request through its tunnel.
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    auto seen = origin.requests();
    // All four requests arrive on one origin connection, which is the single tunnel.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& each : seen)
        EXPECT_EQ(each.connectionId, seen[0].connectionId);
}
