#pragma once

// The system's photo picker: a navigation controller presented modally that shows the photo
// library or the camera and reports what the person did to its delegate. The library is the
// main bundle's own pictures (the top-level 1x files of at least 100 x 100 points, in name
// order), read off the main thread and shown as a scrolling grid of 75-point thumbnails, four
// a row; a tap on one hands that picture, full size, to the delegate. There is no camera, so a
// photo can also be handed in from outside (the automation API, ui::testing::pickImage). A
// picked picture reaches the delegate under kImagePickerControllerOriginalImage;
// the picker's Cancel button (or ui::testing::cancelImagePicker) reaches
// imagePickerControllerDidCancel. The picker never dismisses itself: its presenter does. The
// camera is unavailable unless a test or the demo says the device has one. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "runtime/DelegateSlot.h"
#include "uikit/NavigationController.h"

namespace ui {

class ImagePickerController;

/// Keys of the media information a picker hands its delegate.
inline constexpr const char* kImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* kImagePickerControllerOriginalImage =
    "UIImagePickerControllerOriginalImage";
/// The media type of photos.
inline constexpr const char* kMediaTypeImage = "public.image";

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    /// A photo was picked or taken; `info` holds it as an image object (ImageObject) under
    /// kImagePickerControllerOriginalImage, and its media type.
    virtual void didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                               const ns::Dictionary& info)
    {
        (void)picker;
        (void)info;
    }
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) { (void)picker; }
};

class ImagePickerController : public NavigationController {
public:
    /// A picker of the photo library.
    ImagePickerController();
    ~ImagePickerController() override;

    /// Whether the device offers the source: the library and the saved photos always, the
    /// camera only after setCameraAvailable(true).
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType sourceType);
    /// Says whether the device has a camera (it has none at start and after each test).
    static void setCameraAvailable(bool available);

    ImagePickerControllerSourceType sourceType() const { return m_sourceType; }
    /// Raises kInvalidArgumentException ("NSInvalidArgumentException") for a source the device
    /// does not offer.
    void setSourceType(ImagePickerControllerSourceType sourceType);
    const std::vector<std::string>& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(std::vector<std::string> types) { m_mediaTypes = std::move(types); }

    /// Assigns a C++ delegate through the "setDelegate:" method of UIImagePickerController's
    /// table: the delegate lives in the class runtime's way (runtime/DelegateSlot.h), and its
    /// messages (protocol "UIImagePickerControllerDelegate") go out once it responds.
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate);
    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const;
    /// The stored delegate object (what "delegate" answers).
    rt::Id delegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setDelegate:").
    void setDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }

    /// The person picked (or took) `image`: the delegate hears of it with the media
    /// information. The automation API calls this.
    void userPickedImage(ImageRef image);
    /// The person tapped Cancel.
    void userCancelled();

    std::string className() const override { return "UIImagePickerController"; }

private:
    void updateScreen();

    ImagePickerControllerSourceType m_sourceType = ImagePickerControllerSourceType::PhotoLibrary;
    std::vector<std::string> m_mediaTypes{kMediaTypeImage};
    rt::DelegateSlot m_delegate;
};

} // namespace ui
