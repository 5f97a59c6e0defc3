#include "uikit/ImagePickerController.h"

#include <atomic>

#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"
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

void ImagePickerController::userPickedImage(ImageRef image)
{
    ns::assertMainThread();
    if (!image)
        return;
    auto keep = sharedController();
    ns::Dictionary info{{kImagePickerControllerMediaType, kMediaTypeImage},
                        {kImagePickerControllerOriginalImage, ImageObject::valueWithImage(image)}};
    if (auto delegate = m_delegate.lock())
        delegate->didFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::userCancelled()
{
    ns::assertMainThread();
    auto keep = sharedController();
    if (auto delegate = m_delegate.lock())
        delegate->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::updateScreen()
{
    if (viewControllers().empty())
        return;
    if (auto screen = std::dynamic_pointer_cast<PickerScreen>(viewControllers().front()))
        screen->show(m_sourceType);
}

} // namespace ui
