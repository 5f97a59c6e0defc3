/*
 * Asserts locale-aware string comparison through text::compare: its case and diacritic options,
 * sorting a word list with it, and an explicit locale overriding the current one. sorted() passes
 * std::nullopt as the locale, so its results follow the locale that ScopedCurrent makes current in
 * the first test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Collation.h"
#include "foundation/Locale.h"

namespace text = ns::text;
using text::CompareOptions;

namespace {

std::vector<std::string> sorted(std::vector<std::string> words, CompareOptions options)
{
    // compare returns a weak ordering, so < 0 turns it into the strict less-than that std::sort
    // needs.
    std::sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
        return text::compare(a, b, options, std::nullopt) < 0;
    });
    return words;
}

} // namespace

TEST(Collation, sorts_as_people_of_the_locale_do)
{
    ns::Locale::ScopedCurrent english(ns::Locale("en_US"));
    std::vector<std::string> words = {"zoo", "Z\u00fcrich", "eagle", "\u00c9clair"};
    // Ignoring case and accents, É sorts as e and ü as u. That puts eagle before Éclair (a before
    // c) and zoo before Zürich (o before u).
    EXPECT_EQ(sorted(words, CompareOptions::CaseInsensitive | CompareOptions::DiacriticInsensitive),
              (std::vector<std::string>{"eagle", "\u00c9clair", "zoo", "Z\u00fcrich"}));
    // Code-point order would put every capital and every accented letter apart.
    EXPECT_EQ(sorted({"b", "A", "a", "B"}, CompareOptions::None),
              (std::vector<std::string>{"a", "A", "b", "B"}));

    struct Case {
        std::string_view first;
        std::string_view second;
        CompareOptions options;
        std::weak_ordering expected;
    } cases[] = {
        {"abc", "ABC", CompareOptions::CaseInsensitive, std::weak_ordering::equivalent},
        {"abc", "ABC", CompareOptions::None, std::weak_ordering::less},
        {"resume", "r\u00e9sum\u00e9", CompareOptions::CaseInsensitive, std::weak_ordering::less},
        {"resume", "R\u00e9sum\u00e9",
         CompareOptions::CaseInsensitive | CompareOptions::DiacriticInsensitive,
         std::weak_ordering::equivalent},
        {"resume", "R\u00e9sum\u00e9", CompareOptions::DiacriticInsensitive,
         std::weak_ordering::less},
        // A precomposed and a combining "é" are the same letter.
        {"\u00e9", "e\u0301", CompareOptions::None, std::weak_ordering::equivalent},
    };
    // With case ignored but not diacritics, é still ranks above e. With only the diacritic option,
    // the capital R makes "Résumé" rank above "resume".
    for (const auto& c : cases) {
        EXPECT_EQ(text::compare(c.first, c.second, c.options, std::nullopt), c.expected)
            << c.first << " / " << c.second;
    }
    EXPECT_EQ(text::localizedCaseInsensitiveCompare("Key", "kEY"), std::weak_ordering::equivalent);
    EXPECT_EQ(text::localizedCompare("a", "B"), std::weak_ordering::less);
}

TEST(Collation, follows_the_locale_given)
{
    // Swedish sorts "ö" after "z"; German beside "o".
    EXPECT_EQ(text::compare("\u00f6", "z", CompareOptions::None, ns::Locale("sv_SE")),
              std::weak_ordering::greater);
    EXPECT_EQ(text::compare("\u00f6", "z", CompareOptions::None, ns::Locale("de_DE")),
              std::weak_ordering::less);
}
