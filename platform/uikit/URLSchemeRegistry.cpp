#include "uikit/URLSchemeRegistry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/FileDescriptorSource.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/RunLoop.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Pasteboard.h"

namespace ui {

namespace {

// The schemes the device's own apps take; they show the URL, which the record keeps.
constexpr const char* kBuiltInSchemes[] = {"http", "https",  "itms", "itms-apps",
                                           "tel",  "mailto", "sms"};

const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { URLSchemeRegistry::shared().reset(); });
    return true;
}();

// The socket of a process that owns a scheme, beside the pasteboards every process shares.
constexpr const char* kSocketExtension = ".scheme";

std::string socketName(const std::string& scheme)
{
    return scheme + kSocketExtension;
}

// The address of the socket `name` in `directory`. An address holds a path of at most 107
// bytes; a longer one is reached through a descriptor of the directory ("/proc/self/fd/N/name",
// which the kernel resolves as the directory itself), so any folder can hold the sockets. The
// descriptor stays open as long as the address.
class SocketAddress {
public:
    SocketAddress(const std::string& directory, const std::string& name)
    {
        m_address.sun_family = AF_UNIX;
        std::string path = directory + "/" + name;
        if (path.size() >= sizeof(m_address.sun_path)) {
            m_directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_directoryFd < 0) {
                m_errorCode = errno;
                m_problem = std::string("the folder cannot be opened: ") + std::strerror(errno);
                return;
            }
            path = "/proc/self/fd/" + std::to_string(m_directoryFd) + "/" + name;
            if (path.size() >= sizeof(m_address.sun_path)) {
                m_errorCode = ENAMETOOLONG;
                m_problem = "the socket's name \"" + name + "\" is too long";
                return;
            }
        }
        std::memcpy(m_address.sun_path, path.c_str(), path.size() + 1);
        m_valid = true;
    }
    ~SocketAddress()
    {
        if (m_directoryFd >= 0)
            ::close(m_directoryFd);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool isValid() const { return m_valid; }
    /// Why there is no address (with isValid() false).
    const std::string& problem() const { return m_problem; }
    int errorCode() const { return m_errorCode; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t size() const { return sizeof(m_address); }

private:
    sockaddr_un m_address{};
    int m_directoryFd = -1;
    bool m_valid = false;
    int m_errorCode = 0;
    std::string m_problem;
};

// A socket to send from; -1 (with a log line) when none can be made.
int makeSocket()
{
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        ns::log("URLSchemeRegistry: cannot make a socket: %s", std::strerror(errno));
    return fd;
}

// Whether a living process listens on the socket: connecting a datagram socket is refused for
// a socket nobody holds any more, and fails for a missing one.
bool ownerIsAlive(const SocketAddress& address)
{
    if (!address.isValid())
        return false;
    int fd = makeSocket();
    if (fd < 0)
        return false;
    bool alive = ::connect(fd, address.get(), address.size()) == 0;
    ::close(fd);
    return alive;
}

// Sends the URL to the process owning its scheme; true only when that process's socket took it.
bool sendToOwner(const std::string& scheme, std::string_view url)
{
    SocketAddress address(Pasteboard::directory(), socketName(scheme));
    if (!address.isValid())
        return false;
    int fd = makeSocket();
    if (fd < 0)
        return false;
    ssize_t sent = ::sendto(fd, url.data(), url.size(), MSG_DONTWAIT | MSG_NOSIGNAL, address.get(),
                            address.size());
    int sendError = errno;
    ::close(fd);
    if (sent == static_cast<ssize_t>(url.size()))
        return true;
    // No socket, or one whose process is gone: no app takes the scheme.
    if (sendError != ENOENT && sendError != ECONNREFUSED)
        ns::log("URLSchemeRegistry: cannot hand \"%s\" to the owner of \"%s\": %s", url, scheme,
                std::strerror(sendError));
    return false;
}

// Takes one URL off the owned socket and hands it to the application, as the system does when
// another app opens a URL into this one.
void receiveURL(int fd)
{
    ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0)
        return;
    std::string url(static_cast<size_t>(size), '\0');
    ssize_t received = ::recv(fd, url.data(), url.size(), MSG_DONTWAIT);
    if (received <= 0)
        return;
    url.resize(static_cast<size_t>(received));
    ApplicationLifecycle::openURL(url);
}

} // namespace

URLSchemeRegistry& URLSchemeRegistry::shared()
{
    static ns::NoDestructor<URLSchemeRegistry> registry;
    return *registry;
}

URLSchemeRegistry::URLSchemeRegistry()
{
    reset();
}

std::string URLSchemeRegistry::schemeOfURL(std::string_view url)
{
    // A scheme is a letter followed by letters, digits, "+", "-" or ".", then ":".
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    for (size_t i = 1; i < colon; ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return ns::text::asciiLowercase(url.substr(0, colon));
}

void URLSchemeRegistry::registerHandler(std::string_view scheme, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[ns::text::asciiLowercase(scheme)] = std::move(handler);
}

void URLSchemeRegistry::unregisterHandler(std::string_view scheme)
{
    std::lock_guard lock(m_mutex);
    m_handlers.erase(ns::text::asciiLowercase(scheme));
}

bool URLSchemeRegistry::ownScheme(std::string_view scheme, std::optional<ns::Error>* error)
{
    std::string name = ns::text::asciiLowercase(scheme);
    // Each failure is one line, naming the scheme and the folder, in the log and in `error`.
    auto fail = [&](int code, const std::string& why) {
        std::string line = ns::format("cannot own the \"%s\" scheme", std::string(scheme));
        if (!why.empty())
            line += ": " + why;
        ns::log("URLSchemeRegistry: %s", line);
        if (error)
            *error = ns::Error::withDescription(ns::kPOSIXErrorDomain, code, line);
        return false;
    };
    if (name.empty() || schemeOfURL(name + ":") != name)
        return fail(EINVAL, "it is not a URL scheme");
    {
        std::lock_guard lock(m_mutex);
        if (m_owned.contains(name))
            return true;
    }
    const std::string directory = Pasteboard::directory();
    auto inFolder = [&](const std::string& why) {
        return ns::format("%s (in the folder \"%s\")", why, directory);
    };
    SocketAddress address(directory, socketName(name));
    if (!address.isValid())
        return fail(address.errorCode(), inFolder(address.problem()));
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(errno, std::string("no socket can be made: ") + std::strerror(errno));
    auto bindSocket = [&] { return ::bind(fd, address.get(), address.size()) == 0; };
    const std::string path = directory + "/" + socketName(name);
    bool bound = bindSocket();
    if (!bound && errno == EADDRINUSE) {
        if (ownerIsAlive(address)) {
            ::close(fd);
            return fail(EADDRINUSE, inFolder("another living process owns it"));
        }
        // Left by a process that ended without taking it away.
        ::unlink(path.c_str());
        bound = bindSocket();
    }
    if (!bound) {
        const int code = errno;
        ::close(fd);
        return fail(code,
                    inFolder(std::string("its socket cannot be made: ") + std::strerror(code)));
    }
    auto source = ns::FileDescriptorSource::make(
        fd, ns::FileDescriptorSource::kReadable, [](int readyFd, unsigned events) {
            if (events & ns::FileDescriptorSource::kReadable)
                receiveURL(readyFd);
        });
    ns::RunLoop::main()->addSource(source, ns::kRunLoopCommonModes);
    bool installExitHandler = false;
    {
        std::lock_guard lock(m_mutex);
        m_owned[name] = OwnedScheme{fd, path, source};
        installExitHandler = !std::exchange(m_exitHandlerInstalled, true);
    }
    if (installExitHandler)
        std::atexit(removeOwnedAtExit);
    return true;
}

void URLSchemeRegistry::disownScheme(std::string_view scheme)
{
    OwnedScheme owned;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_owned.find(ns::text::asciiLowercase(scheme));
        if (found == m_owned.end())
            return;
        owned = std::move(found->second);
        m_owned.erase(found);
    }
    closeOwned(owned);
}

void URLSchemeRegistry::closeOwned(OwnedScheme& owned)
{
    if (owned.source)
        owned.source->invalidate();
    if (owned.fd >= 0)
        ::close(owned.fd);
    ::unlink(owned.path.c_str());
}

void URLSchemeRegistry::removeOwnedAtExit()
{
    // The sockets end with the process; their files would only look like a dead owner.
    std::map<std::string, OwnedScheme> owned;
    {
        auto& registry = shared();
        std::lock_guard lock(registry.m_mutex);
        owned.swap(registry.m_owned);
    }
    for (auto& [name, scheme] : owned)
        ::unlink(scheme.path.c_str());
}

bool URLSchemeRegistry::canOpenURL(std::string_view url) const
{
    std::string scheme = schemeOfURL(url);
    if (scheme.empty())
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_handlers.contains(scheme))
            return true;
    }
    return ownerIsAlive(SocketAddress(Pasteboard::directory(), socketName(scheme)));
}

bool URLSchemeRegistry::openURL(std::string_view url)
{
    std::string scheme = schemeOfURL(url);
    if (scheme.empty())
        return false;
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_handlers.find(scheme);
        if (found != m_handlers.end()) {
            handler = found->second;
            m_opened.emplace_back(url);
            if (handler)
                ns::RunLoop::main()->perform(
                    [handler = std::move(handler), opened = std::string(url)] { handler(opened); });
            return true;
        }
    }
    if (!sendToOwner(scheme, url))
        return false;
    std::lock_guard lock(m_mutex);
    m_opened.emplace_back(url);
    return true;
}

std::vector<std::string> URLSchemeRegistry::openedURLs() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void URLSchemeRegistry::reset()
{
    (void)kRegisteredReset;
    std::map<std::string, OwnedScheme> owned;
    {
        std::lock_guard lock(m_mutex);
        m_handlers.clear();
        for (const char* scheme : kBuiltInSchemes)
            m_handlers[scheme] = nullptr;
        m_opened.clear();
        owned.swap(m_owned);
    }
    for (auto& [name, scheme] : owned)
        closeOwned(scheme);
}

} // namespace ui
