/*
 * Loads images by URL, keeping at most one connection per URL text in a table, and reports each
 * end by notification. A load first looks for a running connection. A new one goes into the table
 * and starts after kStartDelay, so callers within that time share it. When the connection ends,
 * the loader checks that the bytes decode as an image, stores them in VaultCache under the URL's
 * key, drops the table entry, and posts the loaded or failed notification on the main thread. The
 * table changes only under m_connectionsLock, and each change publishes a fresh immutable copy
 * that readers load atomically without the lock.
 */
#include "Libs/VaultCache/VaultImageLoader.h"

#include "Libs/VaultCache/VaultCache.h"
#include "commoncrypto/Digest.h"
#include "foundation/Error.h"
#include "foundation/NoDestructor.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "uikit/Image.h"
#include "uikit/ImageObject.h"

namespace {

// The loads of a URL wait a moment before they start, so that every view asking for it in one
// pass of the run loop joins the same download.
constexpr double kStartDelay = 0.01;

} // namespace

std::shared_ptr<VaultImageLoader> VaultImageLoader::sharedImageLoader()
{
    // Built once, on the first call; NoDestructor never destroys it, so the loader outlives static
    // teardown.
    static ns::NoDestructor<std::shared_ptr<VaultImageLoader>> shared(
        std::make_shared<VaultImageLoader>());
    return *shared;
}

std::string VaultImageLoader::keyForURL(const ns::URL& url)
{
    // A digest of the whole text: two URLs never share an entry or a notification.
    return "VaultImageLoader-" + cc::md5Hex(url.absoluteString());
}

std::string VaultImageLoader::keyForURL(const ns::URL& url, const ns::Value& style)
{
    // A styled key only adds a suffix to the plain one, so clearing the plain key leaves the
    // styled entries of the same URL in place.
    return keyForURL(url) + "-" + cc::md5Hex(style.description());
}

std::string VaultImageLoader::loadedNotificationName(const ns::URL& url)
{
    return kLoadedNotificationPrefix + keyForURL(url);
}

std::string VaultImageLoader::loadFailedNotificationName(const ns::URL& url)
{
    return kLoadFailedNotificationPrefix + keyForURL(url);
}

std::optional<ns::URL> VaultImageLoader::notificationURL(const ns::Notification& notification)
{
    if (!notification.userInfo())
        return std::nullopt;
    // Empty when the user info has no "imageURL" entry or that entry does not hold a URL object.
    auto url = (*notification.userInfo())["imageURL"].asObjectOf<ns::URL>();
    return url ? std::optional<ns::URL>(*url) : std::nullopt;
}

ui::ImageRef VaultImageLoader::notificationImage(const ns::Notification& notification)
{
    if (!notification.userInfo())
        return nullptr;
    return ui::ImageObject::imageValue((*notification.userInfo())["image"]);
}

ns::Error VaultImageLoader::notificationError(const ns::Notification& notification)
{
    if (notification.userInfo()) {
        if (auto error = (*notification.userInfo())["error"].asObjectOf<ns::Error>())
            return *error;
    }
    // With no user info or no "error" entry, a default-constructed error comes back.
    return ns::Error();
}

// MARK: Loading

std::shared_ptr<VaultImageLoadConnection> VaultImageLoader::loadImageForURL(const ns::URL& url)
{
    // A running connection is returned as is, so its scheduled start is not repeated.
    if (auto running = loadingConnectionForURL(url))
        return running;
    // The connection holds the loader only weakly, and shared_from_this needs the loader to be
    // owned by a shared_ptr, as sharedImageLoader's is.
    auto connection = std::make_shared<VaultImageLoadConnection>(
        url, std::weak_ptr<VaultImageLoadConnectionDelegate>(
                 std::static_pointer_cast<VaultImageLoadConnectionDelegate>(shared_from_this())));
    {
        std::lock_guard guard(m_connectionsLock);
        m_currentConnections[url.absoluteString()] = connection;
        // Readers keep whatever snapshot they loaded, so a reader's table never changes under it;
        // each change copies the whole map.
        m_snapshot.store(std::make_shared<const Table>(m_currentConnections));
    }
    // Until it starts, any other load of the same URL text finds it in the table and joins it.
    connection->scheduleStart(kStartDelay);
    return connection;
}

void VaultImageLoader::loadImageForURL(const std::optional<ns::URL>& url,
                                       const std::shared_ptr<VaultImageLoaderObserver>& observer)
{
    if (!url)
        return;
    if (observer) {
        auto& center = ns::NotificationCenter::defaultCenter();
        std::weak_ptr<VaultImageLoaderObserver> weak = observer;
        // Each wanted notification gets its own registration, matched on this loader as sender;
        // the blocks hold the observer weakly, so a gone observer is skipped rather than called.
        if (observer->respondsTo(VaultImageLoaderObserver::Method::DidLoad))
            center.addObserver(observer, loadedNotificationName(*url), shared_from_this(),
                               [weak](const ns::Notification& notification) {
                                   if (auto target = weak.lock())
                                       target->imageLoaderDidLoad(notification);
                               });
        if (observer->respondsTo(VaultImageLoaderObserver::Method::DidFailToLoad))
            center.addObserver(observer, loadFailedNotificationName(*url), shared_from_this(),
                               [weak](const ns::Notification& notification) {
                                   if (auto target = weak.lock())
                                       target->imageLoaderDidFailToLoad(notification);
                               });
    }
    // Registration comes first, so a download already running and ending later still reaches this
    // observer.
    loadImageForURL(*url);
}

ui::ImageRef
VaultImageLoader::imageForURL(const std::optional<ns::URL>& url,
                              const std::shared_ptr<VaultImageLoaderObserver>& observer)
{
    if (!url)
        return nullptr;
    // The cache keeps the bytes as they came; they are decoded here.
    if (auto data = VaultCache::globalCache()->dataForKey(keyForURL(*url))) {
        if (auto image = ui::Image::withData(*data))
            return image;
    }
    loadImageForURL(url, observer);
    return nullptr;
}

bool VaultImageLoader::isLoadingImageURL(const ns::URL& url) const
{
    return loadingConnectionForURL(url) != nullptr;
}

std::shared_ptr<VaultImageLoadConnection>
VaultImageLoader::loadingConnectionForURL(const ns::URL& url) const
{
    // Lock-free: only the published snapshot is read.
    auto snapshot = m_snapshot.load();
    auto found = snapshot->find(url.absoluteString());
    return found == snapshot->end() ? nullptr : found->second;
}

bool VaultImageLoader::hasLoadedImageURL(const ns::URL& url) const
{
    return VaultCache::globalCache()->hasCacheForKey(keyForURL(url));
}

void VaultImageLoader::cancelLoadForURL(const ns::URL& url)
{
    auto connection = loadingConnectionForURL(url);
    if (!connection)
        return;
    // Cancelling before cleanup keeps the connection from reporting to this loader; cleanup then
    // detaches it and removes it only if it is still the table's entry.
    connection->cancel();
    cleanUpConnection(*connection);
}

void VaultImageLoader::removeObserver(const VaultImageLoaderObserver* observer)
{
    // With no name given, every notification this loader sends is covered.
    ns::NotificationCenter::defaultCenter().removeObserver(observer, std::nullopt,
                                                           shared_from_this());
}

void VaultImageLoader::removeObserver(const VaultImageLoaderObserver* observer,
                                      const ns::URL& forURL)
{
    auto& center = ns::NotificationCenter::defaultCenter();
    center.removeObserver(observer, loadedNotificationName(forURL), shared_from_this());
    center.removeObserver(observer, loadFailedNotificationName(forURL), shared_from_this());
}

void VaultImageLoader::clearCacheForURL(const ns::URL& url)
{
    VaultCache::globalCache()->removeCacheForKey(keyForURL(url));
}

void VaultImageLoader::clearCacheForURL(const ns::URL& url, const ns::Value& style)
{
    VaultCache::globalCache()->removeCacheForKey(keyForURL(url, style));
}

void VaultImageLoader::dropConnection(const ns::URL& url)
{
    // Removes whatever connection the table holds for the URL text, unlike cleanUpConnection.
    std::lock_guard guard(m_connectionsLock);
    m_currentConnections.erase(url.absoluteString());
    m_snapshot.store(std::make_shared<const Table>(m_currentConnections));
}

void VaultImageLoader::cleanUpConnection(VaultImageLoadConnection& connection)
{
    // Detached first, so nothing from this connection reaches the loader after cleanup.
    connection.setDelegate({});
    std::lock_guard guard(m_connectionsLock);
    auto found = m_currentConnections.find(connection.imageURL().absoluteString());
    // Only this connection leaves: a later load of the URL may have taken its place.
    if (found != m_currentConnections.end() && found->second.get() == &connection) {
        m_currentConnections.erase(found);
        m_snapshot.store(std::make_shared<const Table>(m_currentConnections));
    }
}

// MARK: The end of a download

void VaultImageLoader::postOnMainThread(std::string name, ns::Dictionary userInfo)
{
    // The captured pointer keeps the loader alive until the post runs; WaitUntilDone::Yes holds
    // the calling thread until the observers have run.
    auto loader = shared_from_this();
    ns::performOnMainThread(
        [loader, name = std::move(name), userInfo = std::move(userInfo)] {
            ns::NotificationCenter::defaultCenter().post(name, loader, userInfo);
        },
        ns::WaitUntilDone::Yes);
}

void VaultImageLoader::imageLoadConnectionDidFinishLoading(VaultImageLoadConnection& connection)
{
    // The table may hold the only other reference, and dropConnection releases it; this keeps the
    // connection, and the URL reference taken from it, valid to the end.
    auto keepAlive = connection.shared_from_this();
    const ns::URL& url = connection.imageURL();
    ns::Data bytes = connection.responseData();
    ns::Value urlValue(std::make_shared<ns::URL>(url));
    // Decoding only tests the bytes: the cache gets them raw, and imageForURL decodes them again
    // on every hit.
    if (auto image = ui::Image::withData(bytes)) {
        VaultCache::globalCache()->setData(bytes, keyForURL(url), kCacheTimeoutInterval);
        // The entry goes before the post, so an observer that asks again gets the cached image or
        // a fresh download instead of this ending one. The cleanup after the post then finds the
        // entry gone or replaced, and only detaches.
        dropConnection(url);
        postOnMainThread(loadedNotificationName(url),
                         ns::Dictionary{{"image", ui::ImageObject::valueWithImage(image)},
                                        {"imageURL", urlValue}});
    } else {
        // The failure's domain is the URL's host, or empty without one, with code 406.
        auto error = std::make_shared<ns::Error>(url.host().value_or(""), kNotAnImageErrorCode);
        dropConnection(url);
        postOnMainThread(loadFailedNotificationName(url),
                         ns::Dictionary{{"error", ns::Value(error)}, {"imageURL", urlValue}});
    }
    cleanUpConnection(connection);
}

void VaultImageLoader::imageLoadConnectionDidFailWithError(VaultImageLoadConnection& connection,
                                                           const ns::Error& error)
{
    auto keepAlive = connection.shared_from_this();
    const ns::URL& url = connection.imageURL();
    // Same order as a finished load: out of the table, then the post, then the detach, so a retry
    // from an observer starts a new connection that cleanup leaves in place.
    dropConnection(url);
    postOnMainThread(loadFailedNotificationName(url),
                     ns::Dictionary{{"error", ns::Value(std::make_shared<ns::Error>(error))},
                                    {"imageURL", ns::Value(std::make_shared<ns::URL>(url))}});
    cleanUpConnection(connection);
}
