// The drawn bundle against its listing: every name the app looks up finds its picture, in its
// skins and languages, at both scales and with the listed size; skins have only their own
// pictures; pressed twins are darker; nothing else lies in the bundle. Also writes a contact
// sheet a skin (out/contact-sheet-<skin>.png) with every picture the skin looks up, named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "coregraphics/Bitmap.h"
#include "coregraphics/Color.h"
#include "coregraphics/Context.h"
#include "coregraphics/Font.h"
#include "coregraphics/Image.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "coregraphics/TextLayout.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/Sandbox.h"
#include "resources/tools/ImageArt.h"
#include "resources/tools/ImageCatalog.h"
#include "uikit/Image.h"

using resources::ImageCatalog;
using resources::ImageEntry;
using resources::ImageFile;
using resources::Language;
using resources::Lookup;
using resources::PointSize;
using resources::Skin;

namespace fs = std::filesystem;

namespace {

// Both skins, in the order every skin loop visits them and the contact sheets are written.
const Skin kSkins[] = {Skin::Classic, Skin::Makeup};

std::string sourceDirectory()
{
    // An environment variable names the source tree when it is set and non-empty. Otherwise the
    // tree is taken to be the parent of the main bundle's resource directory.
    const char* source = std::getenv("QUORVANE_SOURCE_DIR");
    if (source && *source)
        return source;
    return fs::path(ns::Bundle::mainBundle()->resourcePath()).parent_path().string();
}

const ImageCatalog& catalog()
{
    // The listing is parsed once per process. A failed read adds a non-fatal failure carrying the
    // reader's message and leaves an empty catalog, which stops every fixture test in SetUp.
    static const ImageCatalog listing = [] {
        std::string error;
        auto read = ImageCatalog::read(sourceDirectory() + "/resources/images.tsv", &error);
        if (!read)
            ADD_FAILURE() << error;
        return read.value_or(ImageCatalog());
    }();
    return listing;
}

std::vector<Language> languagesOf(const ImageEntry& entry)
{
    // Only per-language entries are looked up in every language. The rest are looked up once, in
    // simplified Chinese, whose names carry no language suffix.
    if (entry.localization == resources::Localization::PerLanguage)
        return {resources::kLanguages.begin(), resources::kLanguages.end()};
    return {Language::SimplifiedChinese};
}

PointSize expectedSize(const ImageEntry& entry, Skin skin, bool bigScreen)
{
    // A big screen always takes the tall size, in either skin. Otherwise the makeup skin uses its
    // own size when the row gives one: for "home_update_start 240x50 cos:295x88" the makeup
    // picture is 295 x 88 and the classic one 240 x 50.
    if (bigScreen)
        return entry.tallSize;
    return skin == Skin::Makeup && entry.makeupSize ? *entry.makeupSize : entry.size;
}

// The picture the entry's look-up finds for the name at the screen's scale.
cg::ImageRef lookUp(const ImageEntry& entry, const std::string& name)
{
    // Every other entry goes through the toolkit's named look-up, whose misses are checked at the
    // end of the first test.
    if (entry.lookup != Lookup::MonthKit)
        return ui::Image::named(name);
    // The calendar library reads exactly the file of the screen's scale, with no fallback.
    std::string suffix = cg::mainScreenScale() > 1 ? "@2x.png" : ".png";
    // At scale 2, "MonthKit.bundle/Images/calendar/Month Calendar Left Arrow" becomes that path
    // followed by "@2x.png". A missing file gives null, so the caller's assertion names the
    // picture.
    std::string path = ns::Bundle::mainBundle()->resourcePath() + "/" + name + suffix;
    if (!fs::is_regular_file(path))
        return nullptr;
    return cg::Image::withContentsOfFile(path);
}

// Alpha-weighted mean brightness of the picture's pixels, 0 to 255.
double brightness(const cg::Bitmap& bitmap)
{
    double sum = 0;
    double weight = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            cg::Pixel pixel = bitmap.pixel(x, y);
            // In an opaque bitmap every pixel weighs fully. Otherwise transparent pixels count for
            // nothing, so the empty margins of an icon do not pull the mean towards black.
            double alpha = bitmap.hasAlpha() ? pixel.alpha / 255.0 : 1;
            // Luma weights: an opaque pure red pixel contributes 76.5 and pure white contributes
            // 255.
            sum += alpha * (0.3 * pixel.red + 0.59 * pixel.green + 0.11 * pixel.blue);
            weight += alpha;
        }
    }
    // A bitmap with no weight at all, such as a fully transparent one, reports 0.
    return weight > 0 ? sum / weight : 0;
}

std::string fileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, which then fails the signature
    // comparisons instead of throwing.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class BundleImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty catalog, which is also what a failed read leaves, stops the test here so the
        // loops cannot pass with nothing to check.
        ASSERT_FALSE(catalog().entries().empty());
        m_directory = ns::Bundle::mainBundle()->resourcePath();
        ui::Image::setResourceDirectory(m_directory);
    }
    void TearDown() override
    {
        // Scale 2 and an empty resource directory are the state TearDown leaves for the tests that
        // follow.
        cg::setMainScreenScale(2);
        ui::Image::setResourceDirectory("");
    }
    void useScale(double scale)
    {
        cg::setMainScreenScale(scale);
        // The cache is cleared because an image cached at the previous scale would otherwise be
        // returned for the same name.
        ui::Image::clearCache();
    }

    std::string m_directory;
};

} // namespace

TEST_F(BundleImages, every_listed_name_is_found_by_its_lookup_in_its_skins_at_both_scales_and_sizes)
{
    // Each scale is checked in turn, so both the plain and the "@2x" file of every name must be
    // found.
    for (int scale : {1, 2}) {
        useScale(scale);
        for (const ImageEntry& entry : catalog().entries()) {
            for (Skin skin : kSkins) {
                for (Language language : languagesOf(entry)) {
                    for (bool bigScreen : {false, true}) {
                        // Rows without a tall suffix have no big-screen form to look up.
                        if (bigScreen && entry.tallSuffix.empty())
                            continue;
                        auto name = resources::lookupName(entry, skin, language, bigScreen);
                        if (!name)
                            continue; // a picture this skin does not have (next test)
                        cg::ImageRef image = lookUp(entry, *name);
                        // This is an assertion, so the first missing picture ends the test with
                        // its name and scale.
                        ASSERT_TRUE(image) << *name << " at scale " << scale;
                        // The image's scale must equal the screen's, so a name that resolves only
                        // to the other scale's file fails here.
                        EXPECT_EQ(image->scale(), scale) << *name;
                        PointSize size = expectedSize(entry, skin, bigScreen);
                        EXPECT_EQ(image->size(),
                                  (cg::Size{double(size.width), double(size.height)}))
                            << *name << " at scale " << scale;
                    }
                }
            }
        }
    }
    // The toolkit's list of missed names must be empty after all these look-ups.
    EXPECT_EQ(ui::Image::missedNames(), std::vector<std::string>());
}

TEST_F(BundleImages, each_skin_has_only_its_own_pictures)
{
    // One scale is enough here, because these checks concern which names exist and not their
    // scale.
    useScale(2);
    // The classic legend shows dots because it finds no pictures; the makeup clock's arcs
    // and face exist only behind the makeup prefix.
    for (const char* name : {"red_small", "yellow_small", "green_small", "red_big", "base"}) {
        // The bare names are looked up as Optional, and their "cos_"-prefixed forms must resolve.
        EXPECT_FALSE(ui::Image::named(name, ui::Image::Lookup::Optional)) << name;
        EXPECT_TRUE(ui::Image::named(std::string("cos_") + name)) << name;
    }
    for (const ImageEntry& entry : catalog().entries()) {
        // A skinned row without a classic form must not be found under its bare name.
        if (entry.isSkinned() && !entry.classic) {
            EXPECT_FALSE(ui::Image::named(entry.name, ui::Image::Lookup::Optional)) << entry.name;
        }
    }
    // A big screen in the makeup skin: the adaptive shade and the tall forms.
    cg::ImageRef shade = ui::Image::named("cos_bg_shade_5");
    ASSERT_TRUE(shade);
    // This is the size the shade row's "_5:320x548" tall form gives.
    EXPECT_EQ(shade->size(), (cg::Size{320, 548}));
    EXPECT_TRUE(ui::Image::named("update_start_en-zol5"));
    // The launch picture has only the "-568h" tall form, which the tall look-up falls back to.
    EXPECT_FALSE(ui::Image::named("Default-zol5", ui::Image::Lookup::Optional));
    cg::ImageRef launch = ui::Image::named("Default-568h");
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->size(), (cg::Size{320, 568}));
    // The calendar library asks for exactly one scale's file.
    for (const char* suffix : {".png", "@2x.png"}) {
        // Both scales' files must exist, since the calendar look-up reads one of them and never
        // falls back to the other.
        EXPECT_TRUE(fs::is_regular_file(
            m_directory + "/MonthKit.bundle/Images/calendar/Month Calendar Left Arrow" + suffix));
    }
}

TEST_F(BundleImages, pressed_and_chosen_twins_are_darker_than_their_resting_pictures)
{
    useScale(1);
    // Each pressed ending is paired with the resting ending that replaces it. "_of" also pairs
    // with "_off", and the ".png" pair keeps the extension inside the name.
    const std::pair<std::string, std::string> endings[] = {
        {"_on", "_off"}, {"_of", "_off"}, {"_pressed.png", "_normal.png"}};
    int pairs = 0;
    for (const ImageFile& file : catalog().files()) {
        // Files are chosen by the same test render uses to decide whether to lay its darkening
        // film.
        if (!resources::ImageArt::isPressedState(file))
            continue;
        for (const auto& [pressed, resting] : endings) {
            if (!file.name.ends_with(pressed))
                continue;
            // "tab_home_on" pairs with "tab_home_off", and "save_pressed.png" pairs with
            // "save_normal.png".
            std::string twin = file.name.substr(0, file.name.size() - pressed.size()) + resting;
            cg::ImageRef on = ui::Image::named(file.name);
            cg::ImageRef off = ui::Image::named(twin);
            ASSERT_TRUE(on && off) << file.name << " / " << twin;
            // render lays a 26% black film over pressed files, so a resting mean brightness B
            // falls to about 0.74 B. That is more than 10 lower whenever B is above about 38.5.
            EXPECT_LT(brightness(*on->bitmap()), brightness(*off->bitmap()) - 10)
                << file.name << " against " << twin;
            ++pairs;
        }
    }
    // A floor on the number of pairs, so that renamed files cannot make the loop compare nothing
    // and still pass.
    EXPECT_GT(pairs, 40);
}

TEST_F(BundleImages, files_are_png_or_jpeg_by_their_names_and_nothing_unlisted_lies_in_the_bundle)
{
    std::set<std::string> listed;
    for (const ImageFile& file : catalog().files()) {
        for (int scale : {1, 2}) {
            // Both scales' paths of every listed file are recorded, relative to the bundle's
            // resource directory.
            std::string path = file.path(scale);
            listed.insert(path);
            // The first four bytes are compared with the JPEG and PNG signatures. A missing file
            // reads as empty and fails.
            std::string head = fileBytes(fs::path(m_directory) / path).substr(0, 4);
            if (file.isJPEG())
                EXPECT_EQ(head.substr(0, 2), "\xFF\xD8") << path;
            else
                EXPECT_EQ(head, "\x89PNG") << path;
        }
    }
    for (const auto& item : fs::recursive_directory_iterator(m_directory)) {
        std::string extension = item.path().extension().string();
        // Only files with these two extensions are checked against the listing; anything else in
        // the bundle is ignored.
        if (extension != ".png" && extension != ".jpg")
            continue;
        // Paths are compared relative to the resource directory, in the same form that file.path
        // gives.
        std::string relative = fs::relative(item.path(), m_directory).string();
        EXPECT_TRUE(listed.contains(relative)) << relative << " is not in images.tsv";
    }
}

TEST_F(BundleImages, pictures_with_words_draw_each_language_s_words)
{
    int compared = 0;
    for (const ImageEntry& entry : catalog().entries()) {
        // Only per-language rows whose simplified Chinese words are non-empty take part.
        if (entry.localization != resources::Localization::PerLanguage || entry.words[0].empty())
            continue;
        std::map<Language, std::string> bytes;
        for (const ImageFile& file : ImageCatalog::files(entry)) {
            // One file per language is kept: the classic, non-tall form at scale 1. The skins and
            // screen forms draw the same language's words.
            if (!file.tall && file.skin == Skin::Classic)
                bytes[file.language] = fileBytes(fs::path(m_directory) / file.path(1));
        }
        for (Language other : {Language::English, Language::TraditionalChinese}) {
            if (entry.words[size_t(other)] == entry.words[0])
                continue; // the same words (the tag "新") make the same picture
            // Different words must give bytes that differ from the simplified Chinese picture of
            // the same row.
            EXPECT_NE(bytes[other], bytes[Language::SimplifiedChinese]) << entry.name;
            ++compared;
        }
    }
    // A floor on the number of comparisons, so the loop cannot pass while comparing only a handful
    // of rows.
    EXPECT_GT(compared, 30);
}

TEST_F(BundleImages, a_contact_sheet_a_skin_shows_every_picture_the_skin_looks_up)
{
    useScale(1);
    const double cellWidth = 116;
    const double cellHeight = 132;
    const int columns = 12;
    // Beside the other tests' pictures in the build tree, never in the checkout.
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    // With no build-tree variable, the sheets go to the sandbox's temporary directory.
    const fs::path out = build && *build ? fs::path(build) / "test-screens" / "resources"
                                         : fs::path(ns::Sandbox::temporaryDirectory());
    fs::create_directories(out);
    for (Skin skin : kSkins) {
        std::vector<std::pair<std::string, cg::ImageRef>> cells;
        for (const ImageEntry& entry : catalog().entries()) {
            for (Language language : languagesOf(entry)) {
                for (bool bigScreen : {false, true}) {
                    if (bigScreen && entry.tallSuffix.empty())
                        continue;
                    // Every name the skin looks up becomes one cell, in catalog order. Names the
                    // skin lacks are left out.
                    if (auto name = resources::lookupName(entry, skin, language, bigScreen))
                        cells.emplace_back(*name, lookUp(entry, *name));
                }
            }
        }
        // Rows are rounded up: 130 cells in 12 columns need (130 + 11) / 12 = 11 rows.
        int rows = int(cells.size() + columns - 1) / columns;
        cg::Size size{columns * cellWidth, rows * cellHeight};
        // An opaque context at scale 1, with the same flag render passes for JPEG files.
        auto sheet = cg::Context::imageContext(size, true, 1);
        ASSERT_TRUE(sheet);
        sheet->setFillColor(cg::Color::white(0.93));
        sheet->fillRect(cg::Rect(0, 0, size.width, size.height));
        cg::Font font = cg::Font::systemFont(9);
        for (size_t i = 0; i < cells.size(); ++i) {
            const auto& [name, image] = cells[i];
            // A cell whose look-up found nothing ends the test with its name.
            ASSERT_TRUE(image) << name;
            // Cells fill left to right: cell 13 lands in column 1 of row 1, at (116, 132).
            double x = double(i % columns) * cellWidth;
            double y = double(i / columns) * cellHeight;
            cg::Rect frame(x + 6, y + 6, cellWidth - 12, 96);
            // A mid-grey ground shows white and dark pictures alike.
            sheet->setFillColor(cg::Color::white(0.72));
            sheet->fillRect(frame);
            cg::Size shown = image->size();
            // Pictures only ever shrink to fit the 104 x 96 frame. A 320 x 460 picture gets min(1,
            // 0.325, 0.209) and is drawn at about 67 x 96.
            double fit =
                std::min({1.0, frame.width() / shown.width, frame.height() / shown.height});
            cg::Size drawn{shown.width * fit, shown.height * fit};
            image->drawInRect(*sheet,
                              cg::Rect(frame.midX() - drawn.width / 2,
                                       frame.midY() - drawn.height / 2, drawn.width, drawn.height));
            sheet->setFillColor(cg::Color::blackColor());
            // The name sits in the 26-point strip under the frame and wraps at any character, so
            // long names stay inside the cell.
            cg::drawText(*sheet, name, cg::Rect(x + 4, y + 104, cellWidth - 8, 26), font,
                         cg::LineBreakMode::CharWrap, cg::TextAlignment::Center);
        }
        std::string file =
            std::string("contact-sheet-") + (skin == Skin::Makeup ? "makeup" : "classic") + ".png";
        auto written = cg::Image::withBitmap(sheet->makeBitmap(), 1);
        // Any truthy result from writePNG counts as a failed write.
        ASSERT_FALSE(cg::writePNG(written, (out / file).string()));
        // The sheet must hold more cells than the catalog has entries less 20.
        EXPECT_GT(cells.size(), catalog().entries().size() - 20) << file;
    }
}
