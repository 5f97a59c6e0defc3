/*
 * Builds a bundle folder in the sandbox's temporary directory, makes it the main bundle, and
 * asserts how Bundle reads its Info.plist, picks a language folder for resources and string
 * tables, and keeps bundles by path. SetUp writes every file before setMainBundlePath runs. Each
 * test sets the preferred languages with prefer() before asking for anything, and some tests
 * change them between lookups on the same bundle. foundIn reduces a found path to the name of its
 * folder, so the lookup cases can be written as a table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"

using ns::Array;
using ns::Bundle;
using ns::Dictionary;
namespace path = ns::path;

namespace {

// A bundle with an Info dictionary, a top-level resource and three language folders, made as
// the test's main bundle.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = path::appendingPathComponent(ns::Sandbox::temporaryDirectory(), "resources");
        ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(m_root, true));
        // The development region is en, so en.lproj is where a lookup ends up when no preferred
        // language folder has the resource.
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
            Dictionary{{"CFBundleIdentifier", "com.example.quorvane"},
                       {"CFBundleExecutable", "quorvane"},
                       {"CFBundleVersion", "2.1"},
                       {"CFBundleDevelopmentRegion", "en"}},
            path::appendingPathComponent(m_root, "Info.plist"), ns::PropertyListFormat::XML));
        // Written at the root so the cases can show that the top level is searched before any
        // language folder.
        write("BrimolaSetting.plist", "top level");
        write("en.lproj/Localizable.strings",
              "\"关键词\" = \"Keywords\";\n\"按日期\" = \"By date\";\n");
        write("en.lproj/Menu.strings", "\"设置\" = \"Settings\";\n");
        write("en.lproj/arrow.png", "en arrow");
        // guide.png exists only in en.lproj, so zh-Hans and zh-Hant requests for it must fall back
        // to the development language.
        write("en.lproj/guide.png", "en guide");
        // The Chinese tables hold only the first key, while the en table also holds a second key;
        // the missing-entry cases rely on that difference.
        write("zh-Hans.lproj/Localizable.strings", "\"关键词\" = \"关键词\";\n");
        write("zh-Hans.lproj/arrow.png", "zh-Hans arrow");
        write("zh-Hant.lproj/Localizable.strings", "\"关键词\" = \"關鍵詞\";\n");
        write("zh-Hant.lproj/arrow.png", "zh-Hant arrow");
        // The fixture has no TearDown, so the main bundle stays pointed at this folder after each
        // fixture test ends.
        Bundle::setMainBundlePath(m_root);
    }

    // ASSERT_TRUE inside a void helper returns only from this helper, so SetUp goes on with the
    // next write after a failed one.
    void write(const std::string& relative, std::string_view contents)
    {
        std::string file = path::appendingPathComponent(m_root, relative);
        ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(
            path::deletingLastPathComponent(file), true));
        ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
            file, ns::Data::fromString(contents)));
    }

    // The list is stored in order, and the first language that has a match wins, as the fr then
    // zh-Hant case shows.
    static void prefer(std::vector<std::string> languages)
    {
        Array stored;
        for (auto& language : languages)
            stored.push_back(language);
        ns::UserDefaults::standardUserDefaults()->setObject(stored, "AppleLanguages");
    }

    // Which folder the resource was found in ("" for the top level), or "none".
    std::string foundIn(std::string_view name, std::string_view type) const
    {
        // An empty type, as in the BrimolaSetting.plist case, is expected to match a name that
        // already carries its extension.
        auto found = Bundle::mainBundle()->pathForResource(name, type);
        if (!found)
            return "none";
        // For m_root/zh-Hans.lproj/arrow.png the parent is m_root/zh-Hans.lproj and the answer is
        // zh-Hans.lproj; a parent equal to m_root gives "".
        std::string folder = path::deletingLastPathComponent(*found);
        return folder == m_root ? "" : path::lastPathComponent(folder);
    }

    std::string m_root;
};

} // namespace

TEST_F(BundleTest, info_dictionary_comes_from_info_plist)
{
    auto bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle->bundlePath(), m_root);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.quorvane");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(ns::kBundleVersionKey), ns::Value("2.1"));
    EXPECT_EQ(bundle->infoDictionary().get(ns::kBundleExecutableKey), ns::Value("quorvane"));
    // Each .lproj folder is listed by name without its extension, in the order asserted.
    EXPECT_EQ(bundle->localizations(), (std::vector<std::string>{"en", "zh-Hans", "zh-Hant"}));
}

TEST_F(BundleTest, resources_are_found_in_the_preferred_language_then_the_development_one)
{
    struct Case {
        std::vector<std::string> preferred;
        const char* name;
        const char* type;
        const char* folder;
    };
    // Region tags map to a script folder: zh-CN to zh-Hans, and zh-TW or zh-HK to zh-Hant.
    // zh-Hans-CN and en-US drop their region. fr has no folder, so the second preference is used,
    // and fr alone falls back to en.
    const Case cases[] = {
        {{"zh-Hans"}, "arrow", "png", "zh-Hans.lproj"},
        {{"zh-Hans"}, "guide", "png", "en.lproj"}, // missing for zh-Hans: the development language
        {{"zh-Hant"}, "arrow", "png", "zh-Hant.lproj"},
        {{"zh-Hant"}, "guide", "png", "en.lproj"}, // not zh-Hans: Chinese scripts do not mix
        {{"zh-Hans-CN"}, "arrow", "png", "zh-Hans.lproj"},
        {{"zh-CN"}, "arrow", "png", "zh-Hans.lproj"},
        {{"zh-TW"}, "arrow", "png", "zh-Hant.lproj"},
        {{"zh-HK"}, "arrow", "png", "zh-Hant.lproj"},
        {{"en-US"}, "arrow", "png", "en.lproj"},
        {{"fr", "zh-Hant"}, "arrow", "png", "zh-Hant.lproj"},
        {{"fr"}, "arrow", "png", "en.lproj"},
        {{"zh-Hans"}, "BrimolaSetting", "plist", ""}, // the top level comes first
        {{"zh-Hans"}, "BrimolaSetting.plist", "", ""},
        {{"zh-Hans"}, "zh-Hant", "lproj", ""},
        {{"zh-Hans"}, "missing", "png", "none"},
    };
    for (const Case& c : cases) {
        // The table repeats names, so each failure is labelled with the first preference and the
        // file asked for.
        SCOPED_TRACE(c.preferred.front() + " " + c.name + "." + c.type);
        prefer(c.preferred);
        EXPECT_EQ(foundIn(c.name, c.type), c.folder);
    }
}

TEST_F(BundleTest, a_bundle_without_language_folders_finds_no_localized_resource)
{
    // "zh" canonicalises to "zh-hans" again: dropping subtags must still come to an end.
    std::string bare = path::appendingPathComponent(ns::Sandbox::temporaryDirectory(), "bare");
    ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(bare, true));
    // An empty folder, with no Info.plist and so no development region, and no language folders.
    Bundle::setMainBundlePath(bare);
    for (const char* language : {"zh-Hans-CN", "zh-Hant-TW", "zh", "en-US"}) {
        prefer({language});
        EXPECT_EQ(foundIn("arrow", "png"), "none") << language;
    }
}

TEST_F(BundleTest, string_tables_answer_the_preferred_language_with_fallbacks)
{
    auto bundle = Bundle::mainBundle();
    prefer({"zh-Hant"});
    EXPECT_EQ(bundle->localizedStringForKey("关键词"), "關鍵詞");
    // The en table has this key, yet the answer is the key: a table found in the preferred
    // language is not merged with the development language's table.
    EXPECT_EQ(bundle->localizedStringForKey("按日期"), "按日期") << "a missing entry gives the key";
    EXPECT_EQ(bundle->localizedStringForKey("按日期", "By date?"), "By date?");
    // Menu.strings exists only in en.lproj, so with zh-Hant preferred this table comes from the
    // development language.
    EXPECT_EQ(bundle->localizedStringForKey("设置", "", "Menu"), "Settings");
    prefer({"en"});
    EXPECT_EQ(bundle->localizedStringForKey("按日期"), "By date");
}

TEST_F(BundleTest, a_language_folder_opened_as_a_bundle_answers_its_own_table)
{
    // How the app translates: the folder of its current language, opened by path.
    prefer({"en"});
    // Preferring en does not hide zh-Hant.lproj: the name with type lproj matches the folder
    // itself at the top level.
    auto folder = Bundle::mainBundle()->pathForResource("zh-Hant", "lproj");
    ASSERT_TRUE(folder);
    auto language = Bundle::bundleWithPath(*folder);
    ASSERT_TRUE(language);
    // Opened by path, the language folder is itself the bundle, and its Localizable.strings
    // answers directly.
    EXPECT_EQ(language->localizedStringForKey("关键词", ""), "關鍵詞");
    EXPECT_EQ(language->localizedStringForKey("无此条", ""), "无此条");
    // Comparing the returned pointers asserts that the same object is handed back for the same
    // path.
    EXPECT_EQ(Bundle::bundleWithPath(*folder), language) << "bundles are kept by path";
    // No fr.lproj exists, so bundleWithPath gives an empty result.
    EXPECT_FALSE(Bundle::bundleWithPath(path::appendingPathComponent(m_root, "fr.lproj")));
}

TEST_F(BundleTest, a_malformed_table_is_reported_once_and_answers_keys)
{
    write("zh-Hans.lproj/Broken.strings", "\"a\" = \"b\"\n\"c\" = \"d\";");
    prefer({"zh-Hans"});
    std::vector<std::string> lines;
    // setLogSink returns the previous sink, which is restored before the assertions so this test's
    // capture does not outlast it.
    auto previous = ns::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(Bundle::mainBundle()->localizedStringForKey("a", "", "Broken"), "a");
    EXPECT_EQ(Bundle::mainBundle()->localizedStringForKey("c", "", "Broken"), "c");
    ns::setLogSink(std::move(previous));
    // Two lookups on the broken table produce one log line: the second lookup reports nothing.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Broken.strings\": line 2"), std::string::npos) << lines[0];
}

TEST(MainBundle, tests_run_with_the_repositorys_resources_folder)
{
    // The fixture's folder is also named resources, so this holds whether or not a fixture test
    // ran first and left the main bundle pointed at it.
    EXPECT_TRUE(Bundle::mainBundle()->bundlePath().ends_with("/resources"));
}
