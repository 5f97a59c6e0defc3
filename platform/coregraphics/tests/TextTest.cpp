/*
 * Tests text measuring and drawing with the fonts the system provides. sizeWithFont and TextLayout
 * are checked for sizes and line counts. drawText and drawTextFrame are checked by counting dark
 * or red pixels on a white canvas. AttributedString ranges and attributes, lookup of fonts by name
 * and use from several threads are covered too. FixedTextMetrics replaces font metrics for as long
 * as it exists, so that layout can be checked against exact numbers.
 */
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "coregraphics/AttributedString.h"
#include "coregraphics/Context.h"
#include "coregraphics/FixedTextMetrics.h"
#include "coregraphics/Font.h"
#include "coregraphics/StringDrawing.h"
#include "coregraphics/TextLayout.h"
#include "support/Probe.h"

using cg::Color;
using cg::Context;
using cg::Font;
using cg::LineBreakMode;
using cg::Rect;
using cg::Size;

namespace {

std::unique_ptr<Context> whiteCanvas(double width, double height)
{
    // Scale 2 makes each point two pixels on each side; the canvas is left with black as its fill
    // colour.
    auto context = Context::imageContext(Size{width, height}, false, 2);
    context->setFillColor(Color::whiteColor());
    context->fillRect(Rect(0, 0, width, height));
    context->setFillColor(Color::blackColor());
    return context;
}

int darkPixelsIn(const Context& context, const Rect& points)
{
    // Point rectangles become pixel rectangles by the scale: at 2, Rect(20, 10, 80, 20) counts
    // pixels (40, 20, 160, 40).
    double s = context.scale();
    return cgtest::countPixels(
        *context.makeBitmap(),
        Rect(points.minX() * s, points.minY() * s, points.width() * s, points.height() * s),
        cgtest::isDark);
}

} // namespace

TEST(Text, chinese_text_measures_a_full_em_per_character_and_never_misses_a_glyph)
{
    Font legend = Font::boldSystemFont(14);
    Size period = cg::sizeWithFont("经期", legend);
    Size ovulation = cg::sizeWithFont("排卵期", legend);
    EXPECT_GT(period.width, 0);
    EXPECT_GT(ovulation.width, period.width);
    // Chinese glyphs are square: a box drawn for a missing glyph would not be an em wide.
    EXPECT_NEAR(period.width, 28, 1.5);
    // Three characters at 14 points give 3 x 14 = 42, just as two give 28.
    EXPECT_NEAR(ovulation.width, 42, 1.5);
    EXPECT_GE(period.height, 14);
    // A single line is as tall as the font's line height rounded up.
    EXPECT_NEAR(period.height, std::ceil(legend.lineHeight()), 1);

    for (const char* text :
         {"经期", "排卵期", "普通期", "今天", "月经周期第3天", "未登录/未创建账号", "基础体温°C",
          "周期：2015年03月01日~\r\n2015年03月28日", "•", "促黄体生成激素(LH)"}) {
        // Each text, including the line break, degree sign and bullet, must find a glyph for every
        // character.
        cg::TextLayout layout(text, Font::systemFont(12));
        EXPECT_EQ(layout.missingGlyphCount(), 0) << text;
        EXPECT_GT(layout.size().width, 0) << text;
    }
}

TEST(Text, chinese_text_draws_dark_pixels_inside_its_rectangle_only)
{
    auto context = whiteCanvas(120, 40);
    Rect rect(20, 10, 80, 20);
    cg::drawText(*context, "排卵期", rect, Font::boldSystemFont(14), LineBreakMode::WordWrap,
                 cg::TextAlignment::Center);
    // At least 100 dark pixels lie in the rectangle, and none lie left of it or below it.
    EXPECT_GT(darkPixelsIn(*context, rect), 100);
    EXPECT_EQ(darkPixelsIn(*context, Rect(0, 0, 20, 40)), 0);
    EXPECT_EQ(darkPixelsIn(*context, Rect(0, 30, 120, 10)), 0);
    // Centred: about as much ink left of the middle as right of it.
    int left = darkPixelsIn(*context, Rect(20, 10, 40, 20));
    int right = darkPixelsIn(*context, Rect(60, 10, 40, 20));
    EXPECT_NEAR(left, right, (left + right) / 4);
    // Centred, the text of about 42 points starts near x 39 in the 80-point rectangle, so its
    // first 15 points stay blank.
    EXPECT_EQ(darkPixelsIn(*context, Rect(20, 10, 15, 20)), 0);
}

TEST(Text, a_width_constraint_wraps_to_more_lines_and_a_height_limits_them)
{
    Font font = Font::systemFont(14);
    std::string text = "网络出错、联网失败，无法下载最新月经数据";
    Size oneLine = cg::sizeWithFont(text, font);
    // Twenty characters at 14 points come to about 280 points, so at most 7 fit on each 100-point
    // line and at least 3 lines result.
    Size wrapped = cg::sizeWithFont(text, font, Size{100, 2000}, LineBreakMode::WordWrap);
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GE(wrapped.height, 2 * oneLine.height - 1);
    cg::TextLayoutOptions options;
    options.width = 100;
    EXPECT_GE(cg::TextLayout(text, font, options).lineCount(), 3);

    // A height of 2.5 lines keeps 2 whole lines and cuts the rest.
    Size twoLines =
        cg::sizeWithFont(text, font, Size{100, oneLine.height * 2.5}, LineBreakMode::TruncateTail);
    EXPECT_NEAR(twoLines.height, 2 * font.lineHeight(), 1.5);
    // A plain width keeps a single line, truncated at its tail.
    Size tail = cg::sizeWithFont(text, font, 100.0, LineBreakMode::TruncateTail);
    EXPECT_LE(tail.width, 100);
    EXPECT_EQ(tail.height, oneLine.height);
    EXPECT_EQ(cg::sizeWithFont("", font), (Size{0, 0}));

    // Explicit line breaks make lines even without a width.
    EXPECT_EQ(cg::TextLayout("周期：\r\n2015年", font).lineCount(), 2);
    // A damaged byte does not cut the text short.
    EXPECT_GT(cg::sizeWithFont("ab\xff经期", font).width, cg::sizeWithFont("ab经期", font).width);
    // The bad byte counts as one unit, giving 3.
    EXPECT_EQ(cg::AttributedString("ab\xff").length(), 3);
}

TEST(Text, named_fonts_fall_back_to_the_system_font_in_their_style)
{
    // Unknown names fall back to the system font, and the -Bold name gives the bold system font.
    Font missing = Font::withName("Helvetica", 15);
    EXPECT_EQ(missing.familyName(), Font::systemFont(15).familyName());
    EXPECT_FALSE(missing.isBold());
    Font missingBold = Font::withName("Helvetica-Bold", 15);
    EXPECT_TRUE(missingBold.isBold());
    EXPECT_EQ(missingBold, Font::boldSystemFont(15));
    // An installed face is found by its name and keeps both bold and oblique.
    Font installed = Font::withName("DejaVuSans-BoldOblique", 10);
    EXPECT_EQ(installed.familyName(), "DejaVu Sans");
    EXPECT_TRUE(installed.isBold());
    EXPECT_TRUE(installed.isItalic());
    // A font's name leads back to the same font, as a text frame rebuilds fonts by name.
    for (const Font& font : {Font::systemFont(12), Font::boldSystemFont(16), installed})
        EXPECT_EQ(Font::withName(font.fontName(), font.pointSize()), font) << font.fontName();
    EXPECT_GT(Font::systemFont(17).ascender(), 0);
    EXPECT_LT(Font::systemFont(17).descender(), 0);
    // Line height scales in proportion with size: 34 points is twice 17.
    EXPECT_NEAR(Font::systemFont(34).lineHeight(), 2 * Font::systemFont(17).lineHeight(), 0.01);
}

TEST(Text, attributed_runs_colour_underline_and_space_their_lines)
{
    cg::AttributedString text("a-b-a");
    EXPECT_EQ(text.length(), 5);
    EXPECT_TRUE(text.setForegroundColor(cg::TextRange{4, 1}, Color::redColor()));
    EXPECT_TRUE(text.setFont(cg::TextRange{0, 5}, Font::boldSystemFont(20)));
    // Setters return false for a range outside the text: {5, 1} starts past the last of 5 units,
    // and -1 is negative.
    EXPECT_FALSE(text.setUnderlineStyle(cg::TextRange{5, 1}, cg::kUnderlineStyleSingle));
    EXPECT_FALSE(text.setForegroundColor(cg::TextRange{-1, 1}, Color::redColor()));
    EXPECT_TRUE(text.setUnderlineStyle(cg::TextRange{0, 1}, cg::kUnderlineStyleSingle));

    // Drawn as a text frame: a flipped label space, the frame's top at its maximum y.
    auto context = whiteCanvas(100, 40);
    // Translating by the height and flipping y puts the frame's top at y 40, as a label's text
    // frame is drawn; the state is restored afterwards.
    context->saveGState();
    context->translateCTM(0, 40);
    context->scaleCTM(1, -1);
    cg::drawTextFrame(*context, text, Rect(0, 0, 100, 40));
    context->restoreGState();
    cg::BitmapRef bitmap = context->makeBitmap();
    // The attributed string's measured box bounds where ink may appear.
    cg::Size box = cg::sizeOfAttributedString(text, Size{100, 40});
    double s = context->scale();
    auto isRed = [](cg::Pixel p) { return p.red > 200 && p.green < 90 && p.blue < 90; };
    // Counts use pixel rectangles, so the box is scaled by s.
    int red = cgtest::countPixels(*bitmap, Rect(0, 0, box.width * s, box.height * s), isRed);
    int redLeft =
        cgtest::countPixels(*bitmap, Rect(0, 0, box.width * s / 2, box.height * s), isRed);
    EXPECT_GT(red, 20);
    EXPECT_EQ(redLeft, 0); // only the last "a" is red
    EXPECT_GT(darkPixelsIn(*context, Rect(0, 0, box.width / 2, box.height)), 20);
    // Below the box, one point clear of it, nothing is drawn.
    EXPECT_EQ(darkPixelsIn(*context, Rect(0, box.height + 1, 100, 40 - box.height - 1)), 0);

    cg::AttributedString lines("第一行\n第二行");
    cg::Size tight = cg::sizeOfAttributedString(lines, Size{100, 1000});
    EXPECT_TRUE(lines.setLineSpacing(cg::TextRange{0, lines.length()}, 10));
    cg::Size spaced = cg::sizeOfAttributedString(lines, Size{100, 1000});
    // Spacing of 10 between the two lines adds about 10 points in all.
    EXPECT_NEAR(spaced.height - tight.height, 10, 1);
    // Ranges count UTF-16 units: a character beyond the basic plane takes two.
    EXPECT_EQ(cg::AttributedString("a😀b").length(), 4);
}

TEST(Text, measuring_from_several_threads_at_once_agrees)
{
    // Each thread measures the same text and draws into its own context, and every measurement
    // must match this first one.
    Size expected = cg::sizeWithFont("排卵期，易受孕", Font::boldSystemFont(17));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                if (cg::sizeWithFont("排卵期，易受孕", Font::boldSystemFont(17)) != expected)
                    ++mismatches[static_cast<size_t>(t)];
                auto context = Context::imageContext(Size{60, 20}, false, 1);
                cg::drawText(*context, "经期", cg::Point{0, 0}, Font::systemFont(12));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}

TEST(Text, fixed_metrics_measure_by_code_units_and_wrap_as_the_real_layout)
{
    Font font = Font::systemFont(10);
    double realLineHeight = font.lineHeight();
    {
        // 5 points a UTF-16 unit at size 10, lines 1 point tall.
        cg::testing::FixedTextMetrics fixed({0.5, 0.75, 0.25});
        // A font made before the scope reports the fixed metrics as well.
        EXPECT_EQ(font.lineHeight(), 1);
        EXPECT_EQ(font.ascender(), 0.75);
        struct Case {
            const char* text;
            double width;
            LineBreakMode mode;
            Size expected;
            const char* what;
        };
        const double kOneLine = INFINITY;
        const Case cases[] = {
            {"abcd", kOneLine, LineBreakMode::WordWrap, {20, 1}, "one unit each"},
            {"\xF0\x9F\x98\x80",
             kOneLine,
             LineBreakMode::WordWrap,
             {10, 1},
             "a character outside the basic plane is two units"},
            {"aa bb cc", 25, LineBreakMode::WordWrap, {25, 2}, "wraps at the space that fits"},
            {"aa bb cc", 24, LineBreakMode::WordWrap, {10, 3}, "a space at a wrap takes no room"},
            {"abcdefgh", 20, LineBreakMode::WordWrap, {20, 2}, "a long word breaks inside"},
            {"ab cdef", 20, LineBreakMode::CharWrap, {20, 2}, "characters wrap anywhere"},
            {"\xE7\xBB\x8F\xE6\x9C\x9F\xE7\xBB\x8F\xE6\x9C\x9F",
             15,
             LineBreakMode::WordWrap,
             {15, 2},
             "Chinese breaks between characters"},
            {"ab\ncd\n",
             kOneLine,
             LineBreakMode::WordWrap,
             {10, 3},
             "line breaks, and the empty last line"},
            {"", 100, LineBreakMode::WordWrap, {0, 0}, "no text, no lines"},
        };
        for (const Case& c : cases) {
            cg::TextLayoutOptions options;
            options.width = c.width;
            options.lineBreakMode = c.mode;
            EXPECT_EQ(cg::TextLayout(c.text, font, options).size(), c.expected) << c.what;
        }
        // A height of 1.5 lines keeps only the first "aa bb" line.
        EXPECT_EQ(cg::sizeWithFont("aa bb cc dd", font, Size{25, 1.5}, LineBreakMode::WordWrap),
                  (Size{25, 1}))
            << "a height limit leaves the lines out";
        // Under width 22 the line keeps four units, 20 points.
        EXPECT_EQ(cg::sizeWithFont("abcdefgh", font, 22, LineBreakMode::TruncateTail),
                  (Size{20, 1}))
            << "a truncated line keeps what fits its width";
        cg::AttributedString mixed("abcd");
        mixed.setFont({2, 2}, Font::systemFont(20));
        // Characters with no font set use 12 points, so 6 points a unit, and the two at 20 points
        // take 10 each: 12 + 20 = 32.
        EXPECT_EQ(cg::TextLayout(mixed).size(), (Size{2 * 6 + 2 * 10, 1}))
            << "each run by its own size, 12 points where none is set";
    }
    EXPECT_EQ(font.lineHeight(), realLineHeight) << "the scope puts the real metrics back";
}
