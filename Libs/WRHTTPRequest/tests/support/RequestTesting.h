#pragma once

// Helpers of the request library's tests: a delegate that records the notices it hears (and on
// which thread), and ways to wait for the loopback server and for requests to end.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestDelegate.h"
#include "devserver/WireServer.h"

namespace wrtest {

class RecordingDelegate : public WRHTTPRequestDelegate {
public:
    struct Notice {
        std::string name;
        bool onMainThread = false;
        /// The request's error code when it was heard, 0 without one.
        int64_t errorCode = 0;
    };

    void requestStarted(WRHTTPRequest& request) override { record("started", request); }
    void requestDidReceiveResponseHeaders(WRHTTPRequest& request, const ns::Dictionary&) override
    {
        record("headers", request);
    }
    void requestRedirected(WRHTTPRequest& request) override { record("redirected", request); }
    void requestFinished(WRHTTPRequest& request) override { record("finished", request); }
    void requestFailed(WRHTTPRequest& request) override { record("failed", request); }

    std::vector<Notice> notices() const;
    size_t count(const std::string& name) const;
    /// The names of the notices heard, in order, joined by spaces.
    std::string sequence() const;

private:
    void record(const std::string& name, WRHTTPRequest& request);
    mutable std::mutex m_mutex;
    std::vector<Notice> m_notices;
};

/// The names of the library's temporary body files in the temporary directory.
std::vector<std::string> temporaryBodyFiles();
/// The URL of `path` on `server`.
ns::URL urlOf(const devserver::WireServer& server, const std::string& path);
/// Pumps the main loop until `server` has logged `count` requests for `path`.
bool waitForRequests(const devserver::WireServer& server, const std::string& path, size_t count);
/// Cancels `request` and pumps the main loop until it has finished.
void cancelAndFinish(const std::shared_ptr<WRHTTPRequest>& request);
/// Pumps the main loop until the shared queue is empty (no request of one test reaches the
/// next).
void drainSharedQueue();
/// Runs everything the request thread has due now and waits for it: a status timer whose time
/// has come has fired when this returns.
void syncWithNetworkThread();
/// Runs the request thread, not the main loop, until `request` is complete and the step that
/// completed it has returned: what that step posted to the main thread has not run yet.
bool runRequestThreadUntilComplete(const std::shared_ptr<WRHTTPRequest>& request);
/// Pumps the main loop until `request` has finished (false at the time-out, when it is cancelled
/// so that it holds no queue slot into the next test).
bool finishOrCancel(const std::shared_ptr<WRHTTPRequest>& request);

} // namespace wrtest
