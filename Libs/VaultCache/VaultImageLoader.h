#pragma once

// VaultImageLoader loads images from URLs for views: at most one download per URL at a time,
// downloaded images kept in the shared disk cache (VaultCache) for seven days, and each finished
// or failed load announced on the main thread by a notification named after the URL, so that any
// number of observers can wait for one URL. Loads run on the run loop of the thread that asks
// (the main thread, for views).

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Libs/VaultCache/VaultImageLoadConnection.h"
#include "foundation/Object.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "uikit/Types.h"

namespace ns {
class Notification;
} // namespace ns

/// What waits for a URL's image: told of the loaded or the failed notification.
class VaultImageLoaderObserver {
public:
    enum class Method { DidLoad, DidFailToLoad };

    virtual ~VaultImageLoaderObserver() = default;
    /// Whether the observer wants `method`'s notification (both by default).
    virtual bool respondsTo(Method method) const
    {
        (void)method;
        return true;
    }
    /// The user info holds "image" and "imageURL".
    virtual void imageLoaderDidLoad(const ns::Notification& notification) { (void)notification; }
    /// The user info holds "error" and "imageURL".
    virtual void imageLoaderDidFailToLoad(const ns::Notification& notification)
    {
        (void)notification;
    }
};

class VaultImageLoader : public ns::Object,
                         public VaultImageLoadConnectionDelegate,
                         public std::enable_shared_from_this<VaultImageLoader> {
public:
    /// Names of the two notifications of a URL: these followed by its key.
    static constexpr const char* kLoadedNotificationPrefix = "kVaultImageLoaderNotificationLoaded-";
    static constexpr const char* kLoadFailedNotificationPrefix =
        "kVaultImageLoaderNotificationLoadFailed-";
    /// Seven days: how long a downloaded image stays in the disk cache.
    static constexpr double kCacheTimeoutInterval = 604800;
    /// The code of the failure of a download whose bytes are not an image.
    static constexpr int64_t kNotAnImageErrorCode = 406;

    static std::shared_ptr<VaultImageLoader> sharedImageLoader();
    VaultImageLoader() = default;

    /// The key of a URL: "VaultImageLoader-" and the MD5 of its text in hexadecimal, naming its
    /// disk cache entry and ending its notifications' names.
    static std::string keyForURL(const ns::URL& url);
    /// The same with the MD5 of a style's description added.
    static std::string keyForURL(const ns::URL& url, const ns::Value& style);
    static std::string loadedNotificationName(const ns::URL& url);
    static std::string loadFailedNotificationName(const ns::URL& url);

    /// What a notification of the loader carries: its URL, its image, its error.
    static std::optional<ns::URL> notificationURL(const ns::Notification& notification);
    static ui::ImageRef notificationImage(const ns::Notification& notification);
    static ns::Error notificationError(const ns::Notification& notification);

    /// The URL's running download, or a new one (started 0.01 s from now).
    std::shared_ptr<VaultImageLoadConnection> loadImageForURL(const ns::URL& url);
    /// Registers `observer` for the URL's notifications, then loads it.
    void loadImageForURL(const std::optional<ns::URL>& url,
                         const std::shared_ptr<VaultImageLoaderObserver>& observer);
    /// The cached image of the URL, or null after starting a load with `observer`.
    ui::ImageRef imageForURL(const std::optional<ns::URL>& url,
                             const std::shared_ptr<VaultImageLoaderObserver>& observer);
    bool isLoadingImageURL(const ns::URL& url) const;
    std::shared_ptr<VaultImageLoadConnection> loadingConnectionForURL(const ns::URL& url) const;
    /// Whether the disk cache holds a current entry for the URL.
    bool hasLoadedImageURL(const ns::URL& url) const;
    /// Stops the URL's download; nobody is told, so its observers keep waiting.
    void cancelLoadForURL(const ns::URL& url);
    /// Removes the observer from every notification of this loader.
    void removeObserver(const VaultImageLoaderObserver* observer);
    /// Removes the observer from the URL's two notifications.
    void removeObserver(const VaultImageLoaderObserver* observer, const ns::URL& forURL);
    void clearCacheForURL(const ns::URL& url);
    void clearCacheForURL(const ns::URL& url, const ns::Value& style);
    /// Detaches a finished connection and drops it from the table.
    void cleanUpConnection(VaultImageLoadConnection& connection);

    void imageLoadConnectionDidFinishLoading(VaultImageLoadConnection& connection) override;
    void imageLoadConnectionDidFailWithError(VaultImageLoadConnection& connection,
                                             const ns::Error& error) override;

    std::string className() const override { return "VaultImageLoader"; }

private:
    using Table = std::map<std::string, std::shared_ptr<VaultImageLoadConnection>>;

    /// The live table changes under the lock; readers take the snapshot without it.
    void dropConnection(const ns::URL& url);
    void postOnMainThread(std::string name, ns::Dictionary userInfo);

    std::mutex m_connectionsLock;
    Table m_currentConnections;
    std::atomic<std::shared_ptr<const Table>> m_snapshot{std::make_shared<const Table>()};
};
