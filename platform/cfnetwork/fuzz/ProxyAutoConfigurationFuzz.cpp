// libFuzzer target for proxy auto-configuration scripts, which a network or a server hands out:
// the interpreter the PAC helper program runs them in, here in-process so that its coverage
// guides the fuzzing. Any text must give an answer or a failure, without a crash, a leak, undue
// memory or undefined behaviour, and every evaluation should end: the target runs each script
// under a time limit of 0.2 s, so one that goes on past libFuzzer's 1 s limit escaped the
// interpreter's own guard (the app kills its helper then, but the guard keeps the helper for
// the next URL). The answer's entries must be ones a stream can use. Host names resolve here
// without the network (numeric addresses and "localhost" only), so a run is quick, repeatable
// and private.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include "cfnetwork/Proxies.h"
#include "cfnetwork/ProxyAutoConfiguration.h"
#include "cfnetwork/pachelper/PACInterpreter.h"
#include "foundation/URL.h"
#include "foundation/fuzz/FuzzSupport.h"

// The resolver the DNS helpers reach, in place of the system's for this program: a script's
// names would otherwise go to the network, and a lookup that waits on it is no fault of the
// interpreter's.
extern "C" int getaddrinfo(const char* node, const char*, const addrinfo*, addrinfo** result)
{
    in_addr address{};
    if (node == nullptr ||
        (std::strcmp(node, "localhost") != 0 && inet_pton(AF_INET, node, &address) != 1))
        return EAI_NONAME;
    if (std::strcmp(node, "localhost") == 0)
        address.s_addr = htonl(INADDR_LOOPBACK);
    auto* found = static_cast<addrinfo*>(std::calloc(1, sizeof(addrinfo) + sizeof(sockaddr_in)));
    auto* socketAddress = reinterpret_cast<sockaddr_in*>(found + 1);
    socketAddress->sin_family = AF_INET;
    socketAddress->sin_addr = address;
    found->ai_family = AF_INET;
    found->ai_addrlen = sizeof(sockaddr_in);
    found->ai_addr = reinterpret_cast<sockaddr*>(socketAddress);
    *result = found;
    return 0;
}

extern "C" void freeaddrinfo(addrinfo* found)
{
    std::free(found);
}

std::vector<std::string> fuzzSeeds()
{
    const char* helpers[] = {
        "dnsDomainIs(host, '.example.com')",
        "localHostOrDomainIs(host, 'www.example.com')",
        "dnsDomainLevels(host) === 2",
        "shExpMatch(url, '*/x/*') || shExpMatch(host, 'a?c')",
        "isInNet(host, '10.0.0.0', '255.0.0.0') || isInNet('localhost', '127.0.0.0', '255.0.0.0')",
        "isResolvable('localhost') && dnsResolve('127.0.0.1') === '127.0.0.1'",
        "convert_addr(myIpAddress()) > 0",
        "weekdayRange('FRI', 'MON') || weekdayRange('TUE', 'GMT')",
        "dateRange(1, 'JUN', 2015, 30, 'JUN', 2015) || dateRange('OCT', 'MAR')",
        "timeRange(9, 17) || timeRange(22, 0, 0, 2, 30, 0, 'GMT')",
        "isPlainHostName(host)",
    };
    std::vector<std::string> seeds;
    for (const char* helper : helpers)
        seeds.push_back("function FindProxyForURL(url, host) { return (" + std::string(helper) +
                        ") ? 'DIRECT' : 'PROXY p:8080; SOCKS5 s:1081; HTTPS [::1]:99; DIRECT'; }");
    seeds.push_back("function FindProxyForURL(u, h) { return ' SOCKS5 s:1081 ;HTTPS t ; BOGUS "
                    "x:1; PROXY [::1]:99; PROXY'; }");
    seeds.push_back("function FindProxyForURL(url, host) { var s = 'x'; while (true) s += s; }");
    seeds.push_back("for (;;) {} function FindProxyForURL(url, host) { return 'DIRECT'; }");
    seeds.push_back("var x = 1;");
    seeds.push_back("function FindProxyForURL(url, host) { throw new Error('no'); }");
    return seeds;
}

namespace {

constexpr double kLimit = 0.2;

bool usable(const ns::Value& entry)
{
    const ns::Dictionary* proxy = entry.ifDictionary();
    if (!proxy)
        return false;
    std::string type = proxy->get(cf::kProxyTypeKey).stringValue();
    if (type == cf::kProxyTypeNone)
        return true;
    if (type != cf::kProxyTypeHTTP && type != cf::kProxyTypeHTTPS && type != cf::kProxyTypeSOCKS)
        return false;
    int64_t port = proxy->get(cf::kProxyPortNumberKey).integerValue();
    return !proxy->get(cf::kProxyHostNameKey).stringValue().empty() && port > 0 && port <= 65535;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The time helpers read a fixed Monday, 1 June 2015, 10:30 GMT, so runs repeat.
    constexpr cf::PACInterpreter::Now kNow{1433154600.0, 0};
    static const auto url = ns::URL::URLWithString("http://www.example.com/x/index.html?q=1");

    cf::PACInterpreter interpreter(fuzz::bytesOf(data, size));
    // Twice: the second call runs in what the first left.
    for (int call = 0; call < 2; ++call) {
        auto result =
            interpreter.findProxyForURL(url->absoluteString(), *url->host(), kNow, kLimit);
        fuzz::check(result.status != cf::PACInterpreter::Result::Status::Failed ||
                    !result.text.empty());
        if (result.status != cf::PACInterpreter::Result::Status::Answered)
            continue;
        for (const ns::Value& entry : cf::proxiesForAutoConfigurationAnswer(result.text, *url))
            fuzz::check(usable(entry));
    }
    return 0;
}
