/*
 * Drives the image picker through the test automation calls: which sources are available, picking
 * a large camera photo, cancelling, and a photo library filled from a resource directory of
 * picture files. The fixture resets the toolkit and shows a window whose root controller presents
 * each picker without animation; PickerDelegate records what it is told and dismisses the picker
 * as an app would. cameraPhoto and writePicture make the inputs: a repeatable noisy JPEG and plain
 * PNG or JPEG files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/Exception.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Image.h"
#include "uikit/ImageObject.h"
#include "uikit/ImagePickerController.h"
#include "uikit/ScrollView.h"
#include "uikit/SystemAutomation.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;
using Source = ImagePickerControllerSourceType;

namespace {

// A camera photo: noise in 2 x 2 blocks (which JPEG cannot squeeze), tagged as taken with the
// phone turned (orientation 6: shown turned a quarter clockwise).
ns::Data cameraPhoto(int width, int height)
{
    // 1080 x 810 here; at scale 1 points and pixels match.
    auto context = cg::Context::imageContext(cg::Size{double(width), double(height)}, true, 1);
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned 32-bit arithmetic wraps, and the fixed seed makes every run draw the same
        // photo.
        seed = seed * 1664525u + 1013904223u;
        // The top byte of the seed becomes a channel value from 0 to 1.
        return double((seed >> 24) & 0xFF) / 255;
    };
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            context->setFillColor(cg::Color::rgb(next(), next(), next()));
            context->fillRect(cg::Rect(x, y, 2, 2));
        }
    }
    // The bitmap is wider than high; tagged Right, it is shown turned, which is why the picked
    // image measures 810 x 1080.
    auto image = cg::Image::withBitmap(context->makeBitmap(), 1, cg::Image::Orientation::Right);
    // Full quality keeps the noisy blocks, and so the file's size, large.
    return cg::jpegRepresentation(image, 1.0);
}

// A plain picture of the size in points at the scale, as a PNG or JPEG file.
void writePicture(const std::filesystem::path& path, double width, double height, double scale = 1)
{
    // Creates missing folders so nested paths such as sub.bundle/deep.png can be written.
    std::filesystem::create_directories(path.parent_path());
    auto context = cg::Context::imageContext(cg::Size{width, height}, true, scale);
    context->setFillColor(cg::Color::rgb(0.3, 0.6, 0.9));
    context->fillRect(cg::Rect(0, 0, width, height));
    auto image = cg::Image::withBitmap(context->makeBitmap(), scale);
    // Only a ".jpg" extension gives a JPEG, at quality 0.9; every other path gets a PNG.
    ns::Data data = path.extension() == ".jpg" ? cg::jpegRepresentation(image, 0.9)
                                               : cg::pngRepresentation(image);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // picker reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.bytes()),
               static_cast<std::streamsize>(data.length()));
}

// Records what the picker reports, and dismisses it as the app's screens do.
class PickerDelegate : public ImagePickerControllerDelegate {
public:
    void didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                       const ns::Dictionary& info) override
    {
        picked.push_back(info);
        // Taken before dismissing: true means the picker is still presented when the delegate is
        // called.
        stillPresented = picker.presentingViewController() != nullptr;
        picker.dismissViewControllerAnimated(false);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override
    {
        ++cancels;
        picker.dismissViewControllerAnimated(false);
    }
    std::vector<ns::Dictionary> picked;
    int cancels = 0;
    bool stillPresented = false;
};

class ImagePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->setRootViewController(std::make_shared<ViewController>());
        window->makeKeyAndVisible();
    }
    // Presents from the root controller set in SetUp, without animation, so the picker is on
    // screen once this returns.
    std::shared_ptr<ImagePickerController> present(Source source)
    {
        auto picker = std::make_shared<ImagePickerController>();
        picker->setSourceType(source);
        picker->setDelegate(delegate);
        window->rootViewController()->presentViewController(picker, false);
        return picker;
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<PickerDelegate> delegate = std::make_shared<PickerDelegate>();
};

} // namespace

TEST_F(ImagePickerTest, the_camera_is_unavailable_until_the_device_is_said_to_have_one)
{
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(Source::Camera));
    auto picker = std::make_shared<ImagePickerController>();
    // Asking for an unavailable camera throws and leaves the source at PhotoLibrary.
    EXPECT_THROW(picker->setSourceType(Source::Camera), ns::Exception);
    EXPECT_EQ(picker->sourceType(), Source::PhotoLibrary);
    ImagePickerController::setCameraAvailable(true);
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::Camera));
    picker->setSourceType(Source::Camera);
    EXPECT_EQ(picker->sourceType(), Source::Camera);
}

TEST_F(ImagePickerTest, a_picked_camera_photo_reaches_the_delegate_upright_as_tagged)
{
    ns::Data photo = cameraPhoto(1080, 810);
    // 1536 x 1024 = 1,572,864 bytes.
    ASSERT_GE(photo.length(), 1536u * 1024) << "the photo should be 1.5 MiB or more";
    ImagePickerController::setCameraAvailable(true);
    auto picker = present(Source::Camera);
    EXPECT_EQ(ui::testing::visibleImagePicker(), picker);
    EXPECT_TRUE(ui::testing::findByText("Cancel"));

    ASSERT_TRUE(ui::testing::pickImage(photo));
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_TRUE(delegate->stillPresented); // the picker waits for its presenter
    const ns::Dictionary& info = delegate->picked[0];
    EXPECT_EQ(info.get(kImagePickerControllerMediaType), ns::Value(kMediaTypeImage));
    ImageRef image = ImageObject::imageValue(info.get(kImagePickerControllerOriginalImage));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->orientation(), cg::Image::Orientation::Right);
    EXPECT_EQ(image->size(), (Size{810, 1080}));
    EXPECT_FALSE(ui::testing::visibleImagePicker());

    EXPECT_FALSE(ui::testing::pickImage(photo)); // nothing to pick from any more
    EXPECT_FALSE(ui::testing::pickImage(ns::Data::fromString("not a photo")));
}

TEST_F(ImagePickerTest, the_cancel_button_reaches_the_delegate)
{
    present(Source::PhotoLibrary);
    EXPECT_TRUE(ui::testing::findByText("Photos"));
    ASSERT_TRUE(ui::testing::cancelImagePicker()) << ui::testing::cancelImagePicker().message();
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_FALSE(ui::testing::visibleImagePicker());
    // A second cancel fails, with no picker left on screen.
    EXPECT_FALSE(ui::testing::cancelImagePicker());
}

TEST_F(ImagePickerTest, the_library_shows_the_bundles_photos_and_a_tap_picks_one)
{
    const std::filesystem::path bundle = ns::Sandbox::temporaryDirectory() + "/Pictures.bundle";
    // Seven photos in name order, and what the library leaves out.
    const char* photos[] = {"a.png", "b.jpg", "c.png", "d.png", "e.png", "f.png", "g.png"};
    // Written out of name order, g first, so the a-to-g order checked below does not follow the
    // order of writing.
    writePicture(bundle / "g.png", 100, 100);
    writePicture(bundle / "a.png", 320, 480);
    writePicture(bundle / "b.jpg", 150, 100);
    for (const char* name : {"c.png", "d.png", "e.png", "f.png"})
        writePicture(bundle / name, 200, 200);
    writePicture(bundle / "icon.png", 99, 300);                 // too narrow
    writePicture(bundle / "strip.png", 300, 40);                // too low
    writePicture(bundle / "c@2x.png", 200, 200, 2);             // a 2x twin
    writePicture(bundle / "sub.bundle" / "deep.png", 200, 200); // not at the top
    std::ofstream(bundle / "notes.png") << "not a picture";
    // Points the library at the bundle; the last line of the test sets it back to empty.
    Image::setResourceDirectory(bundle.string());

    auto picker = present(Source::PhotoLibrary);
    auto thumbnail = [](const char* name) { return ui::testing::findByAccessibilityLabel(name); };
    // The thumbnails are not there at once, so the main loop is pumped until g.png shows.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return thumbnail("g.png") != nullptr; }));
    EXPECT_FALSE(ui::testing::findByText("No Photos"));
    for (const char* left : {"icon.png", "strip.png", "c@2x.png", "deep.png", "notes.png"})
        EXPECT_FALSE(thumbnail(left)) << left;
    for (size_t index = 0; index < std::size(photos); ++index) {
        auto shown = thumbnail(photos[index]);
        ASSERT_TRUE(shown) << photos[index];
        // Four columns of 75-point cells 79 points apart with a 4-point margin: f.png, index 5,
        // sits in column 1, row 1, at (83, 83).
        EXPECT_EQ(shown->frame(),
                  Rect(4 + 79.0 * double(index % 4), 4 + 79.0 * double(index / 4), 75, 75))
            << photos[index];
    }
    auto grid = std::dynamic_pointer_cast<ScrollView>(thumbnail("a.png")->superview());
    ASSERT_TRUE(grid);
    // Seven photos fill two rows: 4 + 2 x 79 = 162 points.
    EXPECT_EQ(grid->contentSize().height, 4 + 2 * 79.0);

    auto tapped = ui::testing::tap(thumbnail("a.png"));
    ASSERT_TRUE(tapped) << tapped.message();
    ASSERT_EQ(delegate->picked.size(), 1u);
    ImageRef image =
        ImageObject::imageValue(delegate->picked[0].get(kImagePickerControllerOriginalImage));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{320, 480})) << "the picture itself, not its thumbnail";
    EXPECT_FALSE(ui::testing::visibleImagePicker());

    // A bundle without photos says so.
    std::filesystem::remove_all(bundle);
    // An empty bundle in the same place, so the library finds the directory but no pictures in it.
    std::filesystem::create_directories(bundle);
    present(Source::PhotoLibrary);
    EXPECT_TRUE(ns::testing::pumpMainLoopUntil(
        [] { return ui::testing::findByText("No Photos") != nullptr; }));
    // Clears the resource directory so later tests do not read this bundle.
    Image::setResourceDirectory("");
}
