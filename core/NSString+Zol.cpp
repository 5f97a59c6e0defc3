#include "core/NSString+Zol.h"

#include <mutex>

#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "commoncrypto/Digest.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormatter.h"
#include "foundation/Locale.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "foundation/TimeZone.h"

namespace zol {

namespace {

constexpr const char* kLanguageFolderType = "lproj";
constexpr const char* kFallbackLanguage = "en";
constexpr const char* kEmailPattern = "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}";

struct LanguageState {
    std::mutex mutex;
    LanguageProvider provider;
};

LanguageState& languageState()
{
    static ns::NoDestructor<LanguageState> state;
    return *state;
}

// A provider installed by one test must not answer in the next.
[[maybe_unused]] const bool kResetRegistered = [] {
    ns::testing::registerPerTestReset([] { setCurrentLanguageProvider({}); });
    return true;
}();

// The language the bundle would pick for the user's preferred languages, before the app says.
std::string preferredLanguage()
{
    auto bundleLanguages = ns::Bundle::mainBundle()->preferredLocalizations();
    if (!bundleLanguages.empty())
        return bundleLanguages.front();
    return ns::Locale::preferredLanguages().front();
}

// The entry of the language folder's default string table; none when the bundle has no such
// folder.
std::optional<std::string> lookUp(std::string_view text, std::string_view language)
{
    if (language.empty())
        return std::nullopt;
    auto folder = ns::Bundle::mainBundle()->pathForResource(language, kLanguageFolderType);
    if (!folder)
        return std::nullopt;
    auto table = ns::Bundle::bundleWithPath(*folder);
    if (!table)
        return std::nullopt;
    return table->localizedStringForKey(text, "", "");
}

} // namespace

LanguageProvider setCurrentLanguageProvider(LanguageProvider provider)
{
    auto& state = languageState();
    std::lock_guard lock(state.mutex);
    return std::exchange(state.provider, std::move(provider));
}

std::string currentLanguage()
{
    LanguageProvider provider;
    {
        auto& state = languageState();
        std::lock_guard lock(state.mutex);
        provider = state.provider;
    }
    return provider ? provider() : preferredLanguage();
}

std::string localize(std::string_view text)
{
    if (auto translated = lookUp(text, currentLanguage()))
        return *translated;
    if (auto english = lookUp(text, kFallbackLanguage))
        return *english;
    return std::string(text);
}

std::string toMD5(std::string_view text)
{
    return cc::md5Hex(text.substr(0, text.find('\0')));
}

bool isOlderVersionThan(std::string_view text, std::string_view other)
{
    return ns::text::compareNumeric(text, other) < 0;
}

bool isNewerVersionThan(std::string_view text, std::string_view other)
{
    return ns::text::compareNumeric(text, other) > 0;
}

bool present(std::optional<std::string_view> text)
{
    return text && !emptyOrWhitespace(text);
}

bool emptyOrWhitespace(std::optional<std::string_view> text)
{
    return text && ns::text::trimWhitespace(*text).empty();
}

std::optional<ns::Date> toDateWithFormat(std::string_view text, std::string_view format)
{
    ns::DateFormatter formatter;
    formatter.setDateFormat(format);
    formatter.setTimeZone(ns::TimeZone::defaultTimeZone());
    return formatter.dateFromString(text);
}

std::string trim(std::string_view text)
{
    return ns::text::trimWhitespaceAndNewlines(text);
}

bool validateEmail(std::string_view text)
{
    // The whole text must match: \A and \z, since "$" would also match before a final line end.
    static const std::string kWholeText = std::string("\\A(?:") + kEmailPattern + ")\\z";
    return regexlibadditions::isMatchedByRegex(text, kWholeText);
}

} // namespace zol
