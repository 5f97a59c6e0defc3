/*
 * Checks how Locale derives its values from the environment. LANGUAGE and LANG become language
 * tags with a script added for Chinese, and a stored-languages provider, when it returns anything,
 * replaces the environment's list. The current locale follows LC_ALL before LANG, and nested
 * ScopedCurrent overrides can stack on it. Identifiers split into language and country with either
 * separator. ScopedLocaleEnvironment saves and restores the variables around each case, so the
 * cases cannot affect one another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Locale.h"

using ns::Locale;
using Languages = std::vector<std::string>;

namespace {

// Sets the locale variables of the environment for a test and puts the old values back.
class ScopedLocaleEnvironment {
public:
    // A null argument unsets its variable. LC_MESSAGES and LC_TIME are always unset so that values
    // inherited from the outer environment cannot change the results.
    ScopedLocaleEnvironment(const char* language, const char* lang, const char* lcAll = nullptr)
    {
        set("LANGUAGE", language);
        set("LANG", lang);
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", nullptr);
        set("LC_TIME", nullptr);
    }
    // Restores in reverse order of saving, so that if a name were saved twice, its earliest value
    // is the one left in place.
    ~ScopedLocaleEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    void set(const char* name, const char* value)
    {
        // The prior value is recorded, or nullopt if the variable was unset, before it is changed.
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

TEST(Locale, preferred_languages_come_from_the_environment_as_language_tags)
{
    struct Case {
        const char* language;
        const char* lang;
        Languages expected;
    } cases[] = {
        {nullptr, "zh_CN.UTF-8", {"zh-Hans-CN"}},
        {nullptr, "zh_TW.UTF-8", {"zh-Hant-TW"}},
        {nullptr, "zh_HK.UTF-8", {"zh-Hant-HK"}},
        {nullptr, "en_US.UTF-8", {"en-US"}},
        {nullptr, "C.UTF-8", {"en"}},
        {nullptr, nullptr, {"en"}},
        {"zh_CN:en", "en_US.UTF-8", {"zh-Hans-CN", "en", "en-US"}},
        {"en_US:", "en_US.UTF-8", {"en-US"}},
    };
    for (const auto& c : cases) {
        // The environment is restored at the end of each loop pass.
        ScopedLocaleEnvironment environment(c.language, c.lang);
        EXPECT_EQ(Locale::preferredLanguages(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(Locale, stored_languages_come_before_the_environment)
{
    ScopedLocaleEnvironment environment(nullptr, "en_US.UTF-8");
    Languages stored{"zh-Hans", "en"};
    // Installing a provider returns the one it replaced. The lambda captures stored by reference,
    // so later edits to it are seen.
    auto previous = Locale::setPreferredLanguagesProvider([&] { return stored; });
    EXPECT_EQ(Locale::preferredLanguages(), (Languages{"zh-Hans", "en"}));

    stored.clear(); // nothing stored under "AppleLanguages"
    // An empty provider result falls back to the environment's list.
    EXPECT_EQ(Locale::preferredLanguages(), (Languages{"en-US"}));

    // Putting the previous provider back returns the test's own lambda. After that, changes to
    // stored no longer matter.
    auto installed = Locale::setPreferredLanguagesProvider(previous);
    EXPECT_TRUE(installed);
    stored = {"zh-Hant"};
    EXPECT_EQ(Locale::preferredLanguages(), (Languages{"en-US"}));
}

TEST(Locale, current_locale_comes_from_the_environment_unless_set)
{
    {
        ScopedLocaleEnvironment environment(nullptr, "zh_CN.UTF-8");
        Locale current = Locale::current();
        EXPECT_EQ(current.identifier(), "zh_CN");
        EXPECT_EQ(current.languageCode(), "zh");
        EXPECT_EQ(current.countryCode(), "CN");
        {
            // ScopedCurrent overrides nest, and each one restores the locale that was current
            // before it when it ends.
            Locale::ScopedCurrent english(Locale("en_US_POSIX"));
            EXPECT_EQ(Locale::current().identifier(), "en_US_POSIX");
            {
                Locale::ScopedCurrent traditional(Locale("zh-Hant"));
                EXPECT_EQ(Locale::current().identifier(), "zh-Hant");
            }
            EXPECT_EQ(Locale::current().identifier(), "en_US_POSIX");
        }
        EXPECT_EQ(Locale::current().identifier(), "zh_CN");
    }
    {
        // LC_ALL wins over LANG when both are set.
        ScopedLocaleEnvironment environment(nullptr, "zh_CN.UTF-8", "en_GB.UTF-8");
        EXPECT_EQ(Locale::current().identifier(), "en_GB");
    }
    {
        // Plain "C" makes the current locale "en_US", although preferredLanguages gives "en" for
        // "C.UTF-8".
        ScopedLocaleEnvironment environment(nullptr, "C");
        EXPECT_EQ(Locale::current().identifier(), "en_US");
    }
}

TEST(Locale, parts_of_identifiers_with_either_separator)
{
    struct Case {
        const char* identifier;
        const char* language;
        const char* country;
    } cases[] = {
        {"zh_CN", "zh", "CN"},       {"zh-Hans", "zh", ""}, {"zh-Hans-CN", "zh", "CN"},
        {"en_US_POSIX", "en", "US"}, {"en", "en", ""},      {"zh_Hant_TW", "zh", "TW"},
    };
    for (const auto& c : cases) {
        Locale locale(c.identifier);
        EXPECT_EQ(locale.identifier(), c.identifier);
        EXPECT_EQ(locale.languageCode(), c.language) << c.identifier;
        EXPECT_EQ(locale.countryCode(), c.country) << c.identifier;
    }
}
