/*
 * Registers the image operation class with its image content types and file extensions, and
 * decodes replies at the operation's scale. Decoding happens on one serial processing queue shared
 * by every image operation. The factory methods adapt image-typed callbacks to the value-typed
 * ones of the base class, with an optional processing step on that queue before the success
 * callback queue. responseImage() caches the decoded image under lock() and makes it again when
 * the scale changes.
 */
#include "Libs/NetKit/NKImageRequestOperation.h"

#include "Libs/NetKit/NKImageObject.h"
#include "Libs/NetKit/NKTypedOperationSupport.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/ImageContext.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/NoDestructor.h"
#include "foundation/URLResponse.h"

namespace {

constexpr const char* kProcessingQueueLabel = "com.netkit.networking.image-request.processing";

// The decoded image made again from the same pixels at `scale`, keeping its orientation.
cg::ImageRef decodeImage(const ns::Data& data, double scale)
{
    // A failed decode gives null, which later reaches the success callback as an absent value
    // rather than an error.
    auto decoded = cg::decodeImage(data, nullptr);
    if (!decoded)
        return nullptr;
    // Only the bitmap and orientation are kept from the decoded image; the scale is always the one
    // passed in.
    return cg::Image::withBitmap(decoded->bitmap, scale, decoded->orientation);
}

} // namespace

NKImageRequestOperation::NKImageRequestOperation(const ns::URLRequest& request)
    : NKHTTPRequestOperation(request), m_imageScale(cg::mainScreenScale())
{}

NKImageRequestOperation::NKImageRequestOperation() : NKImageRequestOperation(ns::URLRequest()) {}

const NKOperationClass& NKImageRequestOperation::classObject()
{
    // A function-local static: the coding registration and class definition run once, on the first
    // call, and every later call returns the same class object.
    static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
        ns::registerCodingClass<NKImageRequestOperation>(
            "NKImageRequestOperation", {"NKHTTPRequestOperation", "NKURLConnectionOperation"});
        return NKOperationClass::define(nk::typedOperationDefinition(
            "NKImageRequestOperation",
            [](const ns::URLRequest& request) -> std::shared_ptr<NKURLConnectionOperation> {
                return std::make_shared<NKImageRequestOperation>(request);
            },
            {"image/tiff", "image/jpeg", "image/gif", "image/png", "image/ico", "image/x-icon",
             "image/bmp", "image/x-bmp", "image/x-xbitmap", "image/x-win-bitmap"},
            {"tif", "tiff", "jpg", "jpeg", "gif", "png", "ico", "bmp", "cur"}));
    }();
    return operationClass;
}

// Defined at start-up, so that a client finds a registered name before the class is first used.
[[maybe_unused]] static const NKOperationClass& kImageRequestOperationClass =
    NKImageRequestOperation::classObject();

std::optional<std::set<std::string>> NKImageRequestOperation::acceptableContentTypes()
{
    // Asks the class object, so types added to it are seen here.
    return classObject().acceptableContentTypes();
}

bool NKImageRequestOperation::canProcessRequest(const ns::URLRequest& request)
{
    return classObject().canProcessRequest(request);
}

dispatch::QueuePtr NKImageRequestOperation::processingQueue()
{
    // NoDestructor keeps the queue alive through static destruction; it is made on the first call.
    static ns::NoDestructor<dispatch::QueuePtr> queue(
        dispatch::makeSerialQueue(kProcessingQueueLabel));
    return *queue;
}

std::shared_ptr<NKImageRequestOperation> NKImageRequestOperation::imageRequestOperationWithRequest(
    const ns::URLRequest& request, std::function<void(const cg::ImageRef& image)> success)
{
    ImageSuccessBlock onSuccess;
    // An empty success stays empty, so the operation gets no success block and skips decoding.
    if (success) {
        onSuccess = [success = std::move(success)](
                        const ns::URLRequest&, const std::shared_ptr<const ns::HTTPURLResponse>&,
                        const cg::ImageRef& image) { success(image); };
    }
    return imageRequestOperationWithRequest(request, nullptr, std::move(onSuccess), nullptr);
}

std::shared_ptr<NKImageRequestOperation> NKImageRequestOperation::imageRequestOperationWithRequest(
    const ns::URLRequest& request, ImageProcessingBlock imageProcessingBlock,
    ImageSuccessBlock success, ImageFailureBlock failure)
{
    auto made = std::make_shared<NKImageRequestOperation>(request);
    SuccessBlock onSuccess;
    // A processing block without success still runs; its result is then dropped.
    if (success || imageProcessingBlock) {
        onSuccess = [imageProcessingBlock = std::move(imageProcessingBlock),
                     success = std::move(success)](
                        const std::shared_ptr<NKHTTPRequestOperation>& operation,
                        const ns::Value& value) {
            cg::ImageRef image = NKImageObject::imageValue(value);
            // Without processing, success runs directly on the queue the base success block is
            // sent to.
            if (!imageProcessingBlock) {
                if (success)
                    success(operation->request(), operation->HTTPResponse(), image);
                return;
            }
            // Processed off the callback queue, then handed back to it; both steps hold the
            // operation, whose request and response the caller gets.
            dispatch::async(processingQueue(), [operation, imageProcessingBlock, success, image] {
                cg::ImageRef processed = imageProcessingBlock(image);
                if (!success)
                    return;
                dispatch::async(queueOrMain(operation->successCallbackQueue()), [operation, success,
                                                                                 processed] {
                    success(operation->request(), operation->HTTPResponse(), processed);
                });
            });
        };
    }
    FailureBlock onFailure;
    if (failure) {
        onFailure =
            [failure = std::move(failure)](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                           const ns::Error& error) {
                failure(operation->request(), operation->HTTPResponse(), error);
            };
    }
    made->setCompletionBlockWithSuccess(std::move(onSuccess), std::move(onFailure));
    return made;
}

cg::ImageRef NKImageRequestOperation::responseImage() const
{
    // Double-checked: the cached image is read under the lock, the decode runs without it, and the
    // result is stored under the lock again. Example: the scale is read as 2, setImageScale(3)
    // runs during the decode; on relocking 3 differs from 2, so the loop decodes again at 3.
    while (true) {
        double scale;
        {
            std::lock_guard guard(lock());
            if (m_responseImage)
                return m_responseImage;
            scale = m_imageScale;
        }
        auto data = responseData();
        // Nothing is cached here, so a call before the operation finishes gives none and a later
        // call still decodes.
        if (!data || data->empty() || !isFinished())
            return nullptr;
        // Decoded outside the lock, so that a large image never holds up a cancel or a state
        // change. Kept only when the scale is still the one it was made at.
        cg::ImageRef image = decodeImage(*data, scale);
        std::lock_guard guard(lock());
        if (m_imageScale != scale)
            continue;
        // When another reader stored an image first, that one is kept and returned. An image that
        // fails to decode stores nothing, so each later call decodes again.
        if (!m_responseImage)
            m_responseImage = std::move(image);
        return m_responseImage;
    }
}

double NKImageRequestOperation::imageScale() const
{
    std::lock_guard guard(lock());
    return m_imageScale;
}

void NKImageRequestOperation::setImageScale(double imageScale)
{
    std::lock_guard guard(lock());
    // Setting the same scale keeps the image already made.
    if (imageScale == m_imageScale)
        return;
    m_imageScale = imageScale;
    m_responseImage.reset();
}

void NKImageRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success,
                                                            FailureBlock failure)
{
    // Weak: the block is the operation's own; it runs while the queue still holds the operation.
    std::weak_ptr<NKImageRequestOperation> weakSelf =
        std::static_pointer_cast<NKImageRequestOperation>(sharedHTTPSelf());
    setCompletionBlock([weakSelf, success = std::move(success), failure = std::move(failure)] {
        auto self = weakSelf.lock();
        if (!self || self->isCancelled())
            return;
        // The decoding and the callback hold the operation until they ran: the caller gets it.
        dispatch::async(processingQueue(), [self, success, failure] {
            // An error skips decoding; only a successful operation with a success block decodes
            // its reply.
            if (auto error = self->error()) {
                sendFailure(self, failure, std::move(*error));
                return;
            }
            if (!success)
                return;
            sendSuccess(self, success, NKImageObject::valueWithImage(self->responseImage()));
        });
    });
}
