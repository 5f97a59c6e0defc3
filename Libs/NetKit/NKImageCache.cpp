/*
 * Keeps images in a map keyed by the absolute URL string of their request, with one mutex guarding
 * every read and write. make() is the way to build one: it also subscribes the cache to memory
 * warnings, which empty the whole map. Lookups return nothing for requests whose cache policy
 * ignores local data.
 */
#include "Libs/NetKit/NKImageCache.h"

#include "foundation/NotificationCenter.h"
#include "foundation/URLRequest.h"
#include "uikit/ApplicationDelegate.h"

std::shared_ptr<NKImageCache> NKImageCache::make()
{
    // Key is private, so only members can name it: make_shared can still build the cache, but
    // outside code must go through make().
    auto cache = std::make_shared<NKImageCache>(Key());
    std::weak_ptr<NKImageCache> weakCache = cache;
    // The block holds only a weak reference, so it does not keep the cache alive; a warning after
    // the cache is gone does nothing.
    ns::NotificationCenter::defaultCenter().addObserver(
        cache, std::string(ui::kApplicationDidReceiveMemoryWarningNotification), nullptr,
        [weakCache](const ns::Notification&) {
            if (auto locked = weakCache.lock())
                locked->didReceiveMemoryWarning();
        });
    return cache;
}

cg::ImageRef NKImageCache::cachedImageForRequest(const ns::URLRequest& request) const
{
    // These two policies get nothing even when an entry exists; every other policy falls through
    // to the lookup.
    switch (request.cachePolicy()) {
    case ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData:
    case ns::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData: return nullptr;
    default: break;
    }
    if (!request.URL())
        return nullptr;
    std::lock_guard lock(m_mutex);
    auto found = m_images.find(request.URL()->absoluteString());
    return found == m_images.end() ? nullptr : found->second;
}

void NKImageCache::cacheImage(cg::ImageRef image, const ns::URLRequest& request)
{
    if (!image || !request.URL())
        return;
    std::lock_guard lock(m_mutex);
    // A second image for the same URL text replaces the first.
    m_images[request.URL()->absoluteString()] = std::move(image);
}

void NKImageCache::removeAllObjects()
{
    std::lock_guard lock(m_mutex);
    m_images.clear();
}

void NKImageCache::didReceiveMemoryWarning()
{
    removeAllObjects();
}
