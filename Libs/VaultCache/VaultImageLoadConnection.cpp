/*
 * Loads one image URL for a delegate. start makes a URL connection at once, or scheduleStart does
 * so later through a timer, and the connection's callbacks fill in the response and body. Finish
 * and failure go to a weakly held delegate. State shared with those callbacks is kept under one
 * mutex, and callbacks from any connection but the current one are ignored, so a cancelled or
 * replaced connection changes nothing.
 */
#include "Libs/VaultCache/VaultImageLoadConnection.h"

#include "foundation/Perform.h"
#include "foundation/Timer.h"
#include "foundation/URLRequest.h"

VaultImageLoadConnection::VaultImageLoadConnection(
    ns::URL imageURL, std::weak_ptr<VaultImageLoadConnectionDelegate> delegate)
    : m_imageURL(std::move(imageURL)), m_delegate(std::move(delegate))
{}

VaultImageLoadConnection::~VaultImageLoadConnection()
{
    if (m_startTimer)
        m_startTimer->invalidate();
    if (m_connection)
        m_connection->cancel();
}

void VaultImageLoadConnection::start()
{
    // Cached data is used when present, else the network, with the timeout stored in the object.
    ns::MutableURLRequest request(m_imageURL, ns::URLRequestCachePolicy::ReturnCacheDataElseLoad,
                                  m_timeoutInterval);
    request.setValue("gzip", "Accept-Encoding");
    auto connection = ns::URLConnection::make(
        request,
        std::weak_ptr<ns::URLConnectionDelegate>(
            std::static_pointer_cast<ns::URLConnectionDelegate>(shared_from_this())),
        ns::StartImmediately::No);
    {
        // The connection is stored before it starts, so isOwn accepts its first callbacks;
        // clearing the timer marks the delayed start as done.
        std::lock_guard guard(m_mutex);
        m_startTimer.reset();
        m_connection = connection;
    }
    connection->start();
}

void VaultImageLoadConnection::scheduleStart(double seconds)
{
    // Held weakly, so a pending timer neither keeps a dropped connection alive nor starts it.
    std::weak_ptr<VaultImageLoadConnection> weak = shared_from_this();
    auto timer = ns::performAfterDelay(seconds, [weak] {
        if (auto connection = weak.lock())
            connection->start();
    });
    std::lock_guard guard(m_mutex);
    m_startTimer = std::move(timer);
}

void VaultImageLoadConnection::cancel()
{
    std::shared_ptr<ns::Timer> timer;
    std::shared_ptr<ns::URLConnection> connection;
    {
        std::lock_guard guard(m_mutex);
        // Both are taken out under the lock and stopped outside it; with m_connection cleared,
        // isOwn rejects anything the old connection still sends.
        timer = std::move(m_startTimer);
        connection = std::move(m_connection);
    }
    if (timer)
        timer->invalidate();
    if (connection)
        connection->cancel();
}

std::shared_ptr<const ns::URLResponse> VaultImageLoadConnection::response() const
{
    std::lock_guard guard(m_mutex);
    return m_response;
}

ns::Data VaultImageLoadConnection::responseData() const
{
    std::lock_guard guard(m_mutex);
    return m_responseData;
}

std::shared_ptr<VaultImageLoadConnectionDelegate> VaultImageLoadConnection::delegate() const
{
    std::lock_guard guard(m_mutex);
    return m_delegate.lock();
}

void VaultImageLoadConnection::setDelegate(std::weak_ptr<VaultImageLoadConnectionDelegate> delegate)
{
    std::lock_guard guard(m_mutex);
    m_delegate = std::move(delegate);
}

bool VaultImageLoadConnection::isOwn(const std::shared_ptr<ns::URLConnection>& connection) const
{
    std::lock_guard guard(m_mutex);
    // A null connection never matches, even before one has started.
    return connection && connection == m_connection;
}

void VaultImageLoadConnection::connectionDidReceiveResponse(
    const std::shared_ptr<ns::URLConnection>& connection,
    const std::shared_ptr<const ns::URLResponse>& response)
{
    if (!isOwn(connection))
        return;
    std::lock_guard guard(m_mutex);
    m_response = response;
    // Each response starts a body of its own: a redirect's body is no part of the image.
    m_responseData = ns::Data();
}

void VaultImageLoadConnection::connectionDidReceiveData(
    const std::shared_ptr<ns::URLConnection>& connection, const ns::Data& data)
{
    if (!isOwn(connection))
        return;
    std::lock_guard guard(m_mutex);
    m_responseData.append(data);
}

void VaultImageLoadConnection::connectionDidFinishLoading(
    const std::shared_ptr<ns::URLConnection>& connection)
{
    if (!isOwn(connection))
        return;
    // Holds this object through the delegate call, in case the delegate drops its last reference
    // to it there.
    auto keepAlive = shared_from_this();
    if (auto target = delegate())
        target->imageLoadConnectionDidFinishLoading(*this);
}

void VaultImageLoadConnection::connectionDidFailWithError(
    const std::shared_ptr<ns::URLConnection>& connection, const ns::Error& error)
{
    if (!isOwn(connection))
        return;
    auto keepAlive = shared_from_this();
    if (auto target = delegate())
        target->imageLoadConnectionDidFailWithError(*this, error);
}
