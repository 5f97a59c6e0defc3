/*
 * Routes each log line either to an installed sink or to standard error with a local-time stamp,
 * and keeps the trace switch in a relaxed atomic flag. The sink lives in a function-local static
 * guarded by its own mutex; log() copies it under the lock and calls it unlocked, so a sink may
 * itself log or swap the sink without deadlocking on that mutex. Trace lines go through log()
 * after functionName() trims a compiler's function signature down to a qualified name.
 */
#include "foundation/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace ns {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink()
{
    static LogSink sink;
    return sink;
}

std::atomic<bool> traceEnabled{false};

void printToStandardError(std::string_view message)
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The millisecond part of the current time: 1234567 ms since the epoch gives 567, printed as
    // ".567", and 7 prints as ".007".
    int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
    // A string_view need not end in a null byte, so its length bounds the print through %.*s.
    std::fprintf(stderr, "%s.%03d Quorvane[%d] %.*s\n", stamp, millis, static_cast<int>(getpid()),
                 static_cast<int>(message.size()), message.data());
}

} // namespace

void log(std::string_view message)
{
    LogSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink)
        sink(message);
    else
        printToStandardError(message);
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

void setTraceEnabled(bool enabled)
{
    // Relaxed order is enough because the flag guards no other data.
    traceEnabled.store(enabled, std::memory_order_relaxed);
}

bool isTraceEnabled()
{
    return traceEnabled.load(std::memory_order_relaxed);
}

namespace detail {

void trace(std::string_view prettyFunction, int line, std::string_view message)
{
    log(std::string_view(ns::format("%s [%d] \n%@", functionName(prettyFunction), line, message)));
}

std::string functionName(std::string_view prettyFunction)
{
    std::string_view signature = prettyFunction;
    // Template arguments come last: "void f(T) [with T = int]".
    if (size_t with = signature.find(" [with "); with != std::string_view::npos)
        signature = signature.substr(0, with);

    // The parameter list opens at the first "(" outside template brackets; "operator()" and
    // "(anonymous namespace)" are parts of the name.
    size_t open = std::string_view::npos;
    size_t nameEnd = std::string_view::npos; // where the backward search for the start begins
    int angleDepth = 0;
    for (size_t index = 0; index < signature.size(); ++index) {
        std::string_view rest = signature.substr(index);
        // Skipped whole, so its parenthesis is never taken for the parameter list.
        if (rest.starts_with("(anonymous namespace)")) {
            index += std::string_view("(anonymous namespace)").size() - 1;
            continue;
        }
        if (rest.starts_with("operator")) {
            nameEnd = index;
            // Steps past "operator()" or "operator", then on to the next "(": in "bool
            // A::operator<(int)" that is the one right after "<".
            index += rest.starts_with("operator()") ? 10 : 8;
            while (index < signature.size() && signature[index] != '(')
                ++index;
            open = index;
            break;
        }
        char c = signature[index];
        if (c == '<')
            ++angleDepth;
        else if (c == '>')
            --angleDepth;
        else if (c == '(' && angleDepth == 0) {
            open = nameEnd = index;
            break;
        }
    }
    // With no parameter list found, or an operator name that runs to the end, the signature is
    // returned as it stands.
    if (open == std::string_view::npos || open >= signature.size())
        return std::string(signature);

    // The name starts after the last blank outside template brackets: the return type ends there.
    size_t start = 0;
    angleDepth = 0;
    // Counts down from just before the name's end to index 0.
    for (size_t index = nameEnd; index-- > 0;) {
        char c = signature[index];
        if (c == '>')
            ++angleDepth;
        else if (c == '<')
            --angleDepth;
        else if (c == ' ' && angleDepth == 0 &&
                 !signature.substr(0, index + 1).ends_with("(anonymous ")) {
            start = index + 1;
            break;
        }
    }
    // For "char *ns::f()" start is 5 and open is 11, so the name is "*ns::f" until the loop below
    // drops the "*".
    std::string_view name = signature.substr(start, open - start);
    // Pointers and references of the return type stick to the name ("char* f()").
    while (!name.empty() && (name.front() == '*' || name.front() == '&'))
        name.remove_prefix(1);
    // Anonymous namespaces say nothing to the reader of a log.
    std::string result(name);
    // Both spellings are removed wherever they occur: "{anonymous}::g" becomes "g".
    for (std::string_view anonymous : {"{anonymous}::", "(anonymous namespace)::"}) {
        for (size_t at = result.find(anonymous); at != std::string::npos;
             at = result.find(anonymous, at))
            result.erase(at, anonymous.size());
    }
    return result;
}

} // namespace detail

} // namespace ns
