// WRHTTPRequest's choice of proxy before it starts: the caller's, the system's settings for the
// request's URL, or the answer of a PAC script fetched over HTTP(S) (with a request of its own on
// the shared queue, which grows by one meanwhile so that the fetch does not wait behind the
// request that needs it) or read from a file.
#include <algorithm>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "cfnetwork/Proxies.h"
#include "cfnetwork/ProxyAutoConfiguration.h"
#include "cfnetwork/ReadStream.h"
#include "foundation/InputStream.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/StringEncoding.h"
#include "foundation/Timer.h"

namespace {

using wrhttp::sharedNetworkState;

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
        if (!fetch->error()) {
            if (auto script = fetch->responseString())
                runPACScript(*script);
        }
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
    if (!fetch.error()) {
        if (auto script = fetch.responseString())
            runPACScript(*script);
    }
    widenSharedQueue(-1);
    m_PACFileRequest.reset();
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
    if (event == ns::kStreamEventEndEncountered && m_PACFileData) {
        auto script = ns::text::decode(*m_PACFileData, ns::kUTF8StringEncoding);
        if (!script)
            script = ns::text::decode(*m_PACFileData, ns::kISOLatin1StringEncoding);
        if (script)
            runPACScript(*script);
    }
    m_PACFileData.reset();
    startRequest();
}

void WRHTTPRequest::timeOutPACRead()
{
    handlePACFileEvent(ns::kStreamEventErrorOccurred);
}

void WRHTTPRequest::runPACScript(const std::string& script)
{
    std::lock_guard guard(m_lock);
    if (!m_url)
        return;
    // The system's lookup once without settings, as the platform expects before a script runs.
    (void)cf::copyProxiesForURL(*m_url, ns::Dictionary());
    std::optional<ns::Error> error;
    auto proxies = cf::copyProxiesForAutoConfigurationScript(script, *m_url, &error);
    if (error || !proxies || proxies->empty())
        return;
    const ns::Value& first = (*proxies)[0];
    if (first[cf::kProxyTypeKey].stringValue() == cf::kProxyTypeNone)
        return;
    m_proxyHost = first[cf::kProxyHostNameKey].stringValue();
    m_proxyPort = first[cf::kProxyPortNumberKey].intValue();
    m_proxyType = first[cf::kProxyTypeKey].stringValue();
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
}
