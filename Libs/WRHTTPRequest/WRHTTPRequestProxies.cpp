// WRHTTPRequest's choice of proxy before it starts: the caller's, the system's settings for the
// request's URL, or the answer of a PAC script fetched over HTTP(S) (with a request of its own on
// the shared queue, which grows by one meanwhile so that the fetch does not wait behind the
// request that needs it) or read from a file. The script runs in the platform's PAC helper
// process, which a cancel or the time limit kills.
#include <algorithm>
#include <atomic>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/Proxies.h"
#include "cfnetwork/ProxyAutoConfiguration.h"
#include "cfnetwork/ReadStream.h"
#include "foundation/Format.h"
#include "foundation/InputStream.h"
#include "foundation/Log.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/StringEncoding.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"

namespace {

using wrhttp::sharedNetworkState;

// A script gets this long (wall clock) to answer; one that loops for ever holds up nothing but
// its own request, which then connects directly.
constexpr double kPACScriptTimeLimit = 5;

// The most read from a PAC file at each bytes event.
constexpr size_t kPACReadSize = 16384;

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Carries the PAC file stream's events to its request, which it does not keep alive.
class PACFileReader : public ns::StreamDelegate {
public:
    explicit PACFileReader(std::weak_ptr<WRHTTPRequest> request) : m_request(std::move(request)) {}
    std::weak_ptr<WRHTTPRequest> m_request;
    std::function<void(WRHTTPRequest&, ns::StreamEvent)> m_handler;

    void stream(const std::shared_ptr<ns::Stream>&, ns::StreamEvent event) override
    {
        if (auto request = m_request.lock())
            m_handler(*request, event);
    }
};

// Raises or lowers the shared queue's width by one, under the connections lock.
void widenSharedQueue(int by)
{
    std::lock_guard guard(sharedNetworkState().connectionsLock);
    auto queue = WRHTTPRequest::sharedQueue();
    queue->setMaxConcurrentOperationCount(queue->maxConcurrentOperationCount() + by);
}

} // namespace

bool WRHTTPRequest::configureProxies()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    if (m_isPACFileRequest || !m_proxyHost.empty() || m_proxyPort != 0)
        return true;
    if (m_PACurl) {
        fetchPACFile();
        return false;
    }
    std::optional<ns::Array> proxies;
    if (m_url)
        proxies = cf::copyProxiesForURL(*m_url, cf::copySystemProxySettings());
    if (!proxies) {
        m_readStream.reset();
        failWithError(
            wrhttp::makeError(WRInternalErrorWhileBuildingRequestType,
                              "Unable to obtain information on proxy servers needed for request"));
        return false;
    }
    if (proxies->empty())
        return true;
    const ns::Value& first = (*proxies)[0];
    if (auto script = first[cf::kProxyAutoConfigurationURLKey].asObjectOf<ns::URL>()) {
        m_PACurl = *script;
        fetchPACFile();
        return false;
    }
    if (first[cf::kProxyTypeKey].stringValue() != cf::kProxyTypeNone) {
        m_proxyHost = first[cf::kProxyHostNameKey].stringValue();
        m_proxyPort = first[cf::kProxyPortNumberKey].intValue();
        m_proxyType = first[cf::kProxyTypeKey].stringValue();
    }
    return true;
}

void WRHTTPRequest::fetchPACFile()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    if (!m_PACurl)
        return;
    std::weak_ptr<WRHTTPRequest> weak = keepAlive;
    if (m_PACurl->isFileURL()) {
        auto reader = std::make_shared<PACFileReader>(weak);
        reader->m_handler = [](WRHTTPRequest& request, ns::StreamEvent event) {
            request.handlePACFileEvent(event);
        };
        m_PACFileReader = reader;
        m_PACFileReadStream = ns::InputStream::inputStreamWithFileAtPath(m_PACurl->path());
        m_PACFileReadStream->setDelegate(reader);
        m_PACFileReadStream->scheduleInRunLoop(ns::RunLoop::current(), m_runLoopMode);
        m_PACFileReadStream->open();
        m_PACReadTimer = ns::Timer::timerWithTimeInterval(m_timeOutSeconds, ns::Timer::Repeats::No,
                                                          [weak](ns::Timer&) {
                                                              if (auto request = weak.lock())
                                                                  request->timeOutPACRead();
                                                          });
        ns::RunLoop::current()->addTimer(m_PACReadTimer, m_runLoopMode);
        return;
    }
    const std::string scheme = lowercased(m_PACurl->scheme());
    if (scheme != "http" && scheme != "https") {
        startRequest();
        return;
    }
    auto fetch = requestWithURL(*m_PACurl);
    fetch->m_isPACFileRequest = true;
    fetch->m_timeOutSeconds = m_timeOutSeconds;
    if (m_isSynchronous) {
        fetch->startSynchronous();
        std::optional<std::string> script;
        if (!fetch->error())
            script = fetch->responseString();
        if (script)
            runPACScriptThenStart(std::move(*script));
        else
            startRequest();
        return;
    }
    m_PACFileRequest = fetch;
    fetch->setQueuePriority(ns::Operation::kQueuePriorityHigh);
    fetch->m_PACFinished = [weak](WRHTTPRequest& done) {
        if (auto request = weak.lock())
            request->finishedDownloadingPACFile(done);
    };
    widenSharedQueue(1);
    fetch->startAsynchronous();
}

void WRHTTPRequest::finishedDownloadingPACFile(WRHTTPRequest& fetch)
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    // A cancel took the fetch away (and narrowed the queue) already.
    if (m_PACFileRequest.get() != &fetch)
        return;
    std::optional<std::string> script;
    if (!fetch.error())
        script = fetch.responseString();
    widenSharedQueue(-1);
    m_PACFileRequest.reset();
    if (script)
        runPACScriptThenStart(std::move(*script));
    else
        startRequest();
}

void WRHTTPRequest::handlePACFileEvent(unsigned event)
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    if (!m_PACFileReadStream)
        return;
    if (event == ns::kStreamEventHasBytesAvailable) {
        if (!m_PACFileData)
            m_PACFileData = ns::Data();
        uint8_t buffer[kPACReadSize];
        int64_t count = m_PACFileReadStream->read(buffer, sizeof buffer);
        if (count > 0)
            m_PACFileData->append(ns::Data(buffer, static_cast<size_t>(count)));
        return;
    }
    if (event != ns::kStreamEventEndEncountered && event != ns::kStreamEventErrorOccurred)
        return;
    if (m_PACReadTimer) {
        m_PACReadTimer->invalidate();
        m_PACReadTimer.reset();
    }
    m_PACFileReadStream->close();
    m_PACFileReadStream->removeFromRunLoop(ns::RunLoop::current(), m_runLoopMode);
    m_PACFileReadStream->setDelegate({});
    m_PACFileReadStream.reset();
    m_PACFileReader.reset();
    std::optional<std::string> script;
    if (event == ns::kStreamEventEndEncountered && m_PACFileData) {
        script = ns::text::decode(*m_PACFileData, ns::kUTF8StringEncoding);
        if (!script)
            script = ns::text::decode(*m_PACFileData, ns::kISOLatin1StringEncoding);
    }
    m_PACFileData.reset();
    if (script)
        runPACScriptThenStart(std::move(*script));
    else
        startRequest();
}

void WRHTTPRequest::timeOutPACRead()
{
    handlePACFileEvent(ns::kStreamEventErrorOccurred);
}

void WRHTTPRequest::runPACScript(const std::string& script)
{
    auto target = url();
    if (!target)
        return;
    // The script runs without the request's lock: however long it takes (up to its time
    // limit), the request's accessors and cancellation answer meanwhile, and a cancel stops it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard guard(m_lock);
        m_PACScriptStop = stop;
    }
    std::optional<ns::Error> error;
    auto proxies = evaluatePACScript(
        script, *target, [stop] { return stop->load(std::memory_order_relaxed); }, &error);
    std::lock_guard guard(m_lock);
    if (m_PACScriptStop != stop)
        return;
    m_PACScriptStop.reset();
    applyPACAnswer(proxies, error, *target);
}

std::optional<ns::Array> WRHTTPRequest::evaluatePACScript(const std::string& script,
                                                          const ns::URL& url,
                                                          std::function<bool()> shouldStop,
                                                          std::optional<ns::Error>* error)
{
    // The system's lookup once without settings, as the platform expects before a script runs.
    (void)cf::copyProxiesForURL(url, ns::Dictionary());
    cf::PACScriptLimits limits;
    limits.seconds = kPACScriptTimeLimit;
    limits.shouldStop = std::move(shouldStop);
    return cf::copyProxiesForAutoConfigurationScript(script, url, error, limits);
}

void WRHTTPRequest::applyPACAnswer(const std::optional<ns::Array>& proxies,
                                   const std::optional<ns::Error>& error, const ns::URL& url)
{
    std::lock_guard guard(m_lock);
    if (error) {
        std::string reason = error->localizedDescription();
        if (error->domain() == cf::kErrorDomainCFNetwork &&
            error->code() == cf::NetworkErrorCode::kPACScriptTimedOut)
            reason = ns::format("ran past %@ s", static_cast<int64_t>(kPACScriptTimeLimit));
        ns::log("WRHTTPRequest: proxy script for %@ failed (%@); connecting directly",
                url.absoluteString(), reason);
        return;
    }
    if (!proxies || proxies->empty())
        return;
    const ns::Value& first = (*proxies)[0];
    if (first[cf::kProxyTypeKey].stringValue() == cf::kProxyTypeNone)
        return;
    m_proxyHost = first[cf::kProxyHostNameKey].stringValue();
    m_proxyPort = first[cf::kProxyPortNumberKey].intValue();
    m_proxyType = first[cf::kProxyTypeKey].stringValue();
}

void WRHTTPRequest::runPACScriptThenStart(std::string script)
{
    std::lock_guard guard(m_lock);
    if (!m_url) {
        startRequest();
        return;
    }
    // The script runs on a thread of its own, away from the request thread (where every
    // request's network work runs) and outside the request's lock; the answer comes back to
    // the loop that runs this request, which then starts it. A cancel in between stops the
    // script and drops its answer.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_PACScriptStop = stop;
    std::weak_ptr<WRHTTPRequest> weak = self();
    auto home = ns::RunLoop::current();
    ns::RunLoop::Modes modes{m_runLoopMode};
    ns::Thread::detachNewThread(
        [weak, stop, home, modes, url = *m_url, script = std::move(script)] {
            auto thread = ns::Thread::current();
            std::optional<ns::Error> error;
            auto proxies = evaluatePACScript(
                script, url,
                [stop, thread] {
                    return stop->load(std::memory_order_relaxed) || thread->isCancelled();
                },
                &error);
            home->perform(
                [weak, stop, url, proxies = std::move(proxies), error = std::move(error)] {
                    auto request = weak.lock();
                    if (!request)
                        return;
                    std::lock_guard guard(request->m_lock);
                    if (request->m_PACScriptStop != stop)
                        return;
                    request->m_PACScriptStop.reset();
                    request->applyPACAnswer(proxies, error, url);
                    request->startRequest();
                },
                modes);
        },
        "WRHTTPRequest PAC");
}

void WRHTTPRequest::cancelPACFetch()
{
    std::lock_guard guard(m_lock);
    if (m_PACFileReadStream) {
        m_PACFileReadStream->setDelegate({});
        m_PACFileReadStream->close();
        m_PACFileReadStream.reset();
        m_PACFileReader.reset();
        if (m_PACReadTimer) {
            m_PACReadTimer->invalidate();
            m_PACReadTimer.reset();
        }
    }
    if (m_PACFileRequest) {
        auto fetch = std::move(m_PACFileRequest);
        fetch->put(fetch->m_PACFinished, nullptr);
        fetch->cancel();
        widenSharedQueue(-1);
    }
    m_PACFileData.reset();
    if (m_PACScriptStop) {
        m_PACScriptStop->store(true);
        m_PACScriptStop.reset();
    }
}
