/*
 * Each operation runs main() on its queue thread: it starts the connection and keeps running that
 * thread's run loop until end() sets m_finished. The connection's messages arrive on that same run
 * loop, so the received data and finish flag need no locking, and end() tells the delegate before
 * the loop exits.
 */
#include "analytics/TrackleSocialOperation.h"

#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "foundation/URLError.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"

std::shared_ptr<TrackleSocialOperation>
TrackleSocialOperation::initWithUrl(std::string url, std::optional<ns::Data> postBody,
                                    std::weak_ptr<TrackleSocialOperateDelegate> delegate)
{
    auto operation = std::make_shared<TrackleSocialOperation>();
    operation->m_requestString = std::move(url);
    operation->m_postData = std::move(postBody);
    operation->m_delegate = std::move(delegate);
    return operation;
}

void TrackleSocialOperation::main()
{
    auto url = ns::URL::URLWithString(m_requestString);
    // A URL that cannot be parsed ends the request with an error at once; end() sets m_finished,
    // so no run loop is entered.
    if (!url) {
        // A connection that cannot start still ends the request, with an error.
        end(std::nullopt,
            ns::makeURLError(ns::URLErrorCode::kBadURL, std::nullopt, m_requestString));
        return;
    }
    ns::MutableURLRequest request(*url, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setTimeoutInterval(kTimeoutInterval);
    // An empty body is sent as a GET, not as an empty POST.
    if (m_postData && !m_postData->empty()) {
        request.setHTTPMethod("POST");
        request.setHTTPBody(*m_postData);
    } else {
        request.setHTTPMethod("GET");
    }
    // The flag is cleared before the connection starts, and the loop below runs until end() sets
    // it. runMode returns after each source it handles, so the flag is checked again each time.
    m_finished = false;
    auto self = std::static_pointer_cast<TrackleSocialOperation>(shared_from_this());
    m_connection = ns::URLConnection::make(request, std::weak_ptr<ns::URLConnectionDelegate>(self));
    auto runLoop = ns::RunLoop::current();
    while (!m_finished)
        runLoop->runMode(ns::kDefaultRunLoopMode, ns::Date::distantFuture());
}

void TrackleSocialOperation::connectionDidReceiveResponse(
    const std::shared_ptr<ns::URLConnection>&,
    const std::shared_ptr<const ns::URLResponse>& response)
{
    // A reply that is not HTTP leaves the status at 0.
    if (auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response))
        m_statusCode = http->statusCode();
}

void TrackleSocialOperation::connectionDidReceiveData(const std::shared_ptr<ns::URLConnection>&,
                                                      const ns::Data& data)
{
    // The data comes in pieces, which are joined in the order they arrive.
    m_receivedData.append(data);
}

std::shared_ptr<const ns::CachedURLResponse> TrackleSocialOperation::connectionWillCacheResponse(
    const std::shared_ptr<ns::URLConnection>&, const std::shared_ptr<const ns::CachedURLResponse>&)
{
    // Returning nothing tells the connection not to cache this reply.
    return nullptr;
}

void TrackleSocialOperation::connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>&)
{
    end(m_receivedData, std::nullopt);
}

void TrackleSocialOperation::connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>&,
                                                        const ns::Error& error)
{
    end(std::nullopt, error);
}

void TrackleSocialOperation::end(const std::optional<ns::Data>& data,
                                 const std::optional<ns::Error>& error)
{
    // If the delegate is gone, the request ends without anyone being told.
    if (auto delegate = m_delegate.lock()) {
        delegate->TrackleOperate_Finish(
            std::static_pointer_cast<TrackleSocialOperation>(shared_from_this()), data, error);
    }
    m_connection.reset();
    // This is set last, so main() exits only after the delegate has returned and the connection
    // has been released.
    m_finished = true;
}
