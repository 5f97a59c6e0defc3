#pragma once

// NKImageRequestOperation is the HTTP request operation for image replies: it takes the image
// content types (and requests for image file extensions or accepting an image type), decodes
// the reply on its class's processing queue at the operation's image scale (the main screen's
// at creation), and hands the image to the success callback (as an NKImageObject in the
// value). Bytes it cannot decode give no image and no error. The image-view loader runs its
// loads with it.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "coregraphics/Image.h"

class NKImageRequestOperation : public NKHTTPRequestOperation {
public:
    /// Turns the decoded image into the one the caller gets (on the processing queue).
    using ImageProcessingBlock = std::function<cg::ImageRef(const cg::ImageRef& image)>;
    using ImageSuccessBlock = std::function<void(
        const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
        const cg::ImageRef& image)>;
    using ImageFailureBlock = std::function<void(
        const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
        const ns::Error& error)>;

    explicit NKImageRequestOperation(const ns::URLRequest& request);
    NKImageRequestOperation();

    static const NKOperationClass& classObject();
    const NKOperationClass& objectClass() const override { return classObject(); }

    /// An image operation on `request` that calls success(image) when it succeeds, and nothing
    /// when it fails.
    static std::shared_ptr<NKImageRequestOperation>
    imageRequestOperationWithRequest(const ns::URLRequest& request,
                                     std::function<void(const cg::ImageRef& image)> success);
    /// An image operation on `request`: on success the image goes through
    /// `imageProcessingBlock` (when given) on the processing queue, then to success on the
    /// success callback queue; on failure, failure gets the error. Any of the three may be
    /// empty.
    static std::shared_ptr<NKImageRequestOperation>
    imageRequestOperationWithRequest(const ns::URLRequest& request,
                                     ImageProcessingBlock imageProcessingBlock,
                                     ImageSuccessBlock success, ImageFailureBlock failure);

    /// The image types, unless types were added.
    static std::optional<std::set<std::string>> acceptableContentTypes();
    /// A request for a path with an image extension ("png", "jpg"...; exactly), or one whose
    /// "Accept" names one of the class's types.
    static bool canProcessRequest(const ns::URLRequest& request);

    /// The reply decoded at imageScale() once the operation finished with a body; none when
    /// there is no body or it is not an image this platform decodes (PNG, JPEG). Made once per
    /// scale.
    cg::ImageRef responseImage() const;
    double imageScale() const;
    /// A new scale drops the image made so far; the next responseImage() makes it again.
    void setImageScale(double imageScale);

    /// Once the operation finished, on the class's processing queue: failure(operation,
    /// error) when there is an error, else success(operation, image) with the image decoded
    /// there.
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure) override;

    /// The serial queue on which every image operation decodes its reply.
    static dispatch::QueuePtr processingQueue();

private:
    // Under lock().
    double m_imageScale;
    mutable cg::ImageRef m_responseImage;
};
