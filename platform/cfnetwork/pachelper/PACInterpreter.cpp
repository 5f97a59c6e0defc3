#include "cfnetwork/pachelper/PACInterpreter.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>

#include <arpa/inet.h>
#include <duktape.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

namespace cf {

namespace {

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
// the time limit its interrupt hook checks, and the time the date and time helpers take as now.
// `running` is set while the script runs in a protected call, where a failed allocation is an
// error the script fails with.
struct Budget {
    size_t used = 0;
    // Work built-in functions did since the clock was last asked (cf_pacScriptWorked).
    unsigned long work = 0;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool timedOut = false;
    bool running = false;
    PACInterpreter::Now now;
};

// Whether the script must stop now (remembered: once out of time, it stays stopped).
bool mustStop(Budget& budget)
{
    if (!budget.timedOut && std::chrono::steady_clock::now() >= budget.deadline)
        budget.timedOut = true;
    return budget.timedOut;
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
    if (size == 0 || budget->used + size > PACInterpreter::kMemoryBudget ||
        refusedForTime(*budget, size))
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
    if (size > old && (budget->used + (size - old) > PACInterpreter::kMemoryBudget ||
                       refusedForTime(*budget, size - old)))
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
    return budget && budget->running && budget->timedOut;
}

// Counts the work of a built-in function (patched into the interpreter's loops that may run for
// long without an instruction): whether the script must stop now.
extern "C" int cf_pacScriptWorked(void* data, unsigned long units)
{
    auto* budget = static_cast<cf::Budget*>(data);
    if (!budget || !budget->running)
        return 0;
    if (budget->timedOut)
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

// __pacTime(gmt): the caller's now in its local time (or GMT) as fields.
duk_ret_t pacTime(duk_context* context)
{
    bool gmt = duk_to_boolean(context, 0);
    duk_memory_functions memory;
    duk_get_memory_functions(context, &memory);
    const PACInterpreter::Now& now = static_cast<Budget*>(memory.udata)->now;
    auto seconds = static_cast<time_t>(now.secondsSince1970) + (gmt ? 0 : now.secondsFromGMT);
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

std::chrono::steady_clock::time_point deadlineAfter(double seconds)
{
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(seconds));
}

PACInterpreter::Result failed(std::string text)
{
    return {PACInterpreter::Result::Status::Failed, std::move(text)};
}

} // namespace

struct PACInterpreter::State {
    std::string script;
    Budget budget;
    std::unique_ptr<duk_context, HeapDeleter> heap;
    // The top level's failure, given to every call once it has failed.
    std::optional<Result> broken;

    // A script stopped by the hook fails with duktape's own error; the time-out is ours to say.
    Result failure(std::string text) const
    {
        if (budget.timedOut)
            return {Result::Status::TimedOut, {}};
        return failed(std::move(text));
    }

    // A heap with the helpers and the script's top level run; a failure (kept unless it ran out
    // of time) otherwise.
    std::optional<Result> load()
    {
        heap.reset(duk_create_heap(&allocate, &reallocate, &release, &budget, &fatal));
        duk_context* context = heap.get();
        if (!context)
            return failed("The PAC interpreter cannot start");
        duk_push_c_function(context, &dnsResolve, 1);
        duk_put_global_string(context, "dnsResolve");
        duk_push_c_function(context, &myIpAddress, 0);
        duk_put_global_string(context, "myIpAddress");
        duk_push_c_function(context, &pacTime, 1);
        duk_put_global_string(context, "__pacTime");
        if (duk_peval_string(context, kHelpers) != 0)
            return failure(std::string("The PAC helpers do not run: ") +
                           duk_safe_to_string(context, -1));
        duk_pop(context);
        budget.running = true;
        const bool evaluated = duk_peval_lstring(context, script.data(), script.size()) == 0;
        budget.running = false;
        if (!evaluated)
            return failure(std::string("The PAC script fails: ") + duk_safe_to_string(context, -1));
        duk_pop(context);
        if (!duk_get_global_string(context, "FindProxyForURL") || !duk_is_function(context, -1))
            return failed("The PAC script defines no FindProxyForURL function");
        duk_pop(context);
        return std::nullopt;
    }
};

PACInterpreter::PACInterpreter(std::string script) : m_state(std::make_unique<State>())
{
    m_state->script = std::move(script);
}

PACInterpreter::~PACInterpreter() = default;

PACInterpreter::Result PACInterpreter::findProxyForURL(std::string_view url, std::string_view host,
                                                       Now now, double seconds)
{
    State& state = *m_state;
    if (state.broken)
        return *state.broken;
    state.budget.deadline = deadlineAfter(seconds);
    state.budget.timedOut = false;
    state.budget.work = 0;
    state.budget.now = now;
    if (!state.heap) {
        if (auto failure = state.load()) {
            // Out of time, the top level runs again from the start at the next call.
            if (failure->status == Result::Status::TimedOut)
                state.heap.reset();
            else
                state.broken = failure;
            return *failure;
        }
    }
    duk_context* context = state.heap.get();
    duk_get_global_string(context, "FindProxyForURL");
    duk_push_lstring(context, url.data(), url.size());
    duk_push_lstring(context, host.data(), host.size());
    state.budget.running = true;
    const bool called = duk_pcall(context, 2) == DUK_EXEC_SUCCESS;
    state.budget.running = false;
    const std::string call = "FindProxyForURL(\"" + std::string(url) + "\")";
    Result result;
    if (!called) {
        result = state.failure(call + " fails: " + duk_safe_to_string(context, -1));
    } else if (!duk_is_string(context, -1)) {
        result = failed(call + " answers something other than text");
    } else {
        duk_size_t size = 0;
        const char* answer = duk_get_lstring(context, -1, &size);
        result = {Result::Status::Answered, std::string(answer, size)};
    }
    duk_pop(context);
    return result;
}

} // namespace cf
