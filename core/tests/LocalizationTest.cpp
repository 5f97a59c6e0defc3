// The bundle's string tables (English, simplified and traditional Chinese, and the pull-to-refresh
// table) and the log of texts that localize() finds no entry for.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/NSString+Zol.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/StringsFile.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"

namespace {

// The three tables every per-language check walks; each name is also the folder "<language>.lproj"
// under the bundle's resource path.
const char* const kLanguages[] = {"en", "zh-Hans", "zh-Hant"};

using Table = std::map<std::string, std::string>;

// Reads "<resourcePath>/<language>.lproj/<name>.strings" into a key-sorted map of texts. A file
// that can't be read counts as a failure of the calling test, reported with the error's
// description or else the path. It still yields an empty table, so the caller's checks go on
// running against nothing rather than stopping the test.
Table readTable(const std::string& language, const std::string& name = "Localizable")
{
    std::string path =
        ns::Bundle::mainBundle()->resourcePath() + "/" + language + ".lproj/" + name + ".strings";
    std::optional<ns::Error> error;
    auto dictionary = ns::StringsFile::contentsOfFile(path, &error);
    EXPECT_TRUE(dictionary) << (error ? error->localizedDescription() : path);
    Table table;
    if (dictionary) {
        for (const auto& [key, value] : *dictionary)
            table[key] = value.asString();
    }
    return table;
}

// Han ideographs and the full-width punctuation Chinese texts are written with.
bool holdsChinese(std::string_view text)
{
    // Works on UTF-16 units, so an ideograph outside the basic plane shows up as its high
    // surrogate: 0xD840 to 0xD87F lead the code points U+20000 to U+2FFFF. The other ranges are
    // CJK symbols and punctuation, CJK extension A with the unified ideographs, compatibility
    // ideographs, and half- and full-width forms. A single matching unit is enough.
    for (char16_t unit : ns::text::toUTF16(text)) {
        if ((unit >= 0x3000 && unit <= 0x303F) || (unit >= 0x3400 && unit <= 0x9FFF) ||
            (unit >= 0xF900 && unit <= 0xFAFF) || (unit >= 0xFF00 && unit <= 0xFFEF) ||
            (unit >= 0xD840 && unit <= 0xD87F)) {
            return true;
        }
    }
    return false;
}

// The printf conversions of a format text, in order ("%@", "%d", "%ld", ...); "%%" is none.
std::vector<std::string> formatSpecifiers(std::string_view text)
{
    // Moves past each character that is in the given set and returns the first index outside it,
    // or the text's size when the text runs out.
    auto skip = [&](size_t at, std::string_view characters) {
        while (at < text.size() && characters.find(text[at]) != std::string_view::npos)
            ++at;
        return at;
    };
    constexpr std::string_view kDigits = "0123456789";
    std::vector<std::string> found;
    for (size_t start = 0; start < text.size(); ++start) {
        if (text[start] != '%')
            continue;
        // A conversion is '%', then flags, a width, an optional '.' with a precision, then length
        // letters, then one conversion letter; every part but the '%' and the letter may be empty.
        size_t end = skip(skip(start + 1, "-+ #0"), kDigits);
        if (end < text.size() && text[end] == '.')
            end = skip(end + 1, kDigits);
        end = skip(end, "hlqLzjt");
        // A '%' with no conversion letter after it is passed over. In "95%. Done" the '.' is read
        // as a precision, and the space after it is no conversion letter, so nothing is recorded.
        if (end == text.size() ||
            std::string_view("@dDiuUxXoOfFeEgGcsSp%").find(text[end]) == std::string_view::npos) {
            continue;
        }
        if (text[end] != '%')
            found.emplace_back(text.substr(start, end - start + 1));
        // Resuming after the letter keeps the second '%' of "%%d" from starting a conversion of
        // its own, which would wrongly yield "%d".
        start = end;
    }
    return found;
}

// Sets both the provider that zol::localize asks for the language and the AppleLanguages entry of
// the standard defaults; the lambda holds its own copy of the language text.
void useLanguage(const std::string& language)
{
    zol::setCurrentLanguageProvider([language] { return language; });
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{language}, "AppleLanguages");
}

} // namespace

TEST(StringTables, the_three_languages_share_one_key_set)
{
    Table english = readTable("en");
    // The floor keeps the comparison from passing on an empty or cut-short English table.
    ASSERT_GT(english.size(), 550u);
    for (const char* language : {"zh-Hans", "zh-Hant"}) {
        Table other = readTable(language);
        // Checked in both directions, so a key that only the Chinese table has fails just as one
        // that only English has.
        for (const auto& [key, value] : english)
            EXPECT_TRUE(other.contains(key)) << language << " lacks \"" << key << '"';
        for (const auto& [key, value] : other)
            EXPECT_TRUE(english.contains(key)) << "en lacks \"" << key << "\" of " << language;
    }
}

TEST(StringTables, simplified_chinese_keeps_each_chinese_key_and_english_has_no_chinese)
{
    Table simplified = readTable("zh-Hans");
    size_t chineseKeys = 0;
    for (const auto& [key, value] : simplified) {
        // The simplified table is keyed by the Chinese texts themselves, so each such key must
        // translate to itself; keys without Chinese are not held to this.
        if (!holdsChinese(key))
            continue;
        ++chineseKeys;
        EXPECT_EQ(value, key);
    }
    // The count keeps the check from passing when the table holds few or no Chinese keys.
    EXPECT_GT(chineseKeys, 550u);
    for (const auto& [key, value] : readTable("en"))
        EXPECT_FALSE(holdsChinese(value)) << '"' << key << "\" = \"" << value << '"';
    for (const auto& [key, value] : readTable("zh-Hant"))
        EXPECT_FALSE(value.empty()) << '"' << key << '"';
}

TEST(StringTables, translations_keep_the_format_of_their_key)
{
    // A translation that drops, adds or reorders a conversion makes the formatted text wrong or
    // reads a value of the wrong kind.
    for (const char* language : kLanguages) {
        for (const auto& [key, value] : readTable(language))
            EXPECT_EQ(formatSpecifiers(value), formatSpecifiers(key))
                << language << ": \"" << key << "\" = \"" << value << '"';
    }
    // Checks the helper itself: "%%" and the bare '%' before ". Done" yield nothing, and the other
    // three keep their order.
    EXPECT_EQ(formatSpecifiers("%d%%, %@ and %ld of 95%. Done"),
              (std::vector<std::string>{"%d", "%@", "%ld"}));
}

TEST(StringTables, pictures_with_words_have_a_name_per_language)
{
    // The pictures the image listing draws once a language (its "lang" rows): tab keys, covers,
    // skin previews, account figures, badges and the LH strip pictures.
    std::ifstream listing(ns::Bundle::mainBundle()->resourcePath() + "/images.tsv");
    ASSERT_TRUE(listing);
    std::vector<std::string> pictures;
    for (std::string line; std::getline(listing, line);) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string column; std::getline(fields, column, '\t');)
            columns.push_back(column);
        // A row counts only if it is not commented out with '#', has at least six tab-separated
        // columns and its sixth column is "lang". Its first column is the picture name.
        if (columns.size() > 5 && !line.starts_with("#") && columns[5] == "lang")
            pictures.push_back(columns[0]);
    }
    EXPECT_GE(pictures.size(), 23u);
    Table english = readTable("en");
    Table simplified = readTable("zh-Hans");
    Table traditional = readTable("zh-Hant");
    // operator[] yields an empty text for a missing key, so a picture without an entry fails
    // against its expected name instead of being skipped.
    for (const std::string& picture : pictures) {
        EXPECT_EQ(english[picture], picture + "_en");
        EXPECT_EQ(simplified[picture], picture);
        EXPECT_EQ(traditional[picture], picture + "_zh-Hant");
    }
    // Keys the code passes through the table without wanting a translation.
    for (std::string key : {"yyyy-MM-dd", "register_ok", "YES", "has_sex", "mianze", "intimate"}) {
        for (const char* language : kLanguages)
            EXPECT_EQ(readTable(language)[key], key) << language;
    }
}

TEST(StringTables, pull_to_refresh_texts_pass_both_tables_in_each_language)
{
    const char* const texts[] = {
        "释放立即刷新...",          "释放加载更多...",       "下拉刷新...",
        "上拉加载更多...",          "正在加载...",           "上次更新时间: %ld 分钟前",
        "上次更新时间: %ld 小时前", "上次更新时间: %ld 天前"};
    // A default reply that differs from every text, so a text missing from the pull-to-refresh
    // table can't come back equal to itself.
    constexpr std::string_view kNoEntry = "\x1f";
    for (const char* language : kLanguages) {
        useLanguage(language);
        for (const char* text : texts) {
            // The main table first turns the Chinese text into the current language. That result
            // is then looked up in the pull-to-refresh table, so the two tables must agree in
            // every language.
            std::string translated = zol::localize(text);
            EXPECT_EQ(ns::Bundle::mainBundle()->localizedStringForKey(translated, kNoEntry,
                                                                      "PullRefreshTableViewLan"),
                      translated)
                << language << " " << text;
        }
    }
    // Every text must also have had an entry in the main table, since any miss would be in the
    // log.
    EXPECT_TRUE(zol::testing::localizeMisses().empty());
}

TEST(Localize, texts_without_an_entry_show_in_the_miss_log)
{
    useLanguage("en");
    EXPECT_EQ(zol::localize("知道了"), "Got it");
    EXPECT_EQ(zol::localize(""), "");
    EXPECT_TRUE(zol::testing::localizeMisses().empty()) << "found and empty texts are no misses";

    EXPECT_EQ(zol::localize("表里没有的文字"), "表里没有的文字");
    // Asking for the same missing text a second time adds nothing: the expected log below holds it
    // once.
    EXPECT_EQ(zol::localize("表里没有的文字"), "表里没有的文字");
    // A language with no table of its own is given the English text.
    zol::setCurrentLanguageProvider([] { return std::string("fr"); });
    EXPECT_EQ(zol::localize("注意"), "Notice") << "English stands in for a language without table";
    // A miss on another thread lands in the same log, after the miss that came before it.
    std::thread reminderThread([] { zol::localize("另一个没有的文字"); });
    reminderThread.join();
    EXPECT_EQ(zol::testing::localizeMisses(),
              (std::vector<std::string>{"表里没有的文字", "另一个没有的文字"}));

    // Without this, the two misses would stay in the log for any later check that expects it to be
    // empty.
    zol::testing::resetLocalizeMisses();
    EXPECT_TRUE(zol::testing::localizeMisses().empty());
}
