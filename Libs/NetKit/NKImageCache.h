#pragma once

// NKImageCache keeps decoded images in memory by the absolute URL text of their request, for
// the image-view loader. It sets no limits: entries go only when the platform clears memory (a
// memory warning) or removeAllObjects() is called. Safe from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "coregraphics/Image.h"
#include "foundation/Object.h"

namespace ns {
class URLRequest;
}

class NKImageCache : public ns::Object, public std::enable_shared_from_this<NKImageCache> {
    struct Key {};

public:
    /// A new, empty cache that empties itself when the platform clears memory.
    static std::shared_ptr<NKImageCache> make();
    explicit NKImageCache(Key) {}

    /// The image kept for the request's URL; none when the request asks to ignore local caches
    /// (cache policy 1 or 4), has no URL, or nothing is kept for it.
    cg::ImageRef cachedImageForRequest(const ns::URLRequest& request) const;
    /// Keeps the image for the request's URL (nothing when either is missing).
    void cacheImage(cg::ImageRef image, const ns::URLRequest& request);
    void removeAllObjects();

    std::string className() const override { return "NKImageCache"; }

private:
    void didReceiveMemoryWarning();

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, cg::ImageRef> m_images;
};
