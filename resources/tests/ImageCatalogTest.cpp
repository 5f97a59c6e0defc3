/*
 * Tests the catalog reader and the art checker on small listings built from literal rows. parse
 * turns text into rows, files expands each row into every file it stands for, and lookupName picks
 * the name the app asks for. parse and read refuse bad input with the file name, and for a bad row
 * its line. Each row has nine tab-separated columns, in order: name, size, tall form, skins,
 * look-up, localization, art, words and user.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/tools/ImageArt.h"
#include "resources/tools/ImageCatalog.h"

using resources::ImageCatalog;
using resources::ImageFile;
using resources::Language;
using resources::PointSize;
using resources::Skin;

namespace {

// Each language's words are separated by "|", so this row carries words for three languages.
const std::string kTabHome =
    "tab_home\t46x30\t-\tboth\tskin\tlang\ttab:home\t首页|Home|首頁\tTabbar";
// An adaptive row with the tall form "_5:320x548", so both skins come at the normal and the tall
// size.
const std::string kShade = "bg_shade\t320x460\t_5:320x548\tboth\tadaptive\t-\tshade:glow\t-\tHome";
// A tall look-up with no skins column; the escaped "\n" in the words column stands for a line
// break.
const std::string kHint =
    "update_start\t320x460\t-zol5:320x548\t-\ttall\tlang\tveil:down\ta\\nb|c|d\tLeadUpdateView";
// This row is makeup only, so only its "cos_" file exists.
const std::string kArc = "red_small\t18x18\t-\tmakeup\tskin\t-\tarc:blood\t-\tLegendView";
// "cos:295x88" gives the makeup skin's file its own size.
const std::string kButton =
    "home_update_start\t240x50 cos:295x88\t-\tboth\tskin\t-\tbutton:start\t-\tHome";

ImageCatalog parse(const std::string& text)
{
    std::string error;
    // A parse failure is recorded here, and the test goes on with an empty catalog.
    auto catalog = ImageCatalog::parse(text, "images.tsv", &error);
    EXPECT_TRUE(catalog) << error;
    return catalog ? *catalog : ImageCatalog();
}

} // namespace

TEST(ImageCatalog, a_row_stands_for_every_skin_language_and_screen_size_it_is_looked_up_in)
{
    // The comment line and the blank line are skipped, and the five rows expand in order.
    ImageCatalog catalog = parse("# comment\n" + kTabHome + "\n\n" + kShade + "\n" + kHint + "\n" +
                                 kArc + "\n" + kButton + "\n");
    struct Expected {
        std::string name;
        PointSize size;
    };
    // Order within a row follows the expansion. tab_home goes language by language with each skin
    // inside, while bg_shade goes skin by skin with each screen size inside. update_start has no
    // skins, and red_small yields only its makeup file.
    std::vector<Expected> expected = {
        {"tab_home", {46, 30}},
        {"cos_tab_home", {46, 30}},
        {"tab_home_en", {46, 30}},
        {"cos_tab_home_en", {46, 30}},
        {"tab_home_zh-Hant", {46, 30}},
        {"cos_tab_home_zh-Hant", {46, 30}},
        {"bg_shade", {320, 460}},
        {"bg_shade_5", {320, 548}},
        {"cos_bg_shade", {320, 460}},
        {"cos_bg_shade_5", {320, 548}},
        {"update_start", {320, 460}},
        {"update_start-zol5", {320, 548}},
        {"update_start_en", {320, 460}},
        {"update_start_en-zol5", {320, 548}},
        {"update_start_zh-Hant", {320, 460}},
        {"update_start_zh-Hant-zol5", {320, 548}},
        {"cos_red_small", {18, 18}},
        {"home_update_start", {240, 50}},
        {"cos_home_update_start", {295, 88}},
    };
    std::vector<ImageFile> files = catalog.files();
    ASSERT_EQ(files.size(), expected.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, expected[i].name);
        EXPECT_EQ(files[i].size, expected[i].size) << files[i].name;
    }
    // The words column's escaped line break arrives as a real newline.
    EXPECT_EQ(catalog.find("update_start")->words[0], "a\nb") << "\\n breaks a line";
    // files[3] is "cos_tab_home_en", the makeup skin's English file.
    EXPECT_EQ(files[3].skin, Skin::Makeup);
    EXPECT_EQ(files[3].language, Language::English);
    // The scale-2 path adds "@2x" and the ".png" that the name itself lacks.
    EXPECT_EQ(files[3].path(2), "cos_tab_home_en@2x.png");
}

TEST(ImageCatalog, file_paths_keep_sub_paths_and_the_jpeg_extension)
{
    // Named look-ups with skins "-" give one file each, and a name may carry a sub-path or its own
    // extension.
    ImageCatalog catalog =
        parse("voice1.jpg\t135x105\t-\t-\tnamed\t-\tmic:0\t-\tChat\n"
              "MonthKit.bundle/Images/calendar/Month Calendar Left Arrow\t48x38\t-\t-\tmc\tkey\t"
              "arrow:left:grey\t-\tMCCalendarMonthView\n"
              "StatusHUD.bundle/success.png\t28x28\t-\t-\tnamed\t-\tsymbol:check:white\t-\tHUD\n");
    std::vector<ImageFile> files = catalog.files();
    ASSERT_EQ(files.size(), 3u);
    // A ".jpg" name keeps its extension and puts "@2x" before it, and sub-paths are kept whole.
    EXPECT_TRUE(files[0].isJPEG());
    EXPECT_EQ(files[0].path(1), "voice1.jpg");
    EXPECT_EQ(files[0].path(2), "voice1@2x.jpg");
    EXPECT_EQ(files[1].path(2), "MonthKit.bundle/Images/calendar/Month Calendar Left Arrow@2x.png");
    EXPECT_EQ(files[2].path(1), "StatusHUD.bundle/success.png");
    EXPECT_EQ(files[2].path(2), "StatusHUD.bundle/success@2x.png");
}

TEST(ImageCatalog, lookups_ask_for_the_names_the_app_asks_for)
{
    ImageCatalog catalog =
        parse(kTabHome + "\n" + kShade + "\n" + kHint + "\n" + kArc + "\n" + kButton + "\n");
    struct Case {
        std::string entry;
        Skin skin;
        Language language;
        bool bigScreen;
        std::optional<std::string> name;
    };
    // A skin row with no tall form ignores the big screen, and an adaptive row takes its "_5" form
    // on one. A tall row with no skins ignores the makeup skin, and a makeup-only row has no
    // classic name.
    const Case cases[] = {
        {"tab_home", Skin::Classic, Language::SimplifiedChinese, false, "tab_home"},
        {"tab_home", Skin::Makeup, Language::TraditionalChinese, true, "cos_tab_home_zh-Hant"},
        {"bg_shade", Skin::Classic, Language::English, false, "bg_shade"},
        {"bg_shade", Skin::Makeup, Language::English, true, "cos_bg_shade_5"},
        {"update_start", Skin::Makeup, Language::English, false, "update_start_en"},
        {"update_start", Skin::Classic, Language::English, true, "update_start_en-zol5"},
        {"red_small", Skin::Classic, Language::SimplifiedChinese, false, std::nullopt},
        {"red_small", Skin::Makeup, Language::SimplifiedChinese, false, "cos_red_small"},
    };
    for (const Case& c : cases) {
        // lookupName gives nullopt where the skin has no such picture.
        EXPECT_EQ(resources::lookupName(*catalog.find(c.entry), c.skin, c.language, c.bigScreen),
                  c.name)
            << c.entry;
    }
}

TEST(ImageCatalog, malformed_rows_are_refused_naming_their_line)
{
    struct Case {
        std::string row;
        std::string reason;
        int line = 2;
    };
    const Case cases[] = {
        {"bg\t40x40\t-\tboth\tskin\t-\ttexture:paper\t-", "9 tab-separated columns"},
        {"bg\t40\t-\tboth\tskin\t-\ttexture:paper\t-\tScreen", "bad size"},
        {"bg\t0x40\t-\tboth\tskin\t-\ttexture:paper\t-\tScreen", "bad size"},
        {"bg\t40x40 cos:2x2\t-\t-\tnamed\t-\ttexture:paper\t-\tScreen", "cos: size"},
        {"bg\t40x40\t-\t-\tskin\t-\ttexture:paper\t-\tScreen", "skins both, makeup or classic"},
        {"bg\t40x40\t-\tboth\tnamed\t-\ttexture:paper\t-\tScreen", "only skin look-ups"},
        {"bg\t40x40\t-\tboth\tthemed\t-\ttexture:paper\t-\tScreen", "unknown lookup"},
        {"bg\t40x40\t-zol5:40x50\tboth\tskin\t-\ttexture:paper\t-\tScreen", "bad tall form"},
        {"bg\t40x40\t-\t-\ttall\t-\ttexture:paper\t-\tScreen", "needs a tall form"},
        {"bg\t40x40\t-\t-\tnamed\tyes\ttexture:paper\t-\tScreen", "unknown localize"},
        {"bg\t40x40\t-\t-\tnamed\tlang\ttexture:paper\ta|b\tScreen", "bad words"},
        {"bg\t40x40\t-\t-\tnamed\t-\t\t-\tScreen", "no art"},
        {"bg\t40x40\t-\t-\tnamed\t-\ttexture:paper\t-\t", "no user"},
        {kShade + "\nbg_shade_5\t320x548\t-\t-\tnamed\t-\tshade:glow\t-\tHome",
         "also made by an earlier row", 3},
    };
    for (const Case& c : cases) {
        std::string error;
        std::string text = "# head\n" + c.row + "\n";
        // Every row, placed after a "# head" line, must be refused.
        EXPECT_FALSE(ImageCatalog::parse(text, "images.tsv", &error)) << c.row;
        // The message must contain "images.tsv:<line>: " for the failing line as well as the
        // stated reason.
        EXPECT_NE(error.find("images.tsv:" + std::to_string(c.line) + ": "), std::string::npos)
            << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    // A file that cannot be read is refused with its path in the message.
    EXPECT_FALSE(ImageCatalog::read("/no/such/images.tsv", &error));
    EXPECT_NE(error.find("/no/such/images.tsv"), std::string::npos);
}

TEST(ImageArt, art_that_names_no_drawing_is_reported)
{
    // An empty expected problem means the art must pass; otherwise the message must contain the
    // given text. "disc" takes a colour and an optional symbol, a hex colour needs exactly six
    // digits, and "box" takes no arguments.
    const std::pair<std::string, std::string> cases[] = {
        {"disc:green:cross", ""},
        {"disc:#e0504a", ""},
        {"button:tabselect", ""},
        {"sparkle", "unknown art"},
        {"disc:greenish", "bad argument"},
        {"disc:#12345", "bad argument"},
        {"disc:green:sparkle", "bad argument"},
        {"symbol:check", "needs argument 2"},
        {"box:white", "too many arguments"},
    };
    for (const auto& [art, problem] : cases) {
        // ImageArt::problem returns an empty string for art it accepts.
        std::string found = resources::ImageArt::problem(art);
        if (problem.empty())
            EXPECT_EQ(found, "") << art;
        else
            EXPECT_NE(found.find(problem), std::string::npos) << art << ": " << found;
    }
}
