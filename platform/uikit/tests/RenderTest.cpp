/*
 * Tests rendering of view and layer trees by drawing them to images or PNG files and reading
 * pixels back at point coordinates. Test images are written as PNGs into a per-test folder that
 * SetUp makes the image resource directory, so Image::named finds them. solidImage marks each
 * image with a red top-left quarter, so placement and stretching can be checked. countPixels and
 * isDark count sampled pixels in a region that look like text, which checks text without comparing
 * glyph shapes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Error.h"
#include "foundation/Sandbox.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Button.h"
#include "uikit/GradientLayer.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Rendering.h"
#include "uikit/ShapeLayer.h"
#include "uikit/TableView.h"

using namespace ui;
using uitest::near;
using uitest::pixelAt;
using uitest::rgb;

namespace {

const cg::Pixel kWhite = rgb(255, 255, 255);
const cg::Pixel kRed = rgb(255, 0, 0);
const cg::Pixel kGreen = rgb(0, 255, 0);
const cg::Pixel kBlue = rgb(0, 0, 255);
const cg::Pixel kYellow = rgb(255, 255, 0);

// A solid image of the colour with a red top-left quarter, at the scale.
ImageRef solidImage(Size size, const Color& color, double scale)
{
    // The red quarter is a quarter of the size on each side; for 10 points it covers 0 to 2.5,
    // which leaves a sample at (8, 8) in the main colour.
    auto context = cg::Context::imageContext(size, false, scale);
    context->setFillColor(color);
    context->fillRect(Rect(Point{}, size));
    context->setFillColor(Color::redColor());
    context->fillRect(Rect(0, 0, size.width / 4, size.height / 4));
    return cg::Image::withBitmap(context->makeBitmap(), scale);
}

// Samples every half point, one sample per pixel of a double-scale image, and counts the samples
// that pass test; the region's max edges are excluded.
int countPixels(const ImageRef& image, const Rect& points,
                const std::function<bool(cg::Pixel)>& test)
{
    int count = 0;
    for (double y = points.minY(); y < points.maxY(); y += 0.5) {
        for (double x = points.minX(); x < points.maxX(); x += 0.5)
            count += test(pixelAt(image, x, y));
    }
    return count;
}

bool isDark(cg::Pixel pixel)
{
    // Dark means mostly opaque with every channel under 100. That catches black or dark grey text
    // but none of the yellow, blue, red or light-blue fills used here.
    return pixel.alpha > 128 && pixel.red < 100 && pixel.green < 100 && pixel.blue < 100;
}

// Ten rows that reuse cells under the "Colour" identifier, alternating white and a light blue of
// 0.8, 0.8, 1, which is 204, 204, 255 in bytes.
class RowsOfColour : public TableViewDataSource {
public:
    int numberOfRowsInSection(TableView&, int) override { return 10; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                         const IndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Colour");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Colour");
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        cell->setBackgroundColor(path.row % 2 ? Color::rgb(0.8, 0.8, 1) : Color::whiteColor());
        return cell;
    }
};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        // In the test's own sandbox, which goes with the test.
        directory = std::filesystem::path(ns::Sandbox::temporaryDirectory()) / "uikit-render";
        std::filesystem::create_directories(directory);
        // Image::named looks up files in this directory, so each test writes the PNGs it needs
        // here first.
        Image::setResourceDirectory(directory.string());
    }
    // Replaces the resource directory so it does not keep pointing at this test's folder
    // afterwards.
    void TearDown() override { Image::setResourceDirectory(""); }
    std::filesystem::path directory;
};

} // namespace

TEST_F(RenderTest, named_images_prefer_the_double_size_file_on_a_double_scale_screen)
{
    // writePNG yields an error value on failure, so a false result is a successful write.
    ASSERT_FALSE(cg::writePNG(solidImage(Size{10, 10}, Color::blueColor(), 1),
                              (directory / "badge.png").string()));
    ASSERT_FALSE(cg::writePNG(solidImage(Size{10, 10}, Color::greenColor(), 2),
                              (directory / "badge@2x.png").string()));
    // The plain file is blue and the @2x file green. A green pixel and scale 2 show the
    // double-size file won, while the size stays 10 by 10 points.
    ImageRef image = Image::named("badge");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (Size{10, 10}));
    EXPECT_TRUE(near(pixelAt(image, 8, 8), kGreen));
    EXPECT_EQ(Image::named("badge.png"), image) << "the extension may be given";
    EXPECT_EQ(Image::named("missing"), nullptr);
}

TEST_F(RenderTest, names_that_find_no_picture_go_into_the_miss_log_unless_the_lookup_is_a_probe)
{
    ASSERT_FALSE(cg::writePNG(solidImage(Size{10, 10}, Color::blueColor(), 1),
                              (directory / "badge.png").string()));
    EXPECT_TRUE(Image::missedNames().empty()) << "each test starts with an empty log";
    EXPECT_TRUE(Image::named("badge"));
    // A miss is logged under the name without its .png, so this lookup and the later tab_home
    // lookup are one miss.
    EXPECT_FALSE(Image::named("tab_home.png"));
    // An Optional lookup is a probe and is not logged.
    EXPECT_FALSE(Image::named("red_small", Image::Lookup::Optional));
    EXPECT_FALSE(Image::named("Default-zol5"));
    EXPECT_FALSE(Image::named("tab_home"));
    EXPECT_EQ(Image::missedNames(), (std::vector<std::string>{"tab_home", "Default-zol5"}))
        << "found names and probes stay out; each miss is logged once, in order";
}

TEST_F(RenderTest, a_screen_of_labels_buttons_an_image_and_a_table_renders_where_the_frames_say)
{
    // Only an @2x file is written for picture, so named must find it without a plain-scale file
    // beside it.
    ASSERT_FALSE(cg::writePNG(solidImage(Size{100, 100}, Color::greenColor(), 2),
                              (directory / "picture@2x.png").string()));
    auto screen = std::make_shared<View>(Rect(0, 0, 320, 568));
    screen->setBackgroundColor(Color::whiteColor());

    auto label = std::make_shared<Label>(Rect(20, 30, 200, 30));
    label->setText("Hello 你好");
    label->setBackgroundColor(Color::yellowColor());
    screen->addSubview(label);

    auto imageButton = std::make_shared<Button>(Rect(20, 80, 120, 44));
    // A 12-point blue image with 4-point caps is stretched over the 120-by-44 button. Its red
    // 3-point quarter stays inside the top-left cap, so the far corner sampled below is blue.
    imageButton->setBackgroundImage(
        solidImage(Size{12, 12}, Color::blueColor(), 2)->resizableImage(EdgeInsets{4, 4, 4, 4}),
        kControlStateNormal);
    imageButton->setTitle("Tap", kControlStateNormal);
    screen->addSubview(imageButton);

    auto colourButton = std::make_shared<Button>(Rect(180, 80, 120, 44));
    colourButton->setBackgroundColor(Color::redColor());
    colourButton->setTitle("Go", kControlStateNormal);
    colourButton->setTitleColor(Color::blackColor(), kControlStateNormal);
    screen->addSubview(colourButton);

    auto picture = std::make_shared<ImageView>(Image::named("picture"));
    picture->setFrame(Rect(20, 140, 100, 100));
    screen->addSubview(picture);

    auto rows = std::make_shared<RowsOfColour>();
    auto table = std::make_shared<TableView>(Rect(0, 260, 320, 308));
    table->setDataSource(rows);
    screen->addSubview(table);

    // Named "@2x" so that reading it back gives the screen's scale.
    std::string path = (directory / "screen@2x.png").string();
    // renderToPNG returns an optional error, empty on success.
    ASSERT_FALSE(renderToPNG(*screen, path));
    ImageRef shot = Image::withContentsOfFile(path);
    ASSERT_TRUE(shot);
    // 640 by 1136 pixels for a 320-by-568 view confirms the double scale that the @2x name gives
    // back.
    EXPECT_EQ(shot->bitmap()->width(), 640);
    EXPECT_EQ(shot->bitmap()->height(), 1136);

    // The label: yellow behind dark text, the text inside its frame only.
    EXPECT_TRUE(near(pixelAt(shot, 216, 32), kYellow));
    // (216, 32) is near the label's right end, past its short text, so it shows the yellow fill.
    // The region above y 29 covers only the white screen, so no dark pixel may appear there.
    EXPECT_GT(countPixels(shot, Rect(20, 30, 200, 30), isDark), 20);
    EXPECT_EQ(countPixels(shot, Rect(0, 0, 320, 29), isDark), 0);

    // The image button: blue background image stretched over the frame, the white title on it.
    EXPECT_TRUE(near(pixelAt(shot, 130, 118), kBlue));
    EXPECT_TRUE(near(pixelAt(shot, 17, 100), kWhite)) << "nothing left of the frame";
    // Title pixels are compared with a tolerance of 40, since anti-aliased text over blue is only
    // near white.
    EXPECT_GT(
        countPixels(shot, Rect(60, 90, 40, 24), [](cg::Pixel p) { return near(p, kWhite, 40); }),
        10);

    // The colour button: red with its black title in the middle.
    EXPECT_TRUE(near(pixelAt(shot, 185, 85), kRed));
    EXPECT_GT(countPixels(shot, Rect(220, 90, 40, 24), isDark), 5);

    // The image view: the picture's red corner at its top left, green elsewhere.
    EXPECT_TRUE(near(pixelAt(shot, 22, 142), kRed));
    // The picture's red quarter spans 20 to 45 on each axis, so (100, 220) is green; x 125 lies
    // right of the view's edge at 120.
    EXPECT_TRUE(near(pixelAt(shot, 100, 220), kGreen));
    EXPECT_TRUE(near(pixelAt(shot, 125, 200), kWhite));

    // The table: row 0 white, row 1 light blue, each with its text at the left.
    EXPECT_TRUE(near(pixelAt(shot, 300, 262), kWhite));
    // Rows are 44 points tall from y 260, so y 262 falls in row 0 and y 306 in row 1; x 300 lies
    // far to the right of the row text.
    EXPECT_TRUE(near(pixelAt(shot, 300, 306), rgb(204, 204, 255)));
    EXPECT_GT(countPixels(shot, Rect(15, 260, 80, 44), isDark), 10);
    EXPECT_GT(countPixels(shot, Rect(15, 304, 80, 44), isDark), 10);
    // The middle of the rows holds no text, so the left-aligned labels must end before x 150.
    EXPECT_EQ(countPixels(shot, Rect(150, 262, 100, 40), isDark), 0);
}

TEST_F(RenderTest, layers_draw_corners_borders_masks_gradients_and_shapes)
{
    auto root = std::make_shared<View>(Rect(0, 0, 200, 100));
    root->setBackgroundColor(Color::whiteColor());

    auto rounded = std::make_shared<View>(Rect(10, 10, 40, 40));
    rounded->setBackgroundColor(Color::blueColor());
    // A radius of half the 40-point side makes a circle. (11, 11) in the frame's corner lies
    // outside it, while (30, 11) lies within the 4-point border along the top.
    rounded->layer()->setCornerRadius(20);
    rounded->layer()->setBorderWidth(4);
    rounded->layer()->setBorderColor(Color::redColor());
    root->addSubview(rounded);

    auto clipped = std::make_shared<View>(Rect(60, 10, 40, 40));
    clipped->setClipsToBounds(true);
    // The green child starts 20 points in and is 60 wide, reaching past the 40-point parent;
    // clipsToBounds keeps it within x 60 to 100 of the root.
    auto overflow = std::make_shared<View>(Rect(20, 20, 60, 60));
    overflow->setBackgroundColor(Color::greenColor());
    clipped->addSubview(overflow);
    root->addSubview(clipped);

    auto gradient = GradientLayer::layer();
    gradient->setFrame(Rect(110, 10, 40, 40));
    // The gradient runs red at the top to blue at the bottom, as the samples at y 11 and y 49
    // check.
    gradient->setColors({Color::redColor(), Color::blueColor()});
    root->layer()->addSublayer(gradient);

    auto masked = std::make_shared<View>(Rect(160, 10, 40, 40));
    masked->setBackgroundColor(Color::blackColor());
    auto mask = ShapeLayer::layer();
    mask->setPath(cg::Path::rect(Rect(0, 0, 20, 40))); // only the left half shows
    masked->layer()->setMask(mask);
    root->addSubview(masked);

    auto faded = std::make_shared<View>(Rect(10, 60, 30, 30));
    faded->setBackgroundColor(Color::blackColor());
    // Half-transparent black over white gives about 128 grey, checked within 3.
    faded->setAlpha(0.5);
    root->addSubview(faded);

    auto shape = ShapeLayer::layer();
    shape->setFrame(Rect(60, 60, 30, 30));
    shape->setPath(cg::Path::rect(Rect(5, 5, 20, 20)));
    // No fill leaves the inside of the square transparent, so (75, 75) shows the white root. The
    // 2-point red stroke runs along x 65, the square's left edge at 60 + 5.
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(Color::redColor());
    shape->setLineWidth(2);
    root->layer()->addSublayer(shape);

    ImageRef shot = renderToImage(*root);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(pixelAt(shot, 11, 11), kWhite)) << "outside the rounded corner";
    EXPECT_TRUE(near(pixelAt(shot, 30, 30), kBlue));
    EXPECT_TRUE(near(pixelAt(shot, 30, 11), kRed)) << "the border along the top";

    EXPECT_TRUE(near(pixelAt(shot, 90, 40), kGreen));
    EXPECT_TRUE(near(pixelAt(shot, 105, 45), kWhite)) << "clipped to the superview's bounds";

    EXPECT_GT(pixelAt(shot, 130, 11).red, 200);
    EXPECT_GT(pixelAt(shot, 130, 49).blue, 200);

    EXPECT_TRUE(near(pixelAt(shot, 165, 30), rgb(0, 0, 0)));
    EXPECT_TRUE(near(pixelAt(shot, 195, 30), kWhite)) << "masked away";

    EXPECT_TRUE(near(pixelAt(shot, 25, 75), rgb(128, 128, 128), 3));

    EXPECT_TRUE(near(pixelAt(shot, 65, 75), kRed)) << "the stroke of the shape";
    EXPECT_TRUE(near(pixelAt(shot, 75, 75), kWhite)) << "an unfilled shape";

    // A stroke drawn only to its half, as a progress ring draws its part.
    auto half = ShapeLayer::layer();
    half->setFrame(Rect(100, 70, 100, 10));
    cg::Path line;
    line.moveTo(Point{0, 5});
    line.lineTo(Point{100, 5});
    half->setPath(line);
    half->setStrokeColor(Color::redColor());
    half->setLineWidth(4);
    // strokeEnd 0.5 draws the first half of the 100-point line, from x 100 to 150 in the root, so
    // x 125 is red and x 175 white.
    half->setStrokeEnd(0.5);
    root->layer()->addSublayer(half);

    // Hiding the rounded view removes it from the next render, leaving white at its centre.
    rounded->setHidden(true);
    shot = renderToImage(*root);
    EXPECT_TRUE(near(pixelAt(shot, 125, 75), kRed));
    EXPECT_TRUE(near(pixelAt(shot, 175, 75), kWhite));
    EXPECT_TRUE(near(pixelAt(shot, 30, 30), kWhite));
}

TEST_F(RenderTest, content_is_drawn_once_until_marked_stale)
{
    struct Swatch : View {
        using View::View;
        // Counts each call, so the test can tell a cached render from a new drawing; it fills the
        // rect with whatever color holds at that moment.
        void drawRect(const Rect& rect) override
        {
            ++draws;
            cg::currentContext()->setFillColor(color);
            cg::currentContext()->fillRect(rect);
        }
        Color color = Color::redColor();
        int draws = 0;
    };
    auto swatch = std::make_shared<Swatch>(Rect(0, 0, 10, 10));
    EXPECT_TRUE(near(pixelAt(renderToImage(*swatch), 5, 5), kRed));
    swatch->color = Color::greenColor();
    EXPECT_TRUE(near(pixelAt(renderToImage(*swatch), 5, 5), kRed))
        << "a changed colour shows only at the next drawing";
    EXPECT_EQ(swatch->draws, 1);
    // setNeedsDisplay marks the cached content stale, so the next render calls drawRect again and
    // picks up green.
    swatch->setNeedsDisplay();
    EXPECT_TRUE(near(pixelAt(renderToImage(*swatch), 5, 5), kGreen));
    EXPECT_EQ(swatch->draws, 2);

    auto empty = std::make_shared<View>();
    // Rendering a view made with no frame fails, and the error's description names the target
    // file.
    std::optional<ns::Error> error = renderToPNG(*empty, (directory / "empty.png").string());
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("empty.png"), std::string::npos);
}

TEST_F(RenderTest, draw_view_hierarchy_scales_into_the_current_context)
{
    auto view = std::make_shared<View>(Rect(0, 0, 320, 480));
    view->setBackgroundColor(Color::greenColor());
    // A scale of 0 gives the screen's scale, here 2, as the 640-by-960 bitmap for 320 by 480
    // points shows.
    cg::beginImageContextWithOptions(view->bounds().size, false, 0);
    EXPECT_TRUE(view->drawViewHierarchyInRect(view->bounds(), true));
    ImageRef image = cg::imageFromCurrentImageContext();
    // Once the image context ends there is no current context, which the last check relies on.
    cg::endImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitmap()->width(), 640);
    EXPECT_EQ(image->bitmap()->height(), 960);
    EXPECT_EQ(image->size(), (Size{320, 480}));
    EXPECT_TRUE(near(pixelAt(image, 100, 100), kGreen));
    EXPECT_FALSE(view->drawViewHierarchyInRect(view->bounds(), true)) << "no current context";
}
