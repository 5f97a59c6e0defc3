/*
 * Tests Utility's view and image helpers under fixed text metrics. The helpers covered are label
 * and text-view sizing, text width and font size from line height, text field and cell setup,
 * picker colour by system version, slope and URL checks, joining, scaling and uprighting images,
 * and moving content below the top bar. Because the fixture's metrics make every width a simple
 * product, each expected size can be traced by hand. Images are built by filling rectangles in
 * image contexts and are read back pixel by pixel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "core/Utility.h"
#include "coregraphics/Context.h"
#include "coregraphics/FixedTextMetrics.h"
#include "coregraphics/Image.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Exception.h"
#include "uikit/Device.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"
#include "uikit/ViewController.h"

namespace {

const cg::Pixel kRed{255, 0, 0, 255};
const cg::Pixel kGreen{0, 255, 0, 255};
const cg::Pixel kBlue{0, 0, 255, 255};
const cg::Pixel kWhite{255, 255, 255, 255};
// The default pixel, expected wherever nothing was drawn.
const cg::Pixel kNone{};

// An image of one colour, `width` × `height` points at scale 1.
cg::ImageRef filledImage(double width, double height, const cg::Color& color)
{
    // At scale 1 each point is one pixel, so pixel coordinates below equal point coordinates.
    auto context = cg::Context::imageContext(cg::Size{width, height}, false, 1);
    context->setFillColor(color);
    context->fillRect(cg::Rect(0, 0, width, height));
    return cg::Image::withBitmap(context->makeBitmap());
}

// A white 3 × 2 bitmap with a red pixel at (0, 0) and a green one at (1, 0), rows from the top.
cg::BitmapRef markedBitmap()
{
    auto context = cg::Context::imageContext(cg::Size{3, 2}, false, 1);
    context->setFillColor(cg::Color::whiteColor());
    context->fillRect(cg::Rect(0, 0, 3, 2));
    context->setFillColor(cg::Color::redColor());
    context->fillRect(cg::Rect(0, 0, 1, 1));
    context->setFillColor(cg::Color::greenColor());
    context->fillRect(cg::Rect(1, 0, 1, 1));
    return context->makeBitmap();
}

class UtilityViews : public ::testing::Test {
protected:
    // Each UTF-16 unit is half the font size wide; lines are 20 points tall.
    cg::testing::FixedTextMetrics metrics;
};

} // namespace

TEST_F(UtilityViews, labels_take_the_size_of_their_wrapped_text_and_keep_their_origin)
{
    // 8.5 points a unit (17-point font): four words and their spaces take 161.5 points, five
    // would take 204, so ten words make lines of four, four and two.
    const std::string text = "abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd";
    ui::Label label(cg::Rect(12, 34, 50, 10));
    label.setText(text);
    cg::Size size = Utility::makeLabelAdaptiveSize(&label, 200);
    // "abcd abcd abcd abcd" is 19 units × 8.5 = 161.5 points, rounded up to 162. The height is
    // three 20-point lines, 60.
    EXPECT_EQ(size, (cg::Size{162, 60}));
    EXPECT_EQ(label.frame(), cg::Rect(12, 34, 162, 60));
    // numberOfLines 0 with word wrap lets the label show every wrapped line.
    EXPECT_EQ(label.numberOfLines(), 0);
    EXPECT_EQ(label.lineBreakMode(), cg::LineBreakMode::WordWrap);
    EXPECT_EQ(label.backgroundColor(), cg::Color::clearColor());

    // Within 1000 points the text is one line.
    EXPECT_EQ(Utility::makeLabelAdaptiveSize(&label), (cg::Size{417, 20}));
    EXPECT_EQ(label.frame(), cg::Rect(12, 34, 417, 20));
    // With 100, two words (9 units, 76.5 points, rounded up to 77) fit and a third would reach
    // 119. The height comes back as 100.
    EXPECT_EQ(Utility::makeLabelAdaptiveSizeEx(&label, 100), (cg::Size{77, 100}));
    // A null label yields an empty size.
    EXPECT_EQ(Utility::makeLabelAdaptiveSize(nullptr, 200), cg::Size());

    auto plain = Utility::simpleLabel("abcd", 5, 7);
    // "abcd" at 17 points is 4 × 8.5 = 34 points wide and one 20-point line tall.
    EXPECT_EQ(plain->frame(), cg::Rect(5, 7, 34, 20));
    EXPECT_EQ(plain->font(), cg::Font::systemFont(17)) << "the default label font";
    auto small = Utility::simpleLabel("abcd", 5, 7, cg::Font::systemFont(10));
    // At 10 points each unit is 5 points, so "abcd" is 20 wide.
    EXPECT_EQ(small->frame(), cg::Rect(5, 7, 20, 20));
    auto narrow = Utility::simpleLabel("abcd abcd", 1, 2, 40);
    // The 40 limit is below the 76.5 points of "abcd abcd", so the text wraps into two lines: 34
    // wide and 2 × 20 tall.
    EXPECT_EQ(narrow->frame(), cg::Rect(1, 2, 34, 40));
}

TEST_F(UtilityViews, text_measures)
{
    EXPECT_EQ(Utility::getStringWidth("abc"), 26) << "25.5 points, rounded up by the measure";
    // Two UTF-16 units at 5 points each give 10.
    EXPECT_EQ(Utility::getStringWidth("测试", cg::Font::systemFont(10)), 10);
    // No string and an empty string both measure 0.
    EXPECT_EQ(Utility::getStringWidth(std::nullopt), 0);
    EXPECT_EQ(Utility::getStringWidth(""), 0);

    // The sample line is 20 points tall at 12 points: 0.6 points of font a point of line.
    EXPECT_FLOAT_EQ(Utility::fontWithPixel(20), 12);
    // 30 points of line × 0.6 gives an 18-point font.
    EXPECT_FLOAT_EQ(Utility::fontWithPixel(30), 18);
}

TEST_F(UtilityViews, text_view_height_counts_every_line_and_an_empty_last_one)
{
    // 200 points wide less two 5-point paddings; 12-point font: 6 points a unit; 8-point text
    // insets above and below, 2 and 3 points of content inset.
    ui::TextView view(cg::Rect(0, 0, 200, 50));
    view.setContentInset(cg::EdgeInsets{2, 0, 3, 0});
    // Each expected height is 16 (the two 8-point text insets) plus 5 (content insets of 2 and 3)
    // plus 20 per line. A trailing newline counts as one more empty line, so "abc\n" has two
    // lines.
    struct Case {
        const char* text;
        double height;
    } cases[] = {
        {"abc", 16 + 5 + 20},
        {"abc\n", 16 + 5 + 40},
        {"abc\n\n", 16 + 5 + 60},
        {"abc\ndef", 16 + 5 + 40},
        // The first word takes 180 of the 190 points; the second goes to a line of its own.
        {"abcdefghijklmnopqrstuvwxyzabcd abcde", 16 + 5 + 40},
    };
    for (const Case& c : cases) {
        view.setText(c.text);
        EXPECT_EQ(Utility::measureHeightOfUITextView(&view), c.height) << c.text;
    }
    // A null view measures 0.
    EXPECT_EQ(Utility::measureHeightOfUITextView(nullptr), 0);

    // Older systems answer the content size.
    ui::Device::currentDevice()->setSystemVersion("6.1");
    view.setText("abc\n");
    EXPECT_EQ(Utility::measureHeightOfUITextView(&view), view.contentSize().height);
}

TEST_F(UtilityViews, text_fields_cells_and_pickers)
{
    auto field = Utility::textFieldByFrame(cg::Rect(10, 20, 200, 30), ui::KeyboardType::NumberPad);
    EXPECT_EQ(field->frame(), cg::Rect(10, 20, 200, 30));
    EXPECT_EQ(field->keyboardType(), ui::KeyboardType::NumberPad);
    EXPECT_EQ(field->autocapitalizationType(), ui::TextAutocapitalizationType::None);
    EXPECT_EQ(field->autocorrectionType(), ui::TextAutocorrectionType::No);
    EXPECT_EQ(field->contentVerticalAlignment(), ui::ControlContentVerticalAlignment::Center);

    // Only direct image views go; an image view inside another subview stays.
    ui::View cell;
    auto label = std::make_shared<ui::Label>();
    auto nested = std::make_shared<ui::ImageView>();
    label->addSubview(nested);
    cell.addSubview(std::make_shared<ui::ImageView>());
    cell.addSubview(label);
    cell.addSubview(std::make_shared<ui::ImageView>());
    Utility::clearCellImg(&cell);
    ASSERT_EQ(cell.subviews().size(), 1u);
    EXPECT_EQ(cell.subviews()[0], label);
    // The nested image view still has the label as its superview, so clearCellImg does not descend
    // into subviews.
    EXPECT_EQ(nested->superview().get(), label.get());
    // A null cell is accepted.
    Utility::clearCellImg(nullptr);

    const auto& device = ui::Device::currentDevice();
    // Version 6.1 gives a clear background, while 7.0 and 10.3 give white, so 10.3 is compared by
    // its numbers and counted above 7.
    for (auto [version, color] : {std::pair{"6.1", cg::Color::clearColor()},
                                  {"7.0", cg::Color::whiteColor()},
                                  {"10.3", cg::Color::whiteColor()}}) {
        device->setSystemVersion(version);
        EXPECT_EQ(Utility::pickerBackgroundColor(), color) << version;
    }
}

TEST_F(UtilityViews, slope_and_url_checks)
{
    EXPECT_EQ(Utility::getSlopeBetween({3, 1}, {3, 9}), 0) << "equal x: 0, not infinite";
    // (4 − 0) / (2 − 0) = 2.
    EXPECT_EQ(Utility::getSlopeBetween({0, 0}, {2, 4}), 2);
    // (0 − 1) / (3 − 1) = −0.5.
    EXPECT_EQ(Utility::getSlopeBetween({1, 1}, {3, 0}), -0.5);

    // The whole text must match: leading text, a query or another scheme makes the check fail.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"http://www.example.com", true},
        {"https://news.example.com/list/item_7", true},
        // After a point or slash comes one run of word characters, digits or dashes only.
        {"http://example.com/a-b", false},
        {"http://10.0.0.1/index", true},
        {"ftp://example.com", false},
        {"http://example", false}, // no point or slash after the host
        {"see http://example.com", false},
        {"http://example.com?id=1", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utility::validateUrl(c.text), c.valid) << c.text;
}

TEST_F(UtilityViews, the_url_check_refuses_what_the_nested_rule_refuses_without_backtracking)
{
    // The rule as first written, matched against the whole text: slow to refuse, so only
    // short texts are compared.
    const std::string nestedRule = "\\A(?:(http|https)://((\\w)*|([0-9]*)|([-|_])*)+"
                                   "([\\.|/]((\\w)*|([0-9]*)|([-|_])*))+)\\z";
    const std::string alphabet = "a1_-|./?";
    std::vector<std::string> tails{""};
    int compared = 0;
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& tail : tails) {
            for (char c : alphabet)
                longer.push_back(tail + c);
        }
        tails = std::move(longer);
        for (const std::string& tail : tails) {
            std::string text = "http://" + tail;
            ASSERT_EQ(Utility::validateUrl(text),
                      regexlibadditions::isMatchedByRegex(text, nestedRule))
                << text;
            ++compared;
        }
    }
    // 8 + 8² + 8³ + 8⁴ + 8⁵ = 37448 texts compared in all.
    EXPECT_EQ(compared, 8 + 64 + 512 + 4096 + 32768);

    // Refused at once, where the nested rule backtracks for hours.
    EXPECT_FALSE(
        Utility::validateUrl("http://" + std::string(40, 'a') + "-" + std::string(40, '1') + "_!"));
    // Accepted, because a bar inside [-|_] and [\.|/] is a literal character, so runs of bars may
    // follow the point.
    EXPECT_TRUE(
        Utility::validateUrl("http://" + std::string(40, 'a') + "." + std::string(40, '|') + "_"));
}

TEST_F(UtilityViews, two_images_make_the_tab_bar_background)
{
    auto top = filledImage(320, 49, cg::Color::redColor());
    auto bottom = filledImage(320, 10, cg::Color::blueColor());
    // Here the result is 320 × 53. The second image starts at y = 49, under the first, so only 4
    // of its 10 rows fit.
    auto combined = Utility::addTwoImageToOne(top, bottom);
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->size(), (cg::Size{320, 53}));
    const cg::Bitmap& pixels = *combined->bitmap();
    EXPECT_EQ(pixels.width(), 320);
    EXPECT_EQ(pixels.height(), 53) << "the rest of the second image is cut off";
    EXPECT_EQ(pixels.pixel(5, 48), kRed);
    EXPECT_EQ(pixels.pixel(5, 49), kBlue) << "the second starts under the 49-point first";
    EXPECT_EQ(pixels.pixel(319, 52), kBlue);

    // A narrower first image leaves the rest clear.
    combined = Utility::addTwoImageToOne(filledImage(100, 20, cg::Color::redColor()), bottom);
    EXPECT_EQ(combined->bitmap()->pixel(99, 19), kRed);
    EXPECT_EQ(combined->bitmap()->pixel(150, 10), kNone);
    EXPECT_EQ(combined->bitmap()->pixel(150, 20), kBlue);
    EXPECT_EQ(combined->bitmap()->pixel(150, 30), kNone);
}

TEST_F(UtilityViews, scaled_images_fill_the_new_size_at_scale_one)
{
    // Left half red, right half blue, at scale 2.
    auto context = cg::Context::imageContext(cg::Size{4, 2}, false, 2);
    context->setFillColor(cg::Color::redColor());
    context->fillRect(cg::Rect(0, 0, 2, 2));
    context->setFillColor(cg::Color::blueColor());
    context->fillRect(cg::Rect(2, 0, 2, 2));
    auto image = cg::Image::withBitmap(context->makeBitmap(), 2);

    // Each half keeps its side in the 20 × 10 result, so x = 2 lies in the red half and x = 17 in
    // the blue one.
    auto scaled = Utility::imageWithImage(image, cg::Size{20, 10});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->scale(), 1);
    EXPECT_EQ(scaled->bitmap()->width(), 20);
    EXPECT_EQ(scaled->bitmap()->height(), 10);
    EXPECT_EQ(scaled->bitmap()->pixel(2, 5), kRed);
    EXPECT_EQ(scaled->bitmap()->pixel(17, 5), kBlue);
    // A null image yields no image.
    EXPECT_FALSE(Utility::imageWithImage(nullptr, cg::Size{20, 10}));
}

TEST_F(UtilityViews, rotated_images_stand_upright_in_each_orientation)
{
    using O = cg::Image::Orientation;
    // Where the stored red (0, 0) and green (1, 0) pixels of a 3 × 2 bitmap are seen.
    struct Case {
        O orientation;
        cg::Size size;
        std::pair<int, int> red;
        std::pair<int, int> green;
    } cases[] = {
        {O::Up, {3, 2}, {0, 0}, {1, 0}},           {O::Down, {3, 2}, {2, 1}, {1, 1}},
        {O::Left, {2, 3}, {0, 2}, {0, 1}},         {O::Right, {2, 3}, {1, 0}, {1, 1}},
        {O::UpMirrored, {3, 2}, {2, 0}, {1, 0}},   {O::DownMirrored, {3, 2}, {0, 1}, {1, 1}},
        {O::LeftMirrored, {2, 3}, {0, 0}, {0, 1}}, {O::RightMirrored, {2, 3}, {1, 2}, {1, 1}},
    };
    cg::BitmapRef stored = markedBitmap();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        // The same stored pixels are wrapped with each orientation, and rotateImage redraws them
        // upright.
        auto image = cg::Image::withBitmap(stored, 1, c.orientation);
        auto upright = Utility::rotateImage(image);
        ASSERT_TRUE(upright);
        // In every case the result is Up, and width and height are swapped for the Left and Right
        // orientations and their mirrored forms.
        EXPECT_EQ(upright->orientation(), O::Up);
        EXPECT_EQ(upright->size(), c.size);
        const cg::Bitmap& pixels = *upright->bitmap();
        int whites = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                std::pair<int, int> at{x, y};
                cg::Pixel expected = at == c.red ? kRed : at == c.green ? kGreen : kWhite;
                EXPECT_EQ(pixels.pixel(x, y), expected) << x << "," << y;
                whites += expected == kWhite;
            }
        }
        // The six pixels are red, green and four white ones.
        EXPECT_EQ(whites, 4);
    }

    // An orientation outside the named ones must make rotateImage throw the exception checked
    // below.
    auto invalid = cg::Image::withBitmap(stored, 1, static_cast<O>(8));
    try {
        Utility::rotateImage(invalid);
        ADD_FAILURE() << "an unknown orientation must raise";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(exception.reason(), "Invalid image orientation");
    }
    // A null image yields no image.
    EXPECT_FALSE(Utility::rotateImage(nullptr));
}

TEST_F(UtilityViews, content_moves_below_the_top_bar_once_and_only_from_version_seven)
{
    auto screen = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(screen);
    ASSERT_EQ(screen->topLayoutGuideLength(), 64);
    screen->view()->setBounds(cg::Rect(0, 0, 320, 480));

    adjustBoundsForTopLayoutGuide(*screen);
    // The bounds origin moves to −64, so content drawn at y = 0 appears below the bar. The size is
    // unchanged.
    EXPECT_EQ(screen->view()->bounds(), cg::Rect(0, -64, 320, 480));
    // A second call with the same guide length leaves the bounds as they are.
    adjustBoundsForTopLayoutGuide(*screen);
    EXPECT_EQ(screen->view()->bounds(), cg::Rect(0, -64, 320, 480)) << "shifted once";

    // A guide of another length shifts from where the bounds are.
    navigation->setNavigationBarHidden(true);
    adjustBoundsForTopLayoutGuide(*screen);
    // With the bar hidden, the shift adds a further 20 points to the −64 already applied, ending
    // at −84.
    EXPECT_EQ(screen->view()->bounds(), cg::Rect(0, -84, 320, 480));

    ui::Device::currentDevice()->setSystemVersion("6.1");
    screen->view()->setBounds(cg::Rect(0, 0, 320, 480));
    adjustBoundsForTopLayoutGuide(*screen);
    // On 6.1 the bounds keep their zero origin.
    EXPECT_EQ(screen->view()->bounds(), cg::Rect(0, 0, 320, 480));
}
