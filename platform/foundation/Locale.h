#pragma once

// A locale: the language and region whose conventions date formatters follow ("zh_CN",
// "zh-Hans", "en_US_POSIX"), and the user's current locale and preferred languages.
//
// The current locale comes from the environment (LC_ALL, LC_TIME, LANG; "en_US" when none names
// one); tests fix it with setCurrent(). The preferred languages come from the user default
// "AppleLanguages" through a provider that the user-defaults store installs, else from the
// environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Locale;
U_NAMESPACE_END

namespace ns {

class Locale {
public:
    /// A locale by its identifier, with "_" or "-" between the parts: "zh_CN", "zh-Hant".
    explicit Locale(std::string identifier);

    /// The user's current locale.
    static Locale current();
    /// Makes the locale the current one; none returns to the environment's.
    static void setCurrent(std::optional<Locale> locale);
    /// Sets the current locale for its lifetime and restores the one before when it ends.
    class ScopedCurrent;

    /// The user's preferred languages, most preferred first, as language tags ("zh-Hans-CN",
    /// "en-US", "en"); never empty.
    static std::vector<std::string> preferredLanguages();
    /// Answers the stored preferred languages ("AppleLanguages"); an empty answer means none
    /// are stored.
    using PreferredLanguagesProvider = std::function<std::vector<std::string>()>;
    /// Installs the provider (an empty function removes it) and returns the one before.
    static PreferredLanguagesProvider
    setPreferredLanguagesProvider(PreferredLanguagesProvider provider);

    /// The identifier as given.
    const std::string& identifier() const { return m_identifier; }
    /// The language part: "zh" of "zh_CN"; empty when there is none.
    std::string languageCode() const;
    /// The region part: "CN" of "zh_CN"; empty when the locale names no region.
    std::string countryCode() const;

    bool operator==(const Locale& other) const = default;

private:
    friend class DateFormatter;

    icu::Locale icuLocale() const;

    std::string m_identifier;
};

class Locale::ScopedCurrent {
public:
    explicit ScopedCurrent(const Locale& locale);
    ~ScopedCurrent();
    ScopedCurrent(const ScopedCurrent&) = delete;
    ScopedCurrent& operator=(const ScopedCurrent&) = delete;

private:
    std::optional<Locale> m_previous;
};

} // namespace ns
