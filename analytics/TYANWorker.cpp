#include "analytics/TYANWorker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <optional>

#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleThrift.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "foundation/Value.h"

namespace {

constexpr const char* kEnvelopeType = "envelope";
constexpr int kStatusOK = 200;

// The workers alive in the process, so that a test can wait for its uploads to end.
struct WorkerCount {
    std::mutex mutex;
    std::condition_variable changed;
    size_t alive = 0;
};

WorkerCount& workerCount()
{
    static ns::NoDestructor<WorkerCount> count;
    return *count;
}

// Registered before any singleton's reset: an upload still running must end before the
// client's shared objects and the test's sandbox go.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { TYANWorker::waitForAllWorkers(); });
    return true;
}();

double now()
{
    return ns::Date::now().timeIntervalSince1970();
}

} // namespace

TYANWorker::TYANWorker()
{
    (void)kRegisteredReset;
    std::lock_guard lock(workerCount().mutex);
    ++workerCount().alive;
}

TYANWorker::~TYANWorker()
{
    std::lock_guard lock(workerCount().mutex);
    --workerCount().alive;
    workerCount().changed.notify_all();
}

void TYANWorker::waitForAllWorkers()
{
    // A POST that never ends is cut off by its time-out; this bound only keeps a broken test
    // from hanging the whole program.
    constexpr auto kLongestWait = std::chrono::minutes(3);
    std::unique_lock lock(workerCount().mutex);
    workerCount().changed.wait_for(lock, kLongestWait, [] { return workerCount().alive == 0; });
}

std::vector<std::string> TYANWorker::envelopeFilePaths() const
{
    std::lock_guard lock(m_mutex);
    return m_envelopeFilePaths;
}

void TYANWorker::setEnvelopeFilePaths(std::vector<std::string> paths)
{
    std::lock_guard lock(m_mutex);
    m_envelopeFilePaths = std::move(paths);
}

void TYANWorker::main()
{
    auto settings = TrackleApp::sharedInstance();
    if (settings->backgroundTaskEnabled())
        settings->activeBackgroundTask();
    while (true) {
        std::optional<std::string> next;
        {
            std::lock_guard lock(m_mutex);
            if (!m_envelopeFilePaths.empty())
                next = m_envelopeFilePaths.front();
        }
        if (!next || !postDataWithFile(*next))
            break;
        // Without background time the app must not go on uploading once it has left the
        // screen: the file that was under way is finished, no further one is started.
        if (TrackleSession::sharedInstance()->appInBackGround() &&
            !settings->backgroundTaskEnabled())
            break;
    }
    TrackleJob::sharedInstance()->setJobRunning(false);
}

bool TYANWorker::postDataWithFile(const std::string& path)
{
    for (TrackleHosts::Service host :
         {TrackleHosts::Service::Log, TrackleHosts::Service::LogFallback}) {
        if (postDataToServer(TrackleHosts::url(host, kLogPath), path))
            return true;
        // Under a defence level the service wants less traffic: the job's files are given up
        // rather than tried again.
        if (TrackleJob::sharedInstance()->defcon() != 0) {
            deleteEveryFile();
            return false;
        }
    }
    return false;
}

bool TYANWorker::postDataToServer(const std::string& endpoint, const std::string& path)
{
    std::optional<ns::Data> envelope = ns::FileManager::defaultManager().contentsAtPath(path);
    if (!envelope) {
        // An empty body would only be refused, and the file tried again at every job: it is
        // dropped, and the worker goes on with the next.
        sdkLog(TrackleUtility::kRemovedEnvelopeLog, ns::path::lastPathComponent(path),
               "cannot be read");
        TrackleUtility::removeFile(path);
        removeDeliveredPath(path);
        return true;
    }
    ns::MutableURLRequest request = setupRequest(endpoint);
    request.setHTTPBody(std::move(envelope));
    request.setHTTPMethod("POST");

    const double start = now();
    std::shared_ptr<const ns::URLResponse> response;
    std::optional<ns::Error> error;
    std::optional<ns::Data> body =
        ns::URLConnection::sendSynchronousRequest(request, &response, &error);
    const auto elapsed = static_cast<int32_t>(std::trunc((now() - start) * 1000));
    TrackleConfig::setLastPostDate();

    auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
    std::optional<std::string> contentType =
        http ? http->valueForHTTPHeaderField("Content-Type") : std::nullopt;
    if (!body || body->empty() || contentType != kThriftContentType) {
        TrackleConfig::incrementRequest(false, elapsed);
        if (error)
            sdkLog("(Error   Applog) %@", error->description());
        else
            sdkLog("(Response Applog) {\"fail\": \"statusCode\":%d, \"contentType\":\"%@\"}",
                   http ? http->statusCode() : 0,
                   contentType ? ns::Value(*contentType) : ns::Value());
        return false;
    }
    if (http->statusCode() != kStatusOK) {
        sdkLog("(Response Applog) {\"fail\": \"statusCode\":%d}", http->statusCode());
        TrackleConfig::incrementRequest(false, elapsed);
        return false;
    }
    auto builder = TrackleThrift::sharedInstance();
    bool accepted = builder->verifyResponseData(*body);
    if (accepted) {
        sdkLog("(Response Applog) {\"success\": \"ok\"}");
        builder->saveIdTracking();
    } else {
        sdkLog("(Response Applog) {\"fail\": \"error\"}");
    }
    TrackleConfig::incrementRequest(accepted, elapsed);
    // The service has read it, whatever it answered: sending it again would not change that.
    TrackleUtility::removeFile(path);
    removeDeliveredPath(path);
    return true;
}

ns::MutableURLRequest TYANWorker::setupRequest(const std::string& endpoint)
{
    ns::MutableURLRequest request;
    request.setURL(ns::URL::URLWithString(endpoint));
    request.setCachePolicy(ns::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    request.addValue(kEnvelopeType, "Msg-Type");
    request.addValue(kEnvelopeType, "Content-Type");
    std::string appKey = TrackleApp::sharedInstance()->appid().value_or("");
    request.addValue(
        ns::format("%@/%@ %@/%@ %@/%@ %@", TYANUtil::sdkTypeString(), TYANUtil::sdkVersionString(),
                   TYANUtil::urlEncode(TYANUtil::appDisplayNameString()),
                   TYANUtil::urlEncode(TYANUtil::appVersionString()), TYANUtil::deviceModelString(),
                   TYANUtil::osVersionString(), TYANUtil::md5(appKey)),
        "X-Trackle-Sdk");
    request.addValue(ns::format("%lld", static_cast<long long>(std::trunc(now() * 1000))),
                     "X-Trackle-UTC");
    return request;
}

void TYANWorker::removeDeliveredPath(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find(m_envelopeFilePaths.begin(), m_envelopeFilePaths.end(), path);
    if (found != m_envelopeFilePaths.end())
        m_envelopeFilePaths.erase(found);
}

void TYANWorker::deleteEveryFile()
{
    std::vector<std::string> paths;
    {
        std::lock_guard lock(m_mutex);
        paths.swap(m_envelopeFilePaths);
    }
    for (const std::string& path : paths)
        TrackleUtility::removeFile(path);
}
