/*
 * Implements the photo picker as a navigation controller whose single root screen shows either a
 * black camera view or a grid of thumbnails of the resource directory's pictures. The library is
 * scanned and decoded once per screen on a detached thread, then handed back on the main thread
 * through a weak pointer. Thumbnail taps and the Cancel item find the picker as the screen's
 * navigation controller. The picker builds the media dictionary and sends the runtime delegate
 * messages only when the stored delegate object responds to them. Static initialization registers
 * the delegate protocol, the class's delegate property and the adapter that wraps a C++ delegate.
 * Camera availability is a process-wide atomic flag that is set back to false for each test.
 */
#include "uikit/ImagePickerController.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "foundation/Data.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/MainThread.h"
#include "foundation/Perform.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageObject.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/ScrollView.h"

namespace ui {

namespace {

// Shared by every picker and touched only through ImagePickerController's two static camera
// methods.
std::atomic<bool> g_cameraAvailable{false};

// Runs during static initialization, so the per-test reset that turns the camera off is in place
// before any test runs.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { ImagePickerController::setCameraAvailable(false); });
    return true;
}();

// The library's grid: thumbnails four a row, with the same gap around and between them, so
// that a row fills the 320-point screen.
constexpr double kThumbnailSide = 75;
// Worked row width: 4 × 75 + 5 × 4 = 320 points.
constexpr double kThumbnailGap = 4;
constexpr size_t kThumbnailsPerRow = 4;
// Pictures smaller than this on either side are the app's icons and bar pieces, not photos.
constexpr double kSmallestPhotoSide = 100;

// One decoded library picture; its file name becomes the thumbnail's accessibility label.
struct LibraryPicture {
    std::string name;
    ImageRef image;
};

bool isPictureFile(const std::string& name)
{
    // The extension is lowercased first, so "Beach.JPG" passes while "a.gif" and a name with no
    // extension do not.
    const std::string extension = ns::text::asciiLowercase(ns::path::pathExtension(name));
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

// The directory's own pictures (not those of its sub-folders), 1x files only, in name order,
// of at least kSmallestPhotoSide points each way. Reads and decodes files: off the main thread.
std::vector<LibraryPicture> libraryPictures(const std::string& directory)
{
    std::vector<std::string> names;
    auto& files = ns::FileManager::defaultManager();
    const auto listed = files.contentsOfDirectoryAtPath(directory);
    // A directory that cannot be listed yields an empty list rather than an error.
    for (const std::string& name : listed.value_or(std::vector<std::string>())) {
        bool isDirectory = false;
        const std::string path = ns::path::appendingPathComponent(directory, name);
        // Skips "@2x." variants, and the existence check also drops sub-folders whose names merely
        // end in a picture extension.
        if (isPictureFile(name) && name.find("@2x.") == std::string::npos &&
            files.fileExistsAtPath(path, &isDirectory) && !isDirectory)
            names.push_back(name);
    }
    // Sorting happens before any decoding, so the grid follows byte-wise name order ("B.png" comes
    // before "a.png").
    std::sort(names.begin(), names.end());
    std::vector<LibraryPicture> pictures;
    for (const std::string& name : names) {
        auto data = files.contentsAtPath(ns::path::appendingPathComponent(directory, name));
        // Unreadable files and data that fail to decode give a null image, and the check below
        // skips them.
        ImageRef image = data ? Image::withData(*data, 1) : nullptr;
        // Both sides must reach 100 points, so a 120 × 90 picture is dropped.
        if (image && image->size().width >= kSmallestPhotoSide &&
            image->size().height >= kSmallestPhotoSide)
            pictures.push_back(LibraryPicture{name, std::move(image)});
    }
    return pictures;
}

// What the picker shows: the library's pictures as a scrolling grid of thumbnails (a tap picks
// one), or the camera's black view, with a Cancel button.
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
        // The grid starts with the full bounds and is moved below the bars in
        // viewWillLayoutSubviews.
        m_grid = std::make_shared<ScrollView>(root->bounds());
        // Lets the grid bounce even when its few rows are shorter than the grid itself.
        m_grid->setAlwaysBounceVertical(true);
        root->addSubview(m_grid);
        // When the screen sits in a plain navigation controller, the cast fails and Cancel does
        // nothing.
        auto cancel =
            BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [this](BarButtonItem&) {
                // The item belongs to this screen's navigation item, so the screen is alive
                // whenever the item can be tapped.
                if (auto picker =
                        std::dynamic_pointer_cast<ImagePickerController>(navigationController()))
                    picker->userCancelled();
            });
        navigationItem()->setRightBarButtonItem(cancel);
        // Applies whatever source show() stored before the view existed.
        applySource();
    }

    void viewWillLayoutSubviews() override
    {
        // The grid starts below the bars, so that its first row can be seen and tapped.
        const Rect all = view()->bounds();
        // The clamp keeps the height from going negative: with a 64-point guide on a 480-point
        // view, the grid spans y 64 to 480 and is 416 tall.
        const double top = std::min(topLayoutGuideLength(), all.size.height);
        m_grid->setFrame(Rect(0, top, all.size.width, all.size.height - top));
    }

    void show(ImagePickerControllerSourceType source)
    {
        m_source = source;
        setTitle(source == ImagePickerControllerSourceType::Camera             ? "Camera"
                 : source == ImagePickerControllerSourceType::SavedPhotosAlbum ? "Saved Photos"
                                                                               : "Photos");
        // Before the view loads, only the source and title are stored, and viewDidLoad applies
        // them later.
        if (isViewLoaded())
            applySource();
    }

private:
    void applySource()
    {
        bool camera = m_source == ImagePickerControllerSourceType::Camera;
        view()->setBackgroundColor(camera ? Color::blackColor() : Color::whiteColor());
        m_grid->setHidden(camera);
        // "No Photos" appears only once the library has loaded and turned out empty; the caption
        // stays blank while loading and on the camera.
        m_caption->setText(camera || !m_pictures ? std::string()
                           : m_pictures->empty() ? "No Photos"
                                                 : std::string());
        // The first non-camera showing starts the library load.
        if (!camera)
            loadLibrary();
    }

    // The library is read once a picker, on a thread of its own: decoding every picture would
    // hold up the main run loop.
    void loadLibrary()
    {
        // Once m_pictures is set, the library is never read again, and m_loading keeps a second
        // thread from starting while one is running.
        if (m_loading || m_pictures)
            return;
        m_loading = true;
        // A weak pointer lets the screen be released while the thread still runs; in that case the
        // result is simply dropped.
        std::weak_ptr<PickerScreen> weak =
            std::static_pointer_cast<PickerScreen>(sharedController());
        ns::Thread::detachNewThread(
            [weak, directory = Image::resourceDirectory()] {
                // Held in a shared_ptr so the copyable main-thread lambda can carry the vector and
                // move it out.
                auto pictures =
                    std::make_shared<std::vector<LibraryPicture>>(libraryPictures(directory));
                ns::performOnMainThread(
                    [weak, pictures] {
                        if (auto screen = weak.lock())
                            screen->showLibrary(std::move(*pictures));
                    },
                    ns::WaitUntilDone::No);
            },
            "image picker library");
    }

    // Runs on the main thread, posted by loadLibrary.
    void showLibrary(std::vector<LibraryPicture> pictures)
    {
        m_loading = false;
        m_pictures = std::move(pictures);
        for (size_t index = 0; index < m_pictures->size(); ++index) {
            const LibraryPicture& picture = (*m_pictures)[index];
            // Worked position: index 5 gives column 1 and row 1, so the button's origin is (4 +
            // 79, 4 + 79) = (83, 83).
            const double column = static_cast<double>(index % kThumbnailsPerRow);
            const double row = static_cast<double>(index / kThumbnailsPerRow);
            auto thumbnail = std::make_shared<Button>(
                Rect(kThumbnailGap + column * (kThumbnailSide + kThumbnailGap),
                     kThumbnailGap + row * (kThumbnailSide + kThumbnailGap), kThumbnailSide,
                     kThumbnailSide),
                ButtonType::Custom);
            thumbnail->setAccessibilityLabel(picture.name);
            thumbnail->setClipsToBounds(true);
            // The image fills the button and is cropped by clipsToBounds, and with interaction off
            // the touches reach the button.
            auto shown = std::make_shared<ImageView>(picture.image);
            shown->setFrame(thumbnail->bounds());
            shown->setContentMode(ContentMode::ScaleAspectFill);
            shown->setUserInteractionEnabled(false);
            thumbnail->addSubview(shown);
            // The delegate gets the full decoded picture, not anything scaled for the thumbnail.
            ImageRef full = picture.image;
            thumbnail->addAction(
                [this, full](Control&) {
                    // The thumbnail belongs to this screen's view: the screen is alive.
                    if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(
                            navigationController()))
                        picker->userPickedImage(full);
                },
                kControlEventTouchUpInside);
            m_grid->addSubview(thumbnail);
        }
        // Rounds up: 9 pictures make 3 rows, giving a content height of 4 + 3 × 79 = 241.
        const size_t rows = (m_pictures->size() + kThumbnailsPerRow - 1) / kThumbnailsPerRow;
        m_grid->setContentSize(
            Size{m_grid->bounds().size.width,
                 kThumbnailGap + static_cast<double>(rows) * (kThumbnailSide + kThumbnailGap)});
        // Runs again so the caption reflects the loaded list; loadLibrary now returns at once
        // because m_pictures is set.
        applySource();
    }

    ImagePickerControllerSourceType m_source = ImagePickerControllerSourceType::PhotoLibrary;
    std::shared_ptr<Label> m_caption;
    std::shared_ptr<ScrollView> m_grid;
    bool m_loading = false;
    // Empty until the load completes, which keeps "not loaded yet" apart from "loaded, no
    // pictures".
    std::optional<std::vector<LibraryPicture>> m_pictures;
};

} // namespace

// The root screen is made with the picker, and updateScreen hands it the default library source.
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
    // Reached only for a value outside the enumeration, such as one cast from an int.
    return false;
}

void ImagePickerController::setCameraAvailable(bool available)
{
    g_cameraAvailable.store(available);
}

void ImagePickerController::setSourceType(ImagePickerControllerSourceType sourceType)
{
    // Throws before anything changes; for Camera without a camera the message reads "Source type 1
    // not available".
    if (!isSourceTypeAvailable(sourceType))
        throw ns::Exception(kInvalidArgumentException,
                            "Source type " + std::to_string(static_cast<int>(sourceType)) +
                                " not available");
    m_sourceType = sourceType;
    updateScreen();
}

namespace {

// Built once, on first use, through the function-local static below.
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

    // Both methods drop the message when the C++ delegate is gone or the picker is null.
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

// Static registration: the protocol lists three optional methods, but the adapter implements only
// the first two, so it does not respond to the third.
const bool kDescribed = [] {
    rt::describeProtocol("UIImagePickerControllerDelegate", [](rt::ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional("imagePickerController:didFinishPickingMediaWithInfo:", "v@:@@")
            .optional("imagePickerControllerDidCancel:", "v@:@")
            .optional("imagePickerController:didFinishPickingImage:editingInfo:", "v@:@@@");
    });
    rt::describe<ImagePickerController>(
        "UIImagePickerController", [](rt::ClassBuilder<ImagePickerController>& picker) {
            // Binds the runtime "delegate" property to delegateObject and setDelegateObject.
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
    // Reaches the C++ delegate through the adapter that is currently stored in the slot.
    return ImagePickerDelegateAdapter::targetOf(m_delegate.adapter());
}

void ImagePickerController::setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate)
{
    rt::Id adapter;
    // An already expired delegate leaves the adapter empty, so the assignment clears the delegate.
    if (!delegate.expired())
        adapter = std::make_shared<ImagePickerDelegateAdapter>(std::move(delegate));
    // Goes through the "setDelegate:" selector instead of storing directly, so the assignment
    // passes through the class's own setter.
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

void ImagePickerController::userPickedImage(ImageRef image)
{
    ns::assertMainThread();
    // A null image sends nothing.
    if (!image)
        return;
    // Keeps the picker alive for the duration of the delegate call, even if the delegate dismisses
    // and releases it.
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
    // With no view controllers on the stack, there is no screen to update.
    if (viewControllers().empty())
        return;
    // Only a PickerScreen at the bottom of the stack is updated.
    if (auto screen = std::dynamic_pointer_cast<PickerScreen>(viewControllers().front()))
        screen->show(m_sourceType);
}

} // namespace ui
