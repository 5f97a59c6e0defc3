#include "devserver/AnswerDroppingProxy.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <strings.h>

#include <httplib.h>

namespace devserver {

namespace {

enum class Fate { Relay, Drop, Hold };

// Header fields that belong to one connection, or that the proxy's own server and client
// write anew (the body reaches the proxy already inflated).
bool isHopByHop(const std::string& name)
{
    // Names are compared without regard to case.
    for (const char* hop : {"Host", "Connection", "Keep-Alive", "Content-Length",
                            "Transfer-Encoding", "Content-Encoding", "Proxy-Connection"}) {
        if (::strcasecmp(name.c_str(), hop) == 0)
            return true;
    }
    return false;
}

} // namespace

struct AnswerDroppingProxy::State {
    int serverPort = 0;
    mutable std::mutex mutex;
    std::condition_variable released;
    // std::less<> lets answeredCount look up a string_view without building a string.
    std::map<std::string, Fate, std::less<>> fates;
    std::map<std::string, size_t, std::less<>> answered;
    // Raised by each release: a held answer goes out once it differs from the one it saw.
    unsigned releases = 0;
    bool stopping = false;

    // The server's answer to `request`, or 502 when it gave none.
    Reply forward(const LoggedRequest& request) const
    {
        // A new client for each request, made before any lock is taken, so a slow server does not
        // block the other paths.
        httplib::Client client("127.0.0.1", serverPort);
        httplib::Request outgoing;
        outgoing.method = request.method;
        outgoing.path = request.target;
        for (const auto& [name, value] : request.headers) {
            if (!isHopByHop(name))
                outgoing.headers.emplace(name, value);
        }
        outgoing.body = request.body;
        auto result = client.send(outgoing);
        if (!result)
            return Reply::text("The server behind the proxy gave no answer.\n", 502);
        Reply reply;
        reply.status = result->status;
        reply.body = result->body;
        for (const auto& [name, value] : result->headers) {
            // The type goes into contentType, not into the extra headers, so Reply does not write
            // it twice.
            if (::strcasecmp(name.c_str(), "Content-Type") == 0)
                reply.contentType = value;
            else if (!isHopByHop(name))
                reply.headers.emplace_back(name, value);
        }
        return reply;
    }

    Reply answer(const LoggedRequest& request)
    {
        Reply reply = forward(request);
        std::unique_lock lock(mutex);
        // Counted when the server has answered, whatever the fate, so dropped and still-held
        // answers are counted too.
        ++answered[request.path];
        auto fate = fates.find(request.path);
        if (fate == fates.end() || fate->second == Fate::Relay)
            return reply;
        if (fate->second == Fate::Drop)
            return Reply::neverAnswer();
        // Only a release after this point frees it: with releases at 2, a release that makes it 3
        // wakes it, while one made before this request arrived does not.
        const unsigned seen = releases;
        // The predicate guards against spurious wakeups; stopping frees every held answer.
        released.wait(lock, [&] { return releases != seen || stopping; });
        return reply;
    }
};

AnswerDroppingProxy::AnswerDroppingProxy(int serverPort) : m_state(std::make_shared<State>())
{
    m_state->serverPort = serverPort;
    std::weak_ptr<State> weakState = m_state;
    m_server.handlePrefix("/", [weakState](const LoggedRequest& request) {
        auto state = weakState.lock();
        if (!state)
            return Reply::text("The proxy has stopped.\n", 503);
        return state->answer(request);
    });
}

AnswerDroppingProxy::~AnswerDroppingProxy()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Set under the lock so a waiter checking its predicate cannot miss it between the check
        // and the wait.
        m_state->stopping = true;
    }
    m_state->released.notify_all();
}

std::string AnswerDroppingProxy::baseURL() const
{
    return m_server.baseURL();
}

void AnswerDroppingProxy::dropAnswers(std::string path)
{
    std::lock_guard lock(m_state->mutex);
    // Replaces any earlier fate for the path; only requests that reach the fate check afterwards
    // are affected.
    m_state->fates[std::move(path)] = Fate::Drop;
}

void AnswerDroppingProxy::holdAnswers(std::string path)
{
    std::lock_guard lock(m_state->mutex);
    m_state->fates[std::move(path)] = Fate::Hold;
}

void AnswerDroppingProxy::relayAnswers(const std::string& path)
{
    std::lock_guard lock(m_state->mutex);
    // Removing the entry returns the path to relaying; answers already held keep waiting for a
    // release.
    m_state->fates.erase(path);
}

void AnswerDroppingProxy::releaseAnswers()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Frees every answer waiting now; answers held later wait for the next release.
        ++m_state->releases;
    }
    m_state->released.notify_all();
}

size_t AnswerDroppingProxy::answeredCount(std::string_view path) const
{
    std::lock_guard lock(m_state->mutex);
    auto found = m_state->answered.find(path);
    return found == m_state->answered.end() ? 0 : found->second;
}

std::vector<LoggedRequest> AnswerDroppingProxy::requests(std::string_view path) const
{
    return m_server.requests(path);
}

} // namespace devserver
