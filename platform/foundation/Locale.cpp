/*
 * Keeps the process's locale settings, an optional override of the current locale and an optional
 * preferred-languages provider, behind one mutex in a lazily built static, and falls back to the
 * environment when either is unset. current() and preferredLanguages() copy what they need under
 * the lock and read environment variables only after releasing it. POSIX locale names from the
 * environment are cut to identifiers and, for preferred languages, turned into language tags
 * through ICU. A Locale holds only its identifier string, which is parsed into an ICU locale again
 * on each languageCode() or countryCode() call.
 */
#include "foundation/Locale.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <unicode/locid.h>

namespace ns {

namespace {

// Used by current() when the deciding variable names no language, and by preferredLanguages() when
// nothing yields a tag.
constexpr std::string_view kFallbackLocale = "en_US";
constexpr std::string_view kFallbackLanguage = "en";

struct LocaleSettings {
    std::mutex mutex;
    std::optional<Locale> current;
    Locale::PreferredLanguagesProvider provider;
};

LocaleSettings& settings()
{
    static LocaleSettings instance;
    return instance;
}

// "zh_CN.UTF-8@euro" → "zh_CN"; the C and POSIX locales name no language: empty.
std::string identifierFromEnvironment(std::string_view value)
{
    // find_first_of gives npos when neither '.' nor '@' occurs, and substr(0, npos) keeps the
    // whole value.
    value = value.substr(0, value.find_first_of(".@"));
    if (value == "C" || value == "POSIX")
        return {};
    return std::string(value);
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The platform's language tag of a POSIX locale name: language, the script for Chinese (whose
// written form differs by script), then the region: "zh_TW" → "zh-Hant-TW", "en_US" → "en-US".
std::string languageTag(const std::string& identifier)
{
    icu::Locale locale(identifier.c_str());
    // A name ICU cannot parse, or one without a language part, yields an empty tag, which
    // languagesFromEnvironment() drops.
    if (locale.isBogus() || *locale.getLanguage() == '\0')
        return {};
    std::string tag = locale.getLanguage();
    std::string script = locale.getScript();
    if (script.empty() && tag == "zh") {
        icu::Locale likely(locale);
        UErrorCode status = U_ZERO_ERROR;
        // Likely subtags supply the missing script; if the call fails, the tag goes out without a
        // script.
        likely.addLikelySubtags(status);
        if (U_SUCCESS(status))
            script = likely.getScript();
    }
    if (!script.empty())
        tag += "-" + script;
    if (*locale.getCountry() != '\0')
        tag += std::string("-") + locale.getCountry();
    return tag;
}

std::vector<std::string> languagesFromEnvironment()
{
    std::vector<std::string> names;
    std::string list = environmentValue("LANGUAGE");
    // LANGUAGE is a colon-separated list, so "fr:de" gives "fr" and "de"; the emptiness check
    // keeps an unset LANGUAGE from adding one empty name.
    for (size_t start = 0; start <= list.size() && !list.empty();) {
        size_t end = std::min(list.find(':', start), list.size());
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    // Only the first of these that is set is added, and it comes after every LANGUAGE entry.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environmentValue(variable);
        if (!value.empty()) {
            names.push_back(value);
            break;
        }
    }

    std::vector<std::string> languages;
    for (const auto& name : names) {
        std::string tag = languageTag(identifierFromEnvironment(name));
        // A duplicate keeps its first position: LANGUAGE="fr" with LANG="fr.UTF-8" gives just
        // "fr".
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(tag);
    }
    return languages;
}

} // namespace

// The identifier is stored unchecked; it is parsed only when icuLocale() is called.
Locale::Locale(std::string identifier) : m_identifier(std::move(identifier)) {}

Locale Locale::current()
{
    {
        auto& state = settings();
        std::lock_guard lock(state.mutex);
        // An override set by setCurrent() or ScopedCurrent wins; the lock is dropped before the
        // environment is read.
        if (state.current)
            return *state.current;
    }
    // The first non-empty variable decides: if it names C or POSIX the search stops at the
    // fallback, so LC_TIME="C" with LANG="de_DE" gives en_US.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        std::string value = environmentValue(variable);
        if (value.empty())
            continue;
        std::string identifier = identifierFromEnvironment(value);
        if (!identifier.empty())
            return Locale(identifier);
        break;
    }
    return Locale(std::string(kFallbackLocale));
}

void Locale::setCurrent(std::optional<Locale> locale)
{
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    state.current = std::move(locale);
}

Locale::ScopedCurrent::ScopedCurrent(const Locale& locale)
{
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    // Reading the old override and setting the new one under one lock keeps another setCurrent()
    // from landing between the two steps.
    m_previous = state.current;
    state.current = locale;
}

Locale::ScopedCurrent::~ScopedCurrent()
{
    setCurrent(std::move(m_previous));
}

std::vector<std::string> Locale::preferredLanguages()
{
    PreferredLanguagesProvider provider;
    {
        auto& state = settings();
        std::lock_guard lock(state.mutex);
        provider = state.provider;
    }
    // The provider reads the user defaults, which may take their own lock: call it unlocked.
    if (provider) {
        std::vector<std::string> stored = provider();
        if (!stored.empty())
            return stored;
    }
    std::vector<std::string> languages = languagesFromEnvironment();
    if (languages.empty())
        languages.emplace_back(kFallbackLanguage);
    return languages;
}

Locale::PreferredLanguagesProvider
Locale::setPreferredLanguagesProvider(PreferredLanguagesProvider provider)
{
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    // After the swap `provider` holds the previous function, which is what gets returned.
    std::swap(state.provider, provider);
    return provider;
}

std::string Locale::languageCode() const
{
    return icuLocale().getLanguage();
}

std::string Locale::countryCode() const
{
    return icuLocale().getCountry();
}

icu::Locale Locale::icuLocale() const
{
    // ICU reads "zh_Hans_CN"; the platform also writes language tags such as "zh-Hans-CN".
    std::string name = m_identifier;
    std::replace(name.begin(), name.end(), '-', '_');
    return icu::Locale(name.c_str());
}

} // namespace ns
