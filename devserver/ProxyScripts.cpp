/*
 * Builds proxy auto-config scripts as plain strings: one whose FindProxyForURL gives a fixed
 * answer, a variant with a Latin-1 comment, a PAC reply set on a server path, and a list of
 * scripts that never finish. Scripts are written to disk byte for byte, so their bytes that are
 * not UTF-8 survive.
 */
#include "devserver/ProxyScripts.h"

#include <filesystem>
#include <fstream>

#include "devserver/WireServer.h"

namespace devserver {

// The answer goes between single quotes as given, without escaping.
std::string proxyScript(std::string_view answer)
{
    return "function FindProxyForURL(url, host) { return '" + std::string(answer) + "'; }\n";
}

std::string latin1ProxyScript(std::string_view answer)
{
    // The "\xe9" escape puts that single byte into the comment; the rest of the script is ASCII.
    return "// Proxy script for the caf\xe9\n" + proxyScript(answer);
}

void serveProxyScript(WireServer& server, std::string path, std::string_view answer)
{
    Reply reply = Reply::text(proxyScript(answer));
    // Sets the PAC content type on the reply before it is registered for the path.
    reply.contentType = "application/x-ns-proxy-autoconfig";
    server.reply(std::move(path), std::move(reply));
}

std::vector<RunawayProxyScript> runawayProxyScripts()
{
    // Wraps a body in FindProxyForURL, so each entry's work starts when the interpreter calls the
    // function.
    auto script = [](std::string_view body) {
        return "function FindProxyForURL(url, host) {\n" + std::string(body) + "\n}\n";
    };
    // 2 MiB of "a", and a needle of 4 KiB of "a" and a "b": it nearly matches at every place.
    const std::string haystack = "var hay = 'a'; while (hay.length < (2 << 20)) hay += hay;\n"
                                 "var needle = hay.substring(0, 4096) + 'b';\n";
    // Half a million numbers, worked through again on every pass of the sort and shift loops.
    const std::string array = "var list = []; for (var i = 0; i < 500000; i++) list.push(i);\n";
    // Each entry pairs a description with its script. The doubling string resets to 'x' when an
    // append throws, and the recursion catches its own overflow and recurses again, so neither
    // stops at an error.
    return {
        {"an endless loop", script("for (;;) {}")},
        {"a regular expression that backtracks",
         script("for (;;) /^(a+)+$/.test(Array(40).join('a') + 'b');")},
        {"indexOf of a 4 KiB needle in 2 MiB", script(haystack + "for (;;) hay.indexOf(needle);")},
        {"indexOf of a byte found nowhere in 2 MiB",
         script(haystack + "for (;;) hay.indexOf('b');")},
        {"split by a 4 KiB separator", script(haystack + "for (;;) hay.split(needle);")},
        {"a string that doubles", script("var s = 'x';\n"
                                         "for (;;) { try { s += s; } catch (e) { s = 'x'; } }")},
        {"recursion to the limit, again and again",
         script(
             "function deep(n) { try { return deep(n + 1); } catch (e) { return deep(n + 1); } }\n"
             "return deep(0);")},
        {"sorting a large array", script(array + "for (;;) list.sort();")},
        {"shifting a large array", script(array + "for (;;) list.push(list.shift());")},
        {"trim() of 8 MiB of blanks",
         script("var s = ' '; while (s.length < (8 << 20)) s += s;\nfor (;;) s.trim();")},
        {"+s of an 8 MiB digit string",
         script("var s = '1'; while (s.length < (8 << 20)) s += s;\nfor (;;) +s;")},
        {"Uint8Array.set(Float64Array)",
         script("var from = new Float64Array(1 << 20), to = new Uint8Array(1 << 20);\n"
                "for (;;) to.set(from);")},
        {"Uint8Array.set of 12 MiB",
         script("var from = new Uint8Array(12 << 20), to = new Uint8Array(12 << 20);\n"
                "for (;;) to.set(from);")},
        {"charCodeAt at random places of a non-ASCII string",
         script("var s = '\\u00e9'; while (s.length < (4 << 20)) s += s;\n"
                "for (;;) s.charCodeAt(Math.floor(Math.random() * s.length));")},
    };
}

std::string writeProxyScript(const std::string& directory, const std::string& name,
                             const std::string& script)
{
    auto path = std::filesystem::path(directory) / name;
    // Binary mode keeps bytes as given, such as Latin-1 0xE9; trunc replaces a file of the same
    // name.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << script;
    return path.string();
}

} // namespace devserver
