#include "core/NSString+Zol.h"

#include <mutex>
#include <unordered_set>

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

// Texts without an entry, for the tests of screens. The reminder rebuild localizes on a thread
// of its own, hence the lock.
struct MissLog {
    std::mutex mutex;
    bool recording = false;
    std::vector<std::string> misses;
    std::unordered_set<std::string> seen;
};

MissLog& missLog()
{
    static ns::NoDestructor<MissLog> log;
    return *log;
}

void recordMiss(std::string_view text)
{
    auto& log = missLog();
    std::lock_guard lock(log.mutex);
    if (log.recording && log.seen.emplace(text).second)
        log.misses.emplace_back(text);
}

// A provider installed by one test must not answer in the next; the per-test reset also starts
// the miss log, which only test programs run.
[[maybe_unused]] const bool kResetRegistered = [] {
    ns::testing::registerPerTestReset([] {
        setCurrentLanguageProvider({});
        auto& log = missLog();
        std::lock_guard lock(log.mutex);
        log.recording = true;
        log.misses.clear();
        log.seen.clear();
    });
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

// The main bundle's folder of the language, which holds its default string table; none when the
// app has no such folder.
std::shared_ptr<ns::Bundle> languageFolder(std::string_view language)
{
    if (language.empty())
        return nullptr;
    auto folder = ns::Bundle::mainBundle()->pathForResource(language, kLanguageFolderType);
    if (!folder)
        return nullptr;
    return ns::Bundle::bundleWithPath(*folder);
}

// The folder's entry for the text. The bundle answers the default value it is given for a key
// its table lacks; no entry of the tables holds this control character.
std::optional<std::string> entryFor(const ns::Bundle& folder, std::string_view text)
{
    static constexpr std::string_view kNoEntry = "\x1f";
    std::string entry = folder.localizedStringForKey(text, kNoEntry, "");
    if (entry == kNoEntry)
        return std::nullopt;
    return entry;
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
    if (text.empty())
        return {};
    auto folder = languageFolder(currentLanguage());
    if (!folder)
        folder = languageFolder(kFallbackLanguage);
    if (folder) {
        if (auto entry = entryFor(*folder, text))
            return *entry;
    }
    recordMiss(text);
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

namespace zol::testing {

std::vector<std::string> localizeMisses()
{
    auto& log = missLog();
    std::lock_guard lock(log.mutex);
    return log.misses;
}

void resetLocalizeMisses()
{
    auto& log = missLog();
    std::lock_guard lock(log.mutex);
    log.misses.clear();
    log.seen.clear();
}

} // namespace zol::testing
