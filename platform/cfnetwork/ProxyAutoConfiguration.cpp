#include "cfnetwork/ProxyAutoConfiguration.h"

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <duktape.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/Proxies.h"
#include "foundation/Date.h"
#include "foundation/Text.h"
#include "foundation/TimeZone.h"
#include "foundation/URL.h"

namespace cf {

namespace {

// A script may use this much memory; beyond it allocations fail and the script with them.
constexpr size_t kMemoryBudget = 32 * 1024 * 1024;

// The standard helpers that need no system access, in the JavaScript the scripts are written in
// (ES5). The time helpers read __pacTime(gmt): [year, month 0-11, day, weekday 0-6 from Sunday,
// hour, minute, second].
constexpr const char* kHelpers = R"JS(
function dnsDomainIs(host, domain) {
    host = String(host).toLowerCase();
    domain = String(domain).toLowerCase();
    return host.length >= domain.length &&
        host.substring(host.length - domain.length) === domain;
}
function dnsDomainLevels(host) { return String(host).split('.').length - 1; }
function isPlainHostName(host) { return String(host).indexOf('.') < 0; }
function localHostOrDomainIs(host, hostdom) {
    host = String(host).toLowerCase();
    hostdom = String(hostdom).toLowerCase();
    return host === hostdom || (host.indexOf('.') < 0 && hostdom.lastIndexOf(host + '.', 0) === 0);
}
function shExpMatch(str, shexp) {
    var pattern = String(shexp).replace(/[.+^${}()|[\]\\]/g, '\\$&')
        .replace(/\*/g, '.*').replace(/\?/g, '.');
    return new RegExp('^' + pattern + '$').test(String(str));
}
function isResolvable(host) { return dnsResolve(host) !== null; }
function __address(text) {
    var parts = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(String(text));
    if (!parts) return null;
    var value = 0;
    for (var i = 1; i <= 4; i++) {
        var part = Number(parts[i]);
        if (part > 255) return null;
        value = value * 256 + part;
    }
    return value;
}
function convert_addr(ipchars) { var value = __address(ipchars); return value === null ? 0 : value; }
function isInNet(host, pattern, mask) {
    var address = __address(host);
    if (address === null) {
        var resolved = dnsResolve(host);
        address = resolved === null ? null : __address(resolved);
    }
    var network = __address(pattern), bits = __address(mask);
    if (address === null || network === null || bits === null) return false;
    return ((address & bits) >>> 0) === ((network & bits) >>> 0);
}
var __days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function __arguments(list) {
    var args = Array.prototype.slice.call(list);
    var gmt = args.length > 0 && args[args.length - 1] === 'GMT';
    if (gmt) args.pop();
    return { args: args, now: __pacTime(gmt) };
}
// Inclusive of both ends; a start after the end wraps around (FRI to MON, OCT to MAR).
function __within(value, start, end) {
    return start <= end ? value >= start && value <= end : value >= start || value <= end;
}
function weekdayRange() {
    var call = __arguments(arguments), args = call.args;
    var first = __days.indexOf(String(args[0]).toUpperCase());
    if (first < 0) return false;
    if (args.length < 2) return call.now[3] === first;
    var last = __days.indexOf(String(args[1]).toUpperCase());
    return last >= 0 && __within(call.now[3], first, last);
}
function dateRange() {
    var call = __arguments(arguments), args = call.args, now = call.now;
    function fields(list) {
        var result = {};
        for (var i = 0; i < list.length; i++) {
            var item = list[i];
            if (typeof item === 'string') {
                var month = __months.indexOf(item.toUpperCase());
                if (month < 0) return null;
                result.month = month;
            } else if (item > 31) {
                result.year = item;
            } else {
                result.day = item;
            }
        }
        return result;
    }
    // Compares only the fields the range names.
    function key(date, like) {
        return (like.year !== undefined ? date.year : 0) * 10000 +
            (like.month !== undefined ? date.month : 0) * 100 +
            (like.day !== undefined ? date.day : 0);
    }
    var today = { year: now[0], month: now[1], day: now[2] };
    if (args.length === 1) {
        var only = fields(args);
        return only !== null && key(today, only) === key(only, only);
    }
    if (args.length === 0 || args.length % 2 !== 0) return false;
    var start = fields(args.slice(0, args.length / 2)), end = fields(args.slice(args.length / 2));
    if (start === null || end === null) return false;
    return __within(key(today, start), key(start, start), key(end, start));
}
// From the start up to (not including) the end: timeRange(9, 17) is 9:00 to 16:59:59.
function timeRange() {
    var call = __arguments(arguments), args = call.args, now = call.now;
    if (args.length === 1) return now[4] === Number(args[0]);
    if (args.length !== 2 && args.length !== 4 && args.length !== 6) return false;
    var half = args.length / 2;
    function seconds(list) {
        return Number(list[0] || 0) * 3600 + Number(list[1] || 0) * 60 + Number(list[2] || 0);
    }
    var current = now[4] * 3600 + now[5] * 60 + now[6];
    var start = seconds(args.slice(0, half)), end = seconds(args.slice(half));
    return start <= end ? current >= start && current < end : current >= start || current < end;
}
function alert(message) {}
)JS";

// The interpreter's memory, counted against the budget (each block carries its size in front),
// and the limits its interrupt hook checks. `running` is set while the script runs in a
// protected call, where a failed allocation is an error the script fails with.
struct Budget {
    size_t used = 0;
    // Work built-in functions did since the clock was last asked (cf_pacScriptWorked).
    unsigned long work = 0;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::function<bool()>* shouldStop = nullptr;
    bool timedOut = false;
    bool stopped = false;
    bool running = false;
};

// Whether the script must stop now (remembered: once asked to stop, it stays stopped).
bool mustStop(Budget& budget)
{
    if (budget.shouldStop && (*budget.shouldStop)())
        budget.stopped = true;
    else if (std::chrono::steady_clock::now() >= budget.deadline)
        budget.timedOut = true;
    return budget.stopped || budget.timedOut;
}

// A built-in function that makes large strings or arrays runs no instructions, so the interrupt
// hook is not asked while it works; its large allocations ask instead, and fail once the script
// must stop.
constexpr size_t kLargeBlock = 64 * 1024;
// Built-in functions count their work (bytes compared, elements visited) as they go; the clock
// is asked once this much has been done: a few milliseconds of work at most, and a question
// costs tens of nanoseconds.
constexpr unsigned long kWorkBetweenQuestions = 1UL << 20;

bool refusedForTime(Budget& budget, size_t growth)
{
    return budget.running && growth >= kLargeBlock && mustStop(budget);
}

constexpr size_t kHeader = alignof(std::max_align_t);

void* allocate(void* data, duk_size_t size)
{
    auto* budget = static_cast<Budget*>(data);
    if (size == 0 || budget->used + size > kMemoryBudget || refusedForTime(*budget, size))
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + kHeader;
}

void release(void* data, void* pointer)
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    static_cast<Budget*>(data)->used -= size;
    std::free(block);
}

void* reallocate(void* data, void* pointer, duk_size_t size)
{
    if (!pointer)
        return allocate(data, size);
    if (size == 0) {
        release(data, pointer);
        return nullptr;
    }
    auto* budget = static_cast<Budget*>(data);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old &&
        (budget->used + (size - old) > kMemoryBudget || refusedForTime(*budget, size - old)))
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, kHeader + size));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->used = budget->used - old + size;
    return grown + kHeader;
}

// Every call runs protected; this is reached only when duktape itself cannot go on.
[[noreturn]] void fatal(void*, const char* message)
{
    std::fprintf(stderr, "PAC interpreter: fatal error: %s\n", message ? message : "(none)");
    std::abort();
}

} // namespace

} // namespace cf

// The interpreter's interrupt hook (named in the duk_config.h this platform builds duktape
// with): asked every few thousand instructions whether the script must stop.
extern "C" int cf_pacScriptShouldStop(void* data)
{
    auto* budget = static_cast<cf::Budget*>(data);
    return budget && cf::mustStop(*budget);
}

// Whether the script has been told to stop (the clock is not asked).
extern "C" int cf_pacScriptStopping(void* data)
{
    auto* budget = static_cast<cf::Budget*>(data);
    return budget && budget->running && (budget->stopped || budget->timedOut);
}

// Counts the work of a built-in function (patched into the interpreter's loops that may run for
// long without an instruction): whether the script must stop now.
extern "C" int cf_pacScriptWorked(void* data, unsigned long units)
{
    auto* budget = static_cast<cf::Budget*>(data);
    if (!budget || !budget->running)
        return 0;
    if (budget->stopped || budget->timedOut)
        return 1;
    budget->work += units;
    if (budget->work < cf::kWorkBetweenQuestions)
        return 0;
    budget->work = 0;
    return cf::mustStop(*budget);
}

namespace cf {

namespace {

struct HeapDeleter {
    void operator()(duk_context* context) const { duk_destroy_heap(context); }
};

// dnsResolve(host): the host's first IPv4 address as text, or null.
duk_ret_t dnsResolve(duk_context* context)
{
    std::string host = duk_safe_to_string(context, 0);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        duk_push_null(context);
        return 1;
    }
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    duk_push_string(context, text);
    return 1;
}

// myIpAddress(): the first IPv4 address of an interface that is up and not loopback.
duk_ret_t myIpAddress(duk_context* context)
{
    std::string address = "127.0.0.1";
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (ifaddrs* each = interfaces; each; each = each->ifa_next) {
            if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET ||
                !(each->ifa_flags & IFF_UP) || (each->ifa_flags & IFF_LOOPBACK))
                continue;
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(each->ifa_addr)->sin_addr, text,
                      sizeof text);
            address = text;
            break;
        }
        freeifaddrs(interfaces);
    }
    duk_push_string(context, address.c_str());
    return 1;
}

// __pacTime(gmt): the clock's now in the default time zone (or GMT) as fields.
duk_ret_t pacTime(duk_context* context)
{
    bool gmt = duk_to_boolean(context, 0);
    ns::Date now = ns::Date::now();
    int offset = gmt ? 0 : ns::TimeZone::defaultTimeZone().secondsFromGMT(now);
    auto seconds = static_cast<time_t>(now.timeIntervalSince1970()) + offset;
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    const int values[] = {fields.tm_year + 1900, fields.tm_mon, fields.tm_mday, fields.tm_wday,
                          fields.tm_hour,        fields.tm_min, fields.tm_sec};
    duk_idx_t array = duk_push_array(context);
    for (duk_uarridx_t i = 0; i < std::size(values); ++i) {
        duk_push_int(context, values[i]);
        duk_put_prop_index(context, array, i);
    }
    return 1;
}

void setError(std::optional<ns::Error>* error, std::string description,
              int64_t code = NetworkErrorCode::kPACFileError)
{
    if (error)
        *error = ns::Error::withDescription(kErrorDomainCFNetwork, code, std::move(description));
}

// "5" for 5 seconds, "0.25" for a quarter.
std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// "PROXY h:p; SOCKS h:p; DIRECT" as proxy entries; directives it does not know are skipped.
ns::Array parseAnswer(std::string_view answer, bool secure)
{
    ns::Array proxies;
    while (!answer.empty()) {
        size_t semicolon = answer.find(';');
        std::string_view item = trimmed(answer.substr(0, semicolon));
        answer =
            semicolon == std::string_view::npos ? std::string_view() : answer.substr(semicolon + 1);
        size_t space = item.find_first_of(" \t");
        std::string directive = ns::text::lowercase(item.substr(0, space));
        std::string_view target =
            space == std::string_view::npos ? std::string_view() : trimmed(item.substr(space));
        if (directive == "direct") {
            proxies.push_back(ns::Dictionary{{kProxyTypeKey, kProxyTypeNone}});
            continue;
        }
        const char* type = nullptr;
        int defaultPort = 80;
        if (directive == "proxy" || directive == "http") {
            type = secure ? kProxyTypeHTTPS : kProxyTypeHTTP;
        } else if (directive == "https") {
            type = kProxyTypeHTTPS;
            defaultPort = 443;
        } else if (directive == "socks" || directive == "socks4" || directive == "socks5") {
            type = kProxyTypeSOCKS;
            defaultPort = 1080;
        }
        if (!type || target.empty())
            continue;
        std::string host(target);
        int port = defaultPort;
        if (size_t colon = target.rfind(':');
            colon != std::string_view::npos && target.find(']', colon) == std::string_view::npos) {
            host = std::string(target.substr(0, colon));
            port = std::atoi(std::string(target.substr(colon + 1)).c_str());
        }
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (host.empty() || port <= 0 || port > 65535)
            continue;
        proxies.push_back(ns::Dictionary{
            {kProxyTypeKey, type}, {kProxyHostNameKey, host}, {kProxyPortNumberKey, port}});
    }
    return proxies;
}

} // namespace

std::optional<ns::Array> copyProxiesForAutoConfigurationScript(std::string_view script,
                                                               const ns::URL& url,
                                                               std::optional<ns::Error>* error)
{
    return copyProxiesForAutoConfigurationScript(script, url, error, PACScriptLimits());
}

std::optional<ns::Array> copyProxiesForAutoConfigurationScript(std::string_view script,
                                                               const ns::URL& url,
                                                               std::optional<ns::Error>* error,
                                                               const PACScriptLimits& limits)
{
    Budget budget;
    budget.deadline = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(limits.seconds));
    if (limits.shouldStop)
        budget.shouldStop = &limits.shouldStop;
    // A script stopped by the hook fails with duktape's own error; the reason said is ours.
    auto interrupted = [&]() -> bool {
        if (budget.stopped) {
            setError(error, "The PAC script was stopped", NetworkErrorCode::kPACScriptStopped);
            return true;
        }
        if (budget.timedOut) {
            setError(error, "The PAC script ran past " + seconds(limits.seconds) + " s",
                     NetworkErrorCode::kPACScriptTimedOut);
            return true;
        }
        return false;
    };
    std::unique_ptr<duk_context, HeapDeleter> heap(
        duk_create_heap(&allocate, &reallocate, &release, &budget, &fatal));
    duk_context* context = heap.get();
    if (!context) {
        setError(error, "The PAC interpreter cannot start");
        return std::nullopt;
    }
    duk_push_c_function(context, &dnsResolve, 1);
    duk_put_global_string(context, "dnsResolve");
    duk_push_c_function(context, &myIpAddress, 0);
    duk_put_global_string(context, "myIpAddress");
    duk_push_c_function(context, &pacTime, 1);
    duk_put_global_string(context, "__pacTime");
    if (duk_peval_string(context, kHelpers) != 0) {
        if (interrupted())
            return std::nullopt;
        setError(error,
                 std::string("The PAC helpers do not run: ") + duk_safe_to_string(context, -1));
        return std::nullopt;
    }
    duk_pop(context);
    budget.running = true;
    const bool evaluated = duk_peval_lstring(context, script.data(), script.size()) == 0;
    budget.running = false;
    if (!evaluated) {
        if (interrupted())
            return std::nullopt;
        setError(error, std::string("The PAC script fails: ") + duk_safe_to_string(context, -1));
        return std::nullopt;
    }
    duk_pop(context);
    if (!duk_get_global_string(context, "FindProxyForURL") || !duk_is_function(context, -1)) {
        setError(error, "The PAC script defines no FindProxyForURL function");
        return std::nullopt;
    }
    std::string host = url.host().value_or("");
    duk_push_string(context, url.absoluteString().c_str());
    duk_push_string(context, host.c_str());
    budget.running = true;
    const bool called = duk_pcall(context, 2) == DUK_EXEC_SUCCESS;
    budget.running = false;
    if (!called) {
        if (interrupted())
            return std::nullopt;
        setError(error, "FindProxyForURL(\"" + url.absoluteString() +
                            "\") fails: " + duk_safe_to_string(context, -1));
        return std::nullopt;
    }
    if (!duk_is_string(context, -1)) {
        setError(error, "FindProxyForURL(\"" + url.absoluteString() +
                            "\") answers something other than text");
        return std::nullopt;
    }
    std::string answer = duk_get_string(context, -1);
    return parseAnswer(answer, ns::text::lowercase(url.scheme()) == "https");
}

} // namespace cf
