#include "support/RequestTesting.h"

#include <gtest/gtest.h>

#include <chrono>

#include "foundation/FileManager.h"
#include "foundation/OperationQueue.h"
#include "foundation/Perform.h"
#include "foundation/Thread.h"
#include "testmain/Testing.h"

namespace wrtest {

void RecordingDelegate::record(const std::string& name, WRHTTPRequest& request)
{
    auto error = request.error();
    std::lock_guard guard(m_mutex);
    m_notices.push_back({name, ns::Thread::isMainThread(), error ? error->code() : 0});
}

std::vector<RecordingDelegate::Notice> RecordingDelegate::notices() const
{
    std::lock_guard guard(m_mutex);
    return m_notices;
}

size_t RecordingDelegate::count(const std::string& name) const
{
    std::lock_guard guard(m_mutex);
    size_t found = 0;
    for (const auto& notice : m_notices)
        found += notice.name == name ? 1 : 0;
    return found;
}

std::string RecordingDelegate::sequence() const
{
    std::lock_guard guard(m_mutex);
    std::string joined;
    for (const auto& notice : m_notices)
        joined += (joined.empty() ? "" : " ") + notice.name;
    return joined;
}

std::vector<std::string> temporaryBodyFiles()
{
    std::vector<std::string> found;
    auto names =
        ns::FileManager::defaultManager().contentsOfDirectoryAtPath(ns::temporaryDirectory());
    for (const auto& name : names.value_or(std::vector<std::string>())) {
        if (name.starts_with("WRHTTPRequest-"))
            found.push_back(name);
    }
    return found;
}

ns::URL urlOf(const devserver::WireServer& server, const std::string& path)
{
    return *ns::URL::URLWithString(server.url(path));
}

bool waitForRequests(const devserver::WireServer& server, const std::string& path, size_t count)
{
    return ns::testing::runMainLoopUntil([&] { return server.requests(path).size() >= count; });
}

void cancelAndFinish(const std::shared_ptr<WRHTTPRequest>& request)
{
    request->cancel();
    ns::testing::runMainLoopUntil([&] { return request->isFinished(); });
    // The request is marked finished before its cancel step has closed everything: that step
    // is over once the network thread has run what it had.
    syncWithNetworkThread();
    // The failure is posted to the main thread before the request is marked finished, so it may
    // still be waiting there.
    ns::testing::drainMainLoop();
}

void drainSharedQueue()
{
    ns::testing::runMainLoopUntil(
        [] { return WRHTTPRequest::sharedQueue()->operationCount() == 0; });
}

void syncWithNetworkThread()
{
    // The loop fires its due timers before it runs posted tasks.
    ns::performOnThread(
        WRHTTPRequest::threadForRequest(nullptr), [] {}, ns::WaitUntilDone::Yes);
}

bool runRequestThreadUntilComplete(const std::shared_ptr<WRHTTPRequest>& request)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request->isComplete() && std::chrono::steady_clock::now() < deadline)
        syncWithNetworkThread();
    // The step that completed it runs on that thread: once more, and it has returned.
    syncWithNetworkThread();
    return request->isComplete();
}

bool finishOrCancel(const std::shared_ptr<WRHTTPRequest>& request)
{
    if (ns::testing::runMainLoopUntil([&] { return request->isFinished(); }))
        return true;
    cancelAndFinish(request);
    return false;
}

} // namespace wrtest
