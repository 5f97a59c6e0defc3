#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/Exception.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/ImageObject.h"
#include "uikit/ImagePickerController.h"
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
    auto context = cg::Context::imageContext(cg::Size{double(width), double(height)}, true, 1);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double((seed >> 24) & 0xFF) / 255;
    };
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            context->setFillColor(cg::Color::rgb(next(), next(), next()));
            context->fillRect(cg::Rect(x, y, 2, 2));
        }
    }
    auto image = cg::Image::withBitmap(context->makeBitmap(), 1, cg::Image::Orientation::Right);
    return cg::jpegRepresentation(image, 1.0);
}

// Records what the picker reports, and dismisses it as the app's screens do.
class PickerDelegate : public ImagePickerControllerDelegate {
public:
    void didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                       const ns::Dictionary& info) override
    {
        picked.push_back(info);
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
    EXPECT_FALSE(ui::testing::cancelImagePicker());
}
