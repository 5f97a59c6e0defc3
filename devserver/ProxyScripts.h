#pragma once

// Proxy auto-configuration scripts for tests: one whose FindProxyForURL gives every URL the same
// answer, served from a server's path or written to a file, in UTF-8 or in ISO Latin-1 (with a
// comment that is not valid UTF-8, as scripts written on older systems are). Test
// infrastructure only.

#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class WireServer;

/// A script answering `answer` ("PROXY 127.0.0.1:3128; DIRECT", "DIRECT", ...) for every URL.
std::string proxyScript(std::string_view answer);
/// The same script, its bytes in ISO Latin-1 with a comment holding "é" (0xE9).
std::string latin1ProxyScript(std::string_view answer);
/// Serves the script answering `answer` at `path` of `server`, as a PAC file.
void serveProxyScript(WireServer& server, std::string path, std::string_view answer);
/// A script whose FindProxyForURL never answers, and what keeps it busy.
struct RunawayProxyScript {
    std::string what;
    std::string script;
};
/// Scripts that each keep the interpreter busy in another way, for ever: an endless loop, a
/// regular expression that backtracks, indexOf over megabytes (the needle's first byte found at
/// every place, or at none), a string pattern's split, a string that doubles, recursion to the
/// interpreter's limit again and again, sorting and shifting large arrays, and built-in
/// functions that work through megabytes in one call (trimming, turning digits into a number,
/// copying typed arrays, reading characters of a non-ASCII string at random places).
std::vector<RunawayProxyScript> runawayProxyScripts();
/// Writes `script` (bytes as given) to a new file `name` in `directory` (a test's own temporary
/// folder, which goes with the test); answers its path.
std::string writeProxyScript(const std::string& directory, const std::string& name,
                             const std::string& script);

} // namespace devserver
