#include <gtest/gtest.h>

#include <string>

#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/StringsFile.h"
#include "foundation/Value.h"

using ns::Dictionary;
using ns::StringsFile;
using namespace std::string_literals;

TEST(StringsFile, reads_the_platforms_text_format)
{
    struct Case {
        const char* name;
        std::string text;
        Dictionary expected;
    };
    const Case cases[] = {
        {"plain entries and comments",
         "/* Home screen */\n\"关键词\" = \"Keywords\";\n// date list\n\"按日期\"=\"By date\" ;\n",
         Dictionary{{"关键词", "Keywords"}, {"按日期", "By date"}}},
        {"escapes", R"("a" = "line\nnext\t\"quoted\" back\\slash";)",
         Dictionary{{"a", "line\nnext\t\"quoted\" back\\slash"}}},
        {"unicode escapes and a surrogate pair", R"("u" = "\U7ecf\U671f \UD83C\UDF38";)",
         Dictionary{{"u", "经期 \U0001F338"}}},
        {"lone surrogate", R"("u" = "\UD83Cx";)", Dictionary{{"u", "\uFFFDx"}}},
        {"unquoted words", "version = 2.1;\nkey_1 = value-1;",
         Dictionary{{"version", "2.1"}, {"key_1", "value-1"}}},
        {"key alone stands for itself", "\"只有键\";", Dictionary{{"只有键", "只有键"}}},
        {"later entry wins", "\"k\" = \"first\";\n\"k\" = \"second\";",
         Dictionary{{"k", "second"}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF\"k\" = \"v\";", Dictionary{{"k", "v"}}},
        {"UTF-16 with byte-order mark", "\xFF\xFE\"\0k\0\"\0=\0\"\0\xCF\x7E\"\0;\0"s,
         Dictionary{{"k", "经"}}},
        {"empty", "  /* nothing */ \n", Dictionary{}},
        {"value over two lines", "\"k\" = \"one\ntwo\";", Dictionary{{"k", "one\ntwo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ns::Error> error;
        auto table = StringsFile::parse(c.text, &error);
        // error is read only when parsing fails, so the message says why the case was rejected.
        ASSERT_TRUE(table) << error->localizedDescription();
        EXPECT_EQ(*table, c.expected);
    }
}

TEST(StringsFile, malformed_tables_fail_naming_the_line)
{
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";", "line 3: expected \";\" after the value"},
        {"\"a\" \"b\";", "line 1: expected \"=\" or \";\" after the key"},
        {"\"a\" = \"unterminated;\n", "line 1: a quoted text is not closed"},
        {"\"a\" = ;", "line 1: expected a value after \"=\""},
        {"/* open comment\n\n", "a comment is not closed"},
        {"\"a\" = \"b\"", "line 1: expected \";\" after the value"},
        {"\"a\" =", "line 1: expected a value after \"=\" before the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<ns::Error> error;
        EXPECT_FALSE(StringsFile::parse(c.text, &error));
        ASSERT_TRUE(error);
        EXPECT_NE(error->localizedDescription().find(c.says), std::string::npos)
            << error->localizedDescription();
    }
}

TEST(StringsFile, file_errors_name_the_path)
{
    std::string path =
        ns::path::appendingPathComponent(ns::Sandbox::documentsDirectory(), "Localizable.strings");
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
        path, ns::Data::fromString("\"a\" = \"b\";\n\"broken\" = ")));
    std::optional<ns::Error> error;
    EXPECT_FALSE(StringsFile::contentsOfFile(path, &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("\"" + path + "\": line 2"), std::string::npos)
        << error->localizedDescription();
    // A missing file is reported with its own path, so the same error variable gets a new message.
    EXPECT_FALSE(StringsFile::contentsOfFile(path + ".missing", &error));
    EXPECT_NE(error->localizedDescription().find(path + ".missing"), std::string::npos);
}
