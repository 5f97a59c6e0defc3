#pragma once

// One share-count request: an operation of the share-count queue that loads its URL (a GET, or
// a POST when it has a body) through a URL connection scheduled on its own thread, and runs that
// thread's run loop until the connection has finished or failed; then it tells its delegate, with
// the reply body or the error. Nothing is cached: the request ignores cached data and its reply
// is never stored.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Operation.h"
#include "foundation/URLConnection.h"
#include "foundation/Value.h"

class TrackleSocialOperation;

/// Told when a share-count request has ended, on the request's thread.
class TrackleSocialOperateDelegate {
public:
    virtual ~TrackleSocialOperateDelegate() = default;
    virtual void TrackleOperate_Finish(const std::shared_ptr<TrackleSocialOperation>& operation,
                                       const std::optional<ns::Data>& data,
                                       const std::optional<ns::Error>& error) = 0;
};

class TrackleSocialOperation : public ns::Operation, public ns::URLConnectionDelegate {
public:
    /// Called on the main queue with the decoded reply (or nothing) and the error (or none).
    using Completion =
        std::function<void(const ns::Value& reply, const std::optional<ns::Error>& error)>;
    static constexpr double kTimeoutInterval = 10;

    static std::shared_ptr<TrackleSocialOperation>
    initWithUrl(std::string url, std::optional<ns::Data> postBody,
                std::weak_ptr<TrackleSocialOperateDelegate> delegate);

    void main() override;

    const std::string& requestString() const { return m_requestString; }
    const std::optional<ns::Data>& postData() const { return m_postData; }
    /// The reply's HTTP status (0 until a reply came).
    int statusCode() const { return m_statusCode; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    /// This request's own completion.
    const Completion& completion() const { return m_completion; }
    void setCompletion(Completion completion) { m_completion = std::move(completion); }

    std::string className() const override { return "TrackleSocialOperation"; }

    // The connection's messages.
    void
    connectionDidReceiveResponse(const std::shared_ptr<ns::URLConnection>& connection,
                                 const std::shared_ptr<const ns::URLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<ns::URLConnection>& connection,
                                  const ns::Data& data) override;
    std::shared_ptr<const ns::CachedURLResponse> connectionWillCacheResponse(
        const std::shared_ptr<ns::URLConnection>& connection,
        const std::shared_ptr<const ns::CachedURLResponse>& cachedResponse) override;
    void connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>& connection,
                                    const ns::Error& error) override;

private:
    void end(const std::optional<ns::Data>& data, const std::optional<ns::Error>& error);

    std::weak_ptr<TrackleSocialOperateDelegate> m_delegate;
    std::string m_requestString;
    std::optional<ns::Data> m_postData;
    Completion m_completion;
    // Touched only on the operation's thread, where the connection's messages arrive.
    ns::Data m_receivedData;
    std::shared_ptr<ns::URLConnection> m_connection;
    bool m_finished = false;
    std::atomic<int> m_statusCode{0};
    std::atomic<int> m_tag{0};
};
