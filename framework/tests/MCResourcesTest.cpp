/*
 * Checks resource and image helpers against a sandbox bundle. Before each test the fixture creates
 * a temporary "Bundle" directory and makes it the main bundle path; writeImage then fills it with
 * PNGs from twoColourImage. The tests cover path joining, scale-specific image lookup, cropping,
 * squaring and two view helpers. TearDown resets the main screen, since one test changes its
 * scale.
 */
#include <gtest/gtest.h>

#include <string>

#include "coregraphics/Color.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "framework/MCGlobal.h"
#include "framework/UIImage+MCCategory.h"
#include "framework/UIView+MCCategory.h"
#include "uikit/Screen.h"
#include "uikit/View.h"

namespace {

// An image of `width` × `height` pixels at scale 1: red on the left half, blue on the right.
ui::ImageRef twoColourImage(double width, double height)
{
    // A scale of 1 makes the pixel size equal the point size; false asks for a non-opaque context.
    cg::beginImageContextWithOptions({width, height}, false, 1);
    cg::Context* context = cg::currentContext();
    context->setFillColor(cg::Color::redColor());
    context->fillRect(ui::Rect(0, 0, width / 2, height));
    context->setFillColor(cg::Color::blueColor());
    context->fillRect(ui::Rect(width / 2, 0, width / 2, height));
    // The image must be taken before the context is ended.
    ui::ImageRef image = cg::imageFromCurrentImageContext();
    cg::endImageContext();
    return image;
}

// A bundle of its own in the sandbox, holding only the files a test writes into it.
class MCResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bundle = ns::path::appendingPathComponent(ns::Sandbox::temporaryDirectory(), "Bundle");
        // The second argument asks for intermediate directories to be created as well; if creating
        // the bundle fails, the test stops here.
        ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(m_bundle, true));
        ns::Bundle::setMainBundlePath(m_bundle);
    }
    void TearDown() override { ui::Screen::mainScreen()->reset(); }

    void writeImage(const std::string& file, double width, double height)
    {
        // Expects a false result from writePNG for a successful write.
        ASSERT_FALSE(cg::writePNG(twoColourImage(width, height),
                                  ns::path::appendingPathComponent(m_bundle, file)));
    }

    std::string m_bundle;
};

} // namespace

TEST_F(MCResources, full_bundle_path_joins_the_resource_directory)
{
    EXPECT_EQ(MCGlobal::fullBundlePath("arrow_left.png"), m_bundle + "/arrow_left.png");
    // A leading slash in the name still gives exactly one separator after the bundle path.
    EXPECT_EQ(MCGlobal::fullBundlePath("/sub/file"), m_bundle + "/sub/file");
}

TEST_F(MCResources, images_for_the_screen_scale_without_fallback)
{
    // A 40 × 20 pixel @2x file is expected to load as 20 × 10 points at scale 2.
    writeImage("arrow@2x.png", 40, 20);
    writeImage("plain.png", 10, 10);

    ui::Screen::mainScreen()->setScale(2);
    ui::ImageRef arrow = mccategory::imageNamedMC("arrow");
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->scale(), 2);
    EXPECT_EQ(arrow->size(), (ui::Size{20, 10}));
    EXPECT_EQ(arrow->orientation(), cg::Image::Orientation::Up);
    // The lookup takes only the file matching the screen scale; there is no fallback to the other
    // one.
    EXPECT_FALSE(mccategory::imageNamedMC("plain")) << "no plain file on a scale-2 screen";

    ui::Screen::mainScreen()->setScale(1);
    EXPECT_FALSE(mccategory::imageNamedMC("arrow")) << "no @2x file on a scale-1 screen";
    ui::ImageRef plain = mccategory::imageNamedMC("plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scale(), 1);
    EXPECT_FALSE(mccategory::imageNamedMC("missing"));
}

TEST_F(MCResources, cropping_takes_pixels_from_the_top_left)
{
    ui::ImageRef wide = twoColourImage(60, 20);
    // From x = 40, the crop lies wholly in the blue half (30 to 60) of the 60-pixel image, so its
    // first pixel is blue.
    ui::ImageRef right = mccategory::imageCroppedToRect(*wide, ui::Rect(40, 5, 20, 10));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->size(), (ui::Size{20, 10}));
    EXPECT_EQ(right->bitmap()->pixel(0, 0), (cg::Pixel{0, 0, 255, 255}));

    // The red pixel expected at (19, 19) shows the square is cut from x = 0 to 20; a centred cut
    // (20 to 40) would put blue at column 19.
    ui::ImageRef square = mccategory::squareImage(*wide);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), (ui::Size{20, 20}));
    EXPECT_EQ(square->bitmap()->pixel(19, 19), (cg::Pixel{255, 0, 0, 255}));

    EXPECT_FALSE(mccategory::imageCroppedToRect(*wide, ui::Rect(100, 100, 5, 5)))
        << "a rectangle outside the image leaves nothing";
}

TEST_F(MCResources, view_conveniences)
{
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    auto front = std::make_shared<ui::View>(ui::Rect());
    auto back = std::make_shared<ui::View>(ui::Rect());
    parent->addSubview(front);
    mccategory::addSubviewToBack(*parent, back);
    ASSERT_EQ(parent->subviews().size(), 2u);
    EXPECT_EQ(parent->subviews().front(), back);

    auto view = std::make_shared<ui::View>(ui::Rect(10.7, -3.6, 99.99, 44.5));
    mccategory::roundOffFrame(*view);
    // The expected frame is truncated toward zero: −3.6 becomes −3, not −4, and 99.99 becomes 99.
    EXPECT_EQ(view->frame(), ui::Rect(10, -3, 99, 44));
}
