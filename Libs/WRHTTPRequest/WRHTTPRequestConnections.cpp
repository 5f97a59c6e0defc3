// WRHTTPRequest's connections: the process-wide records of the connections the library keeps
// open, how a request picks one and lets it go, when a record expires, the one retry on a new
// connection, and the stream's place in the run loop.
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"

#include <algorithm>

#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "foundation/RunLoop.h"
#include "foundation/Scanner.h"
#include "foundation/Thread.h"

namespace {

using wrhttp::sharedNetworkState;
using Record = std::shared_ptr<wrhttp::ConnectionRecord>;

// Fewer requests than this left on a connection are not worth keeping it for.
constexpr int32_t kMinimumRemainingRequests = 6;

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isInPool(const Record& record)
{
    const auto& pool = sharedNetworkState().connectionPool;
    return std::find(pool.begin(), pool.end(), record) != pool.end();
}

void removeFromPool(const Record& record)
{
    auto& pool = sharedNetworkState().connectionPool;
    std::erase(pool, record);
}

} // namespace

std::optional<uint32_t> WRHTTPRequest::connectionID() const
{
    std::lock_guard guard(m_lock);
    if (!m_connectionInfo)
        return std::nullopt;
    return m_connectionInfo->id;
}

void WRHTTPRequest::expirePersistentConnections()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.connectionsLock);
    ns::Date now = ns::Date::now();
    auto& pool = state.connectionPool;
    for (size_t index = 0; index < pool.size();) {
        const Record& record = pool[index];
        // A missing date counts as now: such a record is due.
        bool due = !record->expires || record->expires->timeIntervalSince(now) <= 0;
        if (record->request || !due) {
            ++index;
            continue;
        }
        if (record->stream)
            record->stream->close();
        pool.erase(pool.begin() + static_cast<ptrdiff_t>(index));
    }
}

std::shared_ptr<cf::ReadStream> WRHTTPRequest::chooseConnection()
{
    expirePersistentConnections();
    auto& state = sharedNetworkState();
    std::lock_guard connections(state.connectionsLock);
    const auto& host = m_url->host();
    const std::string& scheme = m_url->scheme();
    if (!host || host->empty() || scheme.empty()) {
        m_connectionInfo.reset();
        m_shouldAttemptPersistentConnection = false;
        return nullptr;
    }
    if (!usesConnectionPool())
        return nullptr;
    const int64_t port = m_url->port().value_or(0);
    auto matches = [&](const wrhttp::ConnectionRecord& record) {
        return record.host == *host && record.scheme == scheme && record.port == port;
    };

    // A record held from an earlier leg (a redirect, a retry) serves again when it leads to the
    // same place, is still in the pool and nobody else took it meanwhile; one kept for this
    // request's next NTLM leg (handleStreamComplete) is its own, whatever its time.
    if (m_connectionInfo) {
        bool keep = matches(*m_connectionInfo) && isInPool(m_connectionInfo);
        const bool keptForNextLeg = m_requestID && m_connectionInfo->request == m_requestID;
        if (keep && !keptForNextLeg && m_connectionInfo->expires &&
            m_connectionInfo->expires->timeIntervalSince(ns::Date::now()) < 0) {
            removeFromPool(m_connectionInfo);
            keep = false;
        }
        if (keep && m_connectionInfo->request && m_connectionInfo->request != m_requestID)
            keep = false;
        if (!keep)
            m_connectionInfo.reset();
    }
    // Else the idle record that comes last in the pool: the one used most recently.
    if (!m_connectionInfo) {
        for (const Record& record : state.connectionPool) {
            if (!record->request && matches(*record))
                m_connectionInfo = record;
        }
    }
    std::shared_ptr<cf::ReadStream> earlierStream;
    if (m_connectionInfo)
        earlierStream = m_connectionInfo->stream;
    if (!m_connectionInfo) {
        auto record = std::make_shared<wrhttp::ConnectionRecord>();
        record->id = ++state.nextConnectionNumber;
        record->host = *host;
        record->port = port;
        record->scheme = scheme;
        state.connectionPool.push_back(record);
        m_connectionInfo = std::move(record);
    }
    if (!m_requestID)
        m_requestID = ++state.nextRequestNumber;
    m_connectionInfo->request = m_requestID;
    m_connectionInfo->stream = m_readStream;
    // The platform shares a connection only between streams whose properties are all equal:
    // the record's number gives each record a connection of its own.
    m_readStream->setProperty(true, cf::kStreamPropertyHTTPAttemptPersistentConnection);
    m_readStream->setProperty(static_cast<int64_t>(m_connectionInfo->id),
                              wrhttp::kStreamIDProperty);
    return earlierStream == m_readStream ? nullptr : earlierStream;
}

bool WRHTTPRequest::carriesNTLMCredentials() const
{
    std::lock_guard guard(m_lock);
    if (!m_request)
        return false;
    auto isNTLM = [](const std::shared_ptr<cf::HTTPAuthentication>& authentication) {
        return authentication && authentication->method() == cf::kHTTPAuthenticationSchemeNTLM;
    };
    return isNTLM(m_request->serverAuthentication()) || isNTLM(m_request->proxyAuthentication());
}

bool WRHTTPRequest::usesConnectionPool() const
{
    std::lock_guard guard(m_lock);
    // A request that would open a connection of its own (a post, say) still keeps one for the
    // legs of an NTLM handshake: a server refuses the authenticate message on any other.
    return m_shouldAttemptPersistentConnection || carriesNTLMCredentials();
}

void WRHTTPRequest::decideConnectionReuse(const cf::HTTPMessage& head)
{
    std::lock_guard guard(m_lock);
    std::string connection = lowercased(head.headerFieldValue("Connection").value_or(""));
    if (head.version() == cf::kHTTPVersion1_0 && connection != "keep-alive")
        return;
    if (connection == "close")
        return;
    auto keepAlive = head.headerFieldValue("Keep-Alive");
    if (!keepAlive) {
        m_connectionCanBeReused = true;
        return;
    }
    // "timeout=15, max=100": a time-out written after the maximum is not read (it stays 0).
    ns::Scanner scanner(*keepAlive);
    int32_t timeout = 0;
    int32_t maximum = 0;
    scanner.scanString("timeout=");
    scanner.scanInt(&timeout);
    scanner.scanUpToString("max=");
    scanner.scanString("max=");
    scanner.scanInt(&maximum);
    if (maximum >= kMinimumRemainingRequests) {
        m_connectionCanBeReused = true;
        m_persistentConnectionTimeoutSeconds = timeout;
    }
}

bool WRHTTPRequest::retryUsingNewConnection()
{
    auto keepAlive = self();
    {
        std::lock_guard guard(m_lock);
        if (m_retryCount != 0)
            return false;
        m_willRetryRequest = true;
        cancelLoad();
        m_willRetryRequest = false;
        {
            auto& state = sharedNetworkState();
            std::lock_guard connections(state.connectionsLock);
            if (m_connectionInfo) {
                m_connectionInfo->request.reset();
                removeFromPool(m_connectionInfo);
                m_connectionInfo.reset();
            }
        }
        ++m_retryCount;
    }
    startRequest();
    return true;
}

void WRHTTPRequest::scheduleReadStream()
{
    std::lock_guard guard(m_lock);
    if (!m_readStream || m_readStreamIsScheduled)
        return;
    {
        auto& state = sharedNetworkState();
        std::lock_guard connections(state.connectionsLock);
        ++state.runningRequestCount;
        if (state.shouldUpdateNetworkActivityIndicator)
            showNetworkActivityIndicator();
    }
    m_lastActivityTime = ns::Date::now();
    std::weak_ptr<WRHTTPRequest> weak =
        std::static_pointer_cast<WRHTTPRequest>(weak_from_this().lock());
    m_readStream->setClient(ns::kStreamEventHasBytesAvailable | ns::kStreamEventErrorOccurred |
                                ns::kStreamEventEndEncountered,
                            [weak](cf::ReadStream&, ns::StreamEvent event) {
                                if (auto request = weak.lock())
                                    request->handleNetworkEvent(event);
                            });
    // The loop of the thread that runs the request, also when throttling puts the stream back
    // from the thread that sends its body.
    auto loop = m_streamLoop.lock();
    if (!loop) {
        loop = ns::RunLoop::current();
        m_streamLoop = loop;
    }
    m_readStream->scheduleInRunLoop(loop, m_runLoopMode);
    m_readStreamIsScheduled = true;
}

void WRHTTPRequest::unscheduleReadStream()
{
    std::lock_guard guard(m_lock);
    if (!m_readStream || !m_readStreamIsScheduled)
        return;
    bool hide;
    {
        auto& state = sharedNetworkState();
        std::lock_guard connections(state.connectionsLock);
        hide = state.runningRequestCount == 1 && state.shouldUpdateNetworkActivityIndicator;
        if (state.runningRequestCount > 0)
            --state.runningRequestCount;
    }
    if (hide)
        hideNetworkActivityIndicatorAfterDelay();
    m_readStream->setClient(0, {});
    if (auto loop = m_streamLoop.lock())
        m_readStream->removeFromRunLoop(loop, m_runLoopMode);
    m_readStreamIsScheduled = false;
}

void WRHTTPRequest::destroyReadStream()
{
    std::lock_guard guard(m_lock);
    if (!m_readStream)
        return;
    unscheduleReadStream();
    // A stream whose connection may be kept stays open in its record until the next request
    // on that connection has opened its own.
    if (!m_connectionCanBeReused)
        m_readStream->close();
    m_readStream.reset();
}
