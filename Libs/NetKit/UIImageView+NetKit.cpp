/*
 * Tracks the load running for each image view in a map keyed by the view's address.
 * setImageWithURLRequest first cancels any earlier load. A cache hit is shown at once; otherwise
 * the view gets the placeholder, and a new NKImageRequestOperation is recorded for the view and
 * put on the shared queue. When the operation ends, its callbacks touch the view and clear the
 * record only if the view is still alive and stillWants confirms that its recorded load has the
 * same URL. The shared queue and cache are made on first use and never destroyed.
 */
#include "Libs/NetKit/UIImageView+NetKit.h"

#include <map>

#include "Libs/NetKit/NKImageCache.h"
#include "Libs/NetKit/NKImageObject.h"
#include "Libs/NetKit/NKImageRequestOperation.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/OperationQueue.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "uikit/ImageView.h"

namespace netkit {

namespace {

// Each view's current load, as if the view held it: found by the view's address and checked
// against the view itself, so that a new view at the address of a dead one has no load. Dead
// views' entries go on the next change. Main thread only.
struct Association {
    // Weak, so the map never keeps a view alive. It also lets a lookup tell a dead view from a new
    // view that reuses the same address.
    std::weak_ptr<const ui::ImageView> view;
    std::shared_ptr<NKImageRequestOperation> operation;
};

std::map<const ui::ImageView*, Association>& associations()
{
    // NoDestructor: the map is never destroyed at exit.
    static ns::NoDestructor<std::map<const ui::ImageView*, Association>> map;
    return *map;
}

void setImageRequestOperation(const std::shared_ptr<ui::ImageView>& imageView,
                              std::shared_ptr<NKImageRequestOperation> operation)
{
    auto& map = associations();
    // Pruning on every change keeps entries for views that died mid-load from piling up. The map
    // holds only live views plus the one being set.
    std::erase_if(map, [](const auto& entry) { return entry.second.view.expired(); });
    if (operation)
        map[imageView.get()] = Association{imageView, std::move(operation)};
    else
        map.erase(imageView.get());
}

// Whether the view's current load is for the URL of `request`.
bool stillWants(const ui::ImageView& imageView, const ns::URLRequest& request)
{
    // Compared by URL only. A load for the same URL with other headers still counts as wanted.
    auto current = imageRequestOperation(imageView);
    return current && current->request().URL() == request.URL();
}

} // namespace

void setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const ns::URL& url)
{
    setImageWithURL(imageView, url, nullptr);
}

void setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const ns::URL& url,
                     cg::ImageRef placeholderImage)
{
    ns::MutableURLRequest request(url);
    request.setHTTPShouldHandleCookies(false);
    request.addValue("image/*", "Accept");
    setImageWithURLRequest(imageView, request, std::move(placeholderImage), nullptr, nullptr);
}

void setImageWithURLRequest(const std::shared_ptr<ui::ImageView>& imageView,
                            const ns::URLRequest& urlRequest, cg::ImageRef placeholderImage,
                            ImageViewSuccessBlock success, ImageViewFailureBlock failure)
{
    ns::assertMainThread();
    cancelImageRequestOperation(imageView);

    // A cache hit records no operation, so imageRequestOperation reports none for this view
    // afterwards.
    if (auto cachedImage = sharedImageCache()->cachedImageForRequest(urlRequest)) {
        imageView->setImage(cachedImage);
        if (success)
            success(std::nullopt, nullptr, cachedImage);
        return;
    }

    imageView->setImage(std::move(placeholderImage));
    auto operation = std::make_shared<NKImageRequestOperation>(urlRequest);
    // Weak: a view that is gone wants no image; the loaded image is still cached.
    std::weak_ptr<ui::ImageView> weakView = imageView;
    operation->setCompletionBlockWithSuccess(
        [weakView, urlRequest, success](const std::shared_ptr<NKHTTPRequestOperation>& done,
                                        const ns::Value& value) {
            cg::ImageRef image = NKImageObject::imageValue(value);
            // Both checks are needed. If the view was given a newer URL while this load ran,
            // applying this image would overwrite the newer one.
            if (auto view = weakView.lock(); view && stillWants(*view, urlRequest)) {
                view->setImage(image);
                setImageRequestOperation(view, nullptr);
                if (success)
                    success(done->request(), done->HTTPResponse(), image);
            }
            // Cached whether or not the view still wanted it, so a later request for the URL is a
            // hit.
            sharedImageCache()->cacheImage(image, urlRequest);
        },
        [weakView, urlRequest, failure](const std::shared_ptr<NKHTTPRequestOperation>& done,
                                        const ns::Error& error) {
            if (auto view = weakView.lock(); view && stillWants(*view, urlRequest)) {
                setImageRequestOperation(view, nullptr);
                if (failure)
                    failure(done->request(), done->HTTPResponse(), error);
            }
        });
    // Recorded before queueing, so the callbacks find this operation through stillWants when they
    // run.
    setImageRequestOperation(imageView, operation);
    sharedImageRequestOperationQueue()->addOperation(operation);
}

void cancelImageRequestOperation(const std::shared_ptr<ui::ImageView>& imageView)
{
    ns::assertMainThread();
    if (auto operation = imageRequestOperation(*imageView))
        operation->cancel();
    setImageRequestOperation(imageView, nullptr);
}

std::shared_ptr<NKImageRequestOperation> imageRequestOperation(const ui::ImageView& imageView)
{
    ns::assertMainThread();
    const auto& map = associations();
    auto found = map.find(&imageView);
    // The same address but a dead or different view counts as no load.
    if (found == map.end() || found->second.view.lock().get() != &imageView)
        return nullptr;
    return found->second.operation;
}

const std::shared_ptr<ns::OperationQueue>& sharedImageRequestOperationQueue()
{
    static ns::NoDestructor<std::shared_ptr<ns::OperationQueue>> queue(ns::OperationQueue::make());
    return *queue;
}

const std::shared_ptr<NKImageCache>& sharedImageCache()
{
    static ns::NoDestructor<std::shared_ptr<NKImageCache>> cache(NKImageCache::make());
    return *cache;
}

} // namespace netkit
