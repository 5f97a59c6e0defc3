#include "devserver/ProxyScripts.h"

#include <filesystem>
#include <fstream>

#include "devserver/WireServer.h"

namespace devserver {

std::string proxyScript(std::string_view answer)
{
    return "function FindProxyForURL(url, host) { return '" + std::string(answer) + "'; }\n";
}

std::string latin1ProxyScript(std::string_view answer)
{
    return "// Proxy script for the caf\xe9\n" + proxyScript(answer);
}

void serveProxyScript(WireServer& server, std::string path, std::string_view answer)
{
    Reply reply = Reply::text(proxyScript(answer));
    reply.contentType = "application/x-ns-proxy-autoconfig";
    server.reply(std::move(path), std::move(reply));
}

std::string writeProxyScript(const std::string& directory, const std::string& name,
                             const std::string& script)
{
    auto path = std::filesystem::path(directory) / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << script;
    return path.string();
}

} // namespace devserver
