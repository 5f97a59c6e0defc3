#include "uikit/ImagePickerController.h"

#include <atomic>

#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/BarButtonItem.h"
#include "uikit/ImageObject.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"

namespace ui {

namespace {

std::atomic<bool> g_cameraAvailable{false};

const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { ImagePickerController::setCameraAvailable(false); });
    return true;
}();

// What the picker shows: the album, or the camera's view, with a Cancel button.
class PickerScreen : public ViewController {
public:
    void viewDidLoad() override
    {
        ViewRef root = view();
        // The caption fills the screen, so its line sits in the middle of the album.
        m_caption = std::make_shared<Label>(root->bounds());
        m_caption->setTextAlignment(TextAlignment::Center);
        m_caption->setTextColor(Color::grayColor());
        m_caption->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
        root->addSubview(m_caption);
        auto cancel =
            BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [this](BarButtonItem&) {
                // The item belongs to this screen's navigation item, so the screen is alive
                // whenever the item can be tapped.
                if (auto picker =
                        std::dynamic_pointer_cast<ImagePickerController>(navigationController()))
                    picker->userCancelled();
            });
        navigationItem()->setRightBarButtonItem(cancel);
        applySource();
    }

    void show(ImagePickerControllerSourceType source)
    {
        m_source = source;
        setTitle(source == ImagePickerControllerSourceType::Camera             ? "Camera"
                 : source == ImagePickerControllerSourceType::SavedPhotosAlbum ? "Saved Photos"
                                                                               : "Photos");
        if (isViewLoaded())
            applySource();
    }

private:
    void applySource()
    {
        bool camera = m_source == ImagePickerControllerSourceType::Camera;
        view()->setBackgroundColor(camera ? Color::blackColor() : Color::whiteColor());
        m_caption->setText(camera ? std::string() : "No Photos");
    }

    ImagePickerControllerSourceType m_source = ImagePickerControllerSourceType::PhotoLibrary;
    std::shared_ptr<Label> m_caption;
};

} // namespace

ImagePickerController::ImagePickerController()
    : NavigationController(std::make_shared<PickerScreen>())
{
    updateScreen();
}

ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType sourceType)
{
    switch (sourceType) {
    case ImagePickerControllerSourceType::PhotoLibrary:
    case ImagePickerControllerSourceType::SavedPhotosAlbum: return true;
    case ImagePickerControllerSourceType::Camera: return g_cameraAvailable.load();
    }
    return false;
}

void ImagePickerController::setCameraAvailable(bool available)
{
    g_cameraAvailable.store(available);
}

void ImagePickerController::setSourceType(ImagePickerControllerSourceType sourceType)
{
    if (!isSourceTypeAvailable(sourceType))
        throw ns::Exception(kInvalidArgumentException,
                            "Source type " + std::to_string(static_cast<int>(sourceType)) +
                                " not available");
    m_sourceType = sourceType;
    updateScreen();
}

namespace {

struct Selectors {
    rt::Selector setDelegate{"setDelegate:"};
    rt::Selector didFinish{"imagePickerController:didFinishPickingMediaWithInfo:"};
    rt::Selector didCancel{"imagePickerControllerDidCancel:"};
};

const Selectors& selectors()
{
    static const Selectors made;
    return made;
}

// Stands for a C++ ImagePickerControllerDelegate in the runtime.
class ImagePickerDelegateAdapter final : public rt::DelegateAdapter<ImagePickerControllerDelegate> {
public:
    using Picker = std::shared_ptr<ImagePickerController>;
    using DelegateAdapter::DelegateAdapter;

    void didFinish(const Picker& picker, const ns::Dictionary& info)
    {
        if (auto delegate = target(); delegate && picker)
            delegate->didFinishPickingMediaWithInfo(*picker, info);
    }
    void didCancel(const Picker& picker)
    {
        if (auto delegate = target(); delegate && picker)
            delegate->imagePickerControllerDidCancel(*picker);
    }

    std::string className() const override { return "UIImagePickerControllerDelegateAdapter"; }
};

const bool kDescribed = [] {
    rt::describeProtocol("UIImagePickerControllerDelegate", [](rt::ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional("imagePickerController:didFinishPickingMediaWithInfo:", "v@:@@")
            .optional("imagePickerControllerDidCancel:", "v@:@")
            .optional("imagePickerController:didFinishPickingImage:editingInfo:", "v@:@@@");
    });
    rt::describe<ImagePickerController>(
        "UIImagePickerController", [](rt::ClassBuilder<ImagePickerController>& picker) {
            picker.property<&ImagePickerController::delegateObject,
                            &ImagePickerController::setDelegateObject>(
                "delegate",
                "T@\"<UINavigationControllerDelegate><UIImagePickerControllerDelegate>\",W,N");
        });
    rt::describe<ImagePickerDelegateAdapter>(
        "UIImagePickerControllerDelegateAdapter",
        [](rt::ClassBuilder<ImagePickerDelegateAdapter>& adapter) {
            adapter.method<&ImagePickerDelegateAdapter::didFinish>(selectors().didFinish.name());
            adapter.method<&ImagePickerDelegateAdapter::didCancel>(selectors().didCancel.name());
            adapter.conformsTo("UIImagePickerControllerDelegate");
        });
    return true;
}();

} // namespace

std::shared_ptr<ImagePickerControllerDelegate> ImagePickerController::delegate() const
{
    return ImagePickerDelegateAdapter::targetOf(m_delegate.adapter());
}

void ImagePickerController::setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate)
{
    rt::Id adapter;
    if (!delegate.expired())
        adapter = std::make_shared<ImagePickerDelegateAdapter>(std::move(delegate));
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

void ImagePickerController::userPickedImage(ImageRef image)
{
    ns::assertMainThread();
    if (!image)
        return;
    auto keep = sharedController();
    ns::Dictionary info{{kImagePickerControllerMediaType, kMediaTypeImage},
                        {kImagePickerControllerOriginalImage, ImageObject::valueWithImage(image)}};
    rt::sendIfResponds(m_delegate.get(), selectors().didFinish, rt::idOf(*this), info);
}

void ImagePickerController::userCancelled()
{
    ns::assertMainThread();
    auto keep = sharedController();
    rt::sendIfResponds(m_delegate.get(), selectors().didCancel, rt::idOf(*this));
}

void ImagePickerController::updateScreen()
{
    if (viewControllers().empty())
        return;
    if (auto screen = std::dynamic_pointer_cast<PickerScreen>(viewControllers().front()))
        screen->show(m_sourceType);
}

} // namespace ui
