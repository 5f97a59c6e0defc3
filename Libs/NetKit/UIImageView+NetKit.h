#pragma once

// Image views that show an image from a URL: the view shows a placeholder, the image is loaded
// with an NKImageRequestOperation on one shared queue and kept in one shared in-memory cache
// (NKImageCache), and a view that was given a newer URL meanwhile is never overwritten by an
// older reply. The view holds its current load until it ends. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "coregraphics/Image.h"

namespace ns {
class Error;
class HTTPURLResponse;
class OperationQueue;
class URL;
class URLRequest;
} // namespace ns
namespace ui {
class ImageView;
}
class NKImageCache;
class NKImageRequestOperation;

namespace netkit {

/// Called with the request and response of the load, or with neither for a cached image.
using ImageViewSuccessBlock = std::function<void(
    const std::optional<ns::URLRequest>& request,
    const std::shared_ptr<const ns::HTTPURLResponse>& response, const cg::ImageRef& image)>;
using ImageViewFailureBlock = std::function<void(
    const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
    const ns::Error& error)>;

/// As setImageWithURL(imageView, url, nullptr).
void setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const ns::URL& url);
/// Loads the image at `url` (a request that handles no cookies and accepts "image/*") into
/// the view, which shows `placeholderImage` meanwhile.
void setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const ns::URL& url,
                     cg::ImageRef placeholderImage);
/// Cancels the view's load; a cached image for the request is shown at once (success gets no
/// request or response). Otherwise the view shows the placeholder (or nothing) and the load
/// starts: when it ends and the view still wants this URL, the image is shown (or, on failure,
/// the placeholder stays) and success or failure is called; every loaded image is cached.
void setImageWithURLRequest(const std::shared_ptr<ui::ImageView>& imageView,
                            const ns::URLRequest& urlRequest, cg::ImageRef placeholderImage,
                            ImageViewSuccessBlock success, ImageViewFailureBlock failure);
/// Cancels the view's current load, if any, and forgets it.
void cancelImageRequestOperation(const std::shared_ptr<ui::ImageView>& imageView);

/// The view's current load, or none.
std::shared_ptr<NKImageRequestOperation> imageRequestOperation(const ui::ImageView& imageView);
/// The queue every image view's load runs on.
const std::shared_ptr<ns::OperationQueue>& sharedImageRequestOperationQueue();
/// The cache every image view's images go to.
const std::shared_ptr<NKImageCache>& sharedImageCache();

} // namespace netkit
