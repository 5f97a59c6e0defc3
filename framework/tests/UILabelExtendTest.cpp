/*
 * Checks how UILabelExtend styles ranges of its text through the styled copy that extendArr
 * returns: range bounds, which keyword occurrence is chosen, searching in UTF-16 units, and
 * drawing. Each case builds a fresh label after SetUp resets the toolkit, so no styling carries
 * over between cases. styledRanges turns the copy's spans into index and length pairs that compare
 * with cg::TextRange, and reddish and darkish sort rendered pixels by fixed channel thresholds. A
 * label built without text has no styled copy, and every styling call on it is expected to leave
 * extendArr empty.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "framework/UILabelExtend.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Rendering.h"

using uitest::pixelAt;

namespace {

// The UTF-16 ranges the label styled, from its styled copy's spans (ASCII texts: bytes are
// units).
std::vector<cg::TextRange> styledRanges(const UILabelExtend& label)
{
    std::vector<cg::TextRange> ranges;
    // A span's end is exclusive, so its length is end minus begin: a span from 2 to 5 gives {2,
    // 3}.
    for (const cg::AttributedString::Span& span : label.extendArr()->spans())
        ranges.push_back(cg::TextRange{int64_t(span.begin), int64_t(span.end - span.begin)});
    return ranges;
}

bool reddish(cg::Pixel pixel)
{
    // Strongly red with little green or blue; alpha is not checked, so a faint red edge still
    // counts.
    return pixel.red > 150 && pixel.green < 100 && pixel.blue < 100;
}

bool darkish(cg::Pixel pixel)
{
    // Dark in every channel and mostly opaque, which leaves out both the white background and
    // transparent pixels.
    return pixel.red < 100 && pixel.green < 100 && pixel.blue < 100 && pixel.alpha > 150;
}

class UILabelExtendTest : public ::testing::Test {
protected:
    // Resets the toolkit and its bundle images before each test, so state from an earlier test
    // does not leak in.
    void SetUp() override { fwtest::resetToolkitWithBundleImages(); }
};

} // namespace

TEST_F(UILabelExtendTest, a_range_is_styled_only_when_it_lies_within_the_text)
{
    struct Case {
        int64_t index;
        int64_t length;
        bool styled;
    };
    // Text "abcdef" has 6 units: {5, 1} ends at 6 and passes, {6, 0} starts at 6 and is refused,
    // and {4, 3} ends at 7 and is refused. INT64_MAX as a length must be refused even though index
    // + length does not fit in int64.
    const Case cases[] = {
        {0, 6, true},   // the whole text
        {5, 1, true},   // ends exactly at the end
        {6, 0, false},  // starts at the length
        {4, 3, false},  // ends past the end
        {-1, 2, false}, // starts before the text
        {2, -1, false}, // a negative length reaches back before the index
        {1, INT64_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "+" << c.length);
        // A fresh label per case, so each case starts with an empty styled copy.
        UILabelExtend label(ui::Rect(0, 0, 200, 40), "abcdef");
        label.setTextColor(ui::Color::redColor(), c.index, c.length);
        label.setFont(ui::Font::boldSystemFont(20), c.index, c.length);
        label.setStyle(cg::kUnderlineStyleSingle, c.index, c.length);
        // An accepted range makes each of the three calls add one span, colour then font then
        // underline, which is why span 2 carries the underline.
        std::vector<cg::TextRange> ranges = styledRanges(label);
        if (c.styled) {
            ASSERT_EQ(ranges.size(), 3u);
            EXPECT_EQ(ranges[0], (cg::TextRange{c.index, c.length}));
            EXPECT_EQ(label.extendArr()->spans()[2].underline, cg::kUnderlineStyleSingle);
        } else {
            // A refused range adds no span at all, not even an empty one.
            EXPECT_TRUE(ranges.empty());
        }
    }

    // The checks use the label's current text; the styled copy keeps the text it was made with.
    UILabelExtend changed(ui::Rect(0, 0, 200, 40), "abc");
    changed.setText("abcdefgh");
    // {4, 2} lies within the 8 current units but past the 3 units the copy holds, so it is
    // refused.
    changed.setTextColor(ui::Color::redColor(), 4, 2);
    EXPECT_TRUE(styledRanges(changed).empty()) << "outside the copy: refused there too";
    // {1, 2} lies within both the current text and the copy, so exactly one span is added.
    changed.setTextColor(ui::Color::redColor(), 1, 2);
    EXPECT_EQ(styledRanges(changed), (std::vector<cg::TextRange>{{1, 2}}));

    // Without a styled copy every styling does nothing.
    UILabelExtend plain(ui::Rect(0, 0, 200, 40));
    // The label was built without text, and setText alone does not create a styled copy.
    plain.setText("abcdef");
    plain.setTextColor(ui::Color::redColor(), 0, 3);
    plain.setTextWithFont(ui::Font::systemFont(12), ui::Color::redColor());
    plain.setKeyWordText("a", UILabelExtend::kAllOccurrences, ui::Font::systemFont(12),
                         ui::Color::redColor());
    plain.setLineSpace(4);
    // extendArr still converts to false after the colour, font-and-colour, keyword and
    // line-spacing calls.
    EXPECT_FALSE(plain.extendArr());
}

TEST_F(UILabelExtendTest, the_choice_picks_which_occurrence_of_the_keyword_is_styled)
{
    // Occurrences come back in text order as {index, length} in UTF-16 units.
    EXPECT_EQ(UILabelExtend::searchKeywordRangeInThisString("a-b-a", "a"),
              (std::vector<cg::TextRange>{{0, 1}, {4, 1}}));
    struct Case {
        int32_t choice;
        std::vector<cg::TextRange> styled;
    };
    // With two occurrences, 0 picks the first, 1 and INT32_MAX pick the last, 2 and -2 pick none,
    // and -1 picks both.
    const Case cases[] = {
        {INT32_MAX, {{4, 1}}},  {1, {{4, 1}}}, {0, {{0, 1}}}, {2, {}}, {-2, {}},
        {-1, {{0, 1}, {4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        UILabelExtend label(ui::Rect(0, 0, 200, 40), "a-b-a");
        label.setKeyWordText("a", c.choice, ui::Font::boldSystemFont(20), ui::Color::redColor());
        std::vector<cg::TextRange> colours;
        // Only spans that carry a colour are collected, so spans that set only the font stay out
        // of the comparison.
        for (const cg::AttributedString::Span& span : label.extendArr()->spans()) {
            if (span.color)
                colours.push_back(
                    cg::TextRange{int64_t(span.begin), int64_t(span.end - span.begin)});
        }
        EXPECT_EQ(colours, c.styled);
    }

    UILabelExtend absent(ui::Rect(0, 0, 200, 40), "a-b-a");
    absent.setKeyWordText("c", UILabelExtend::kAllOccurrences, ui::Font::systemFont(12),
                          ui::Color::redColor());
    // "c" never occurs: the styled copy exists but gains no span.
    EXPECT_TRUE(absent.extendArr()->spans().empty());
}

TEST_F(UILabelExtendTest, occurrences_are_searched_in_the_text_itself_in_utf16_units)
{
    // Cutting each occurrence out of a working copy would join "a" and "b" around the first one
    // into a second occurrence at 2.
    EXPECT_EQ(UILabelExtend::searchKeywordRangeInThisString("aabb", "ab"),
              (std::vector<cg::TextRange>{{1, 2}}));
    // After a match the search resumes past its end, so "aaaa" yields {0, 2} and {2, 2}, never the
    // overlapping {1, 2}.
    EXPECT_EQ(UILabelExtend::searchKeywordRangeInThisString("aaaa", "aa"),
              (std::vector<cg::TextRange>{{0, 2}, {2, 2}}));
    // The emoji is a surrogate pair, so the second "a" starts at unit 3 although it is the third
    // code point.
    EXPECT_EQ(UILabelExtend::searchKeywordRangeInThisString("a😀a", "a"),
              (std::vector<cg::TextRange>{{0, 1}, {3, 1}}))
        << "the emoji is two units";
    // Each of these characters is one UTF-16 unit, so 经 is found at 0 and 3.
    EXPECT_EQ(UILabelExtend::searchKeywordRangeInThisString("经期月经", "经"),
              (std::vector<cg::TextRange>{{0, 1}, {3, 1}}));
    // An empty text or an empty keyword gives no occurrence rather than a match at every position.
    EXPECT_TRUE(UILabelExtend::searchKeywordRangeInThisString("", "a").empty());
    EXPECT_TRUE(UILabelExtend::searchKeywordRangeInThisString("abc", "").empty());
    EXPECT_TRUE(UILabelExtend::searchKeywordRangeInThisString("abc", "d").empty());
}

TEST_F(UILabelExtendTest, it_draws_its_styled_copy_from_the_top_left)
{
    // At 240 by 120 there is room both right of the text and below its single line.
    auto label = std::make_shared<UILabelExtend>(ui::Rect(0, 0, 240, 120), "a-b-a");
    label->setBackgroundColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Right); // plays no part
    // The whole text is coloured black first, then only the last "a" is coloured red over it.
    label->setTextWithFont(ui::Font::systemFont(40), ui::Color::blackColor());
    label->setKeyWordText("a", UILabelExtend::kLastOccurrence, ui::Font::systemFont(40),
                          ui::Color::redColor());
    ui::ImageRef image = ui::renderToImage(*label);
    ASSERT_TRUE(image);
    int redLeft = 0, redRight = 0, dark = 0, below = 0;
    // Every point is sampled; red left of x = 40 would mean that the first "a", at the left edge,
    // was coloured.
    for (double y = 0; y < 120; y += 1) {
        for (double x = 0; x < 240; x += 1) {
            cg::Pixel pixel = pixelAt(image, x, y);
            if (reddish(pixel))
                ++(x < 40 ? redLeft : redRight);
            if (darkish(pixel))
                ++dark;
            // Any ink in the lower half would mean the text was centred vertically rather than
            // drawn from the top.
            if ((reddish(pixel) || darkish(pixel)) && y >= 60)
                ++below;
        }
    }
    EXPECT_EQ(redLeft, 0) << "the first a stays black";
    EXPECT_GT(redRight, 20) << "the last a is red";
    EXPECT_GT(dark, 20);
    EXPECT_EQ(below, 0) << "one line at the top, not centred";
    // The PNG write is expected to report no error.
    EXPECT_FALSE(ui::renderToPNG(*label, fwtest::screenPath("attributed_label.png")));

    // Without a styled copy the label draws nothing of its own.
    auto plain = std::make_shared<UILabelExtend>(ui::Rect(0, 0, 240, 120));
    plain->setBackgroundColor(ui::Color::whiteColor());
    plain->setText("a-b-a");
    ui::ImageRef blank = ui::renderToImage(*plain);
    int ink = 0;
    // Every other point is sampled, and any label text drawn would be darkish against the white
    // background.
    for (double y = 0; y < 120; y += 2)
        for (double x = 0; x < 240; x += 2)
            ink += darkish(pixelAt(blank, x, y));
    EXPECT_EQ(ink, 0);
}
