/*
 * Implements bundles on top of one process-wide registry that holds the main bundle and the
 * bundles cached by path. Each bundle reads its Info.plist and its list of language folders once,
 * under its own mutex. Resource lookups go through those cached contents. The search tries the top
 * folder first, then the folders chosen by preferredLocalizations, which matches user language
 * tags after canonicalLanguage folds spellings and Chinese aliases. String tables are read through
 * StringsFile and kept per path, failures included, so a broken table is logged only once.
 */
#include "foundation/Bundle.h"

#include <algorithm>
#include <map>

#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/StringsFile.h"
#include "foundation/Text.h"

namespace ns {

namespace {

constexpr const char* kInfoFileName = "Info.plist";
constexpr const char* kLanguageFolderExtension = "lproj";
constexpr const char* kStringTableExtension = "strings";
constexpr const char* kDefaultStringTable = "Localizable";
constexpr const char* kDefaultDevelopmentLanguage = "en";

struct Bundles {
    std::mutex mutex;
    std::shared_ptr<Bundle> main;
    // Bundles opened by path are kept, as the platform keeps them, so their string tables are
    // read once; a new main bundle path starts afresh.
    std::map<std::string, std::shared_ptr<Bundle>> byPath;
};

Bundles& bundles()
{
    static NoDestructor<Bundles> instance;
    return *instance;
}

// The folder of the running program plus "resources": where a bundle is when no one said.
std::string defaultMainBundlePath()
{
    std::string executable(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", executable.data(), executable.size());
    // readlink writes no terminator and returns -1 on failure, so the returned length alone sizes
    // the string. For example, "/opt/app/bin/run" gives "/opt/app/bin/resources". On failure the
    // relative "resources" resolves against the working directory.
    if (length <= 0)
        return "resources";
    executable.resize(static_cast<size_t>(length));
    return path::appendingPathComponent(path::deletingLastPathComponent(executable), "resources");
}

// A language tag in one spelling ("zh_CN" and "zh-cn" alike) with the platform's aliases
// resolved to the folder names bundles use.
std::string canonicalLanguage(std::string_view tag)
{
    // Lowercasing first makes every comparison below case-insensitive, so "zh_Hant_TW" becomes
    // "zh-hant-tw" and then "zh-hant". Other tags keep their region: "en_US" becomes "en-us".
    std::string canonical = text::lowercase(tag);
    std::replace(canonical.begin(), canonical.end(), '_', '-');
    if (canonical == "english")
        return "en";
    // Bare "zh" counts as Simplified. The prefixes end in a dash, so longer tags such as "zh-cn-x"
    // match without also matching some other word that starts with "zh-cn".
    if (canonical == "zh" || canonical.starts_with("zh-hans") || canonical == "zh-cn" ||
        canonical == "zh-sg" || canonical == "chinese" || canonical.starts_with("zh-cn-") ||
        canonical.starts_with("zh-sg-")) {
        return "zh-hans";
    }
    if (canonical.starts_with("zh-hant") || canonical == "zh-tw" || canonical == "zh-hk" ||
        canonical == "zh-mo" || canonical.starts_with("zh-tw-") ||
        canonical.starts_with("zh-hk-") || canonical.starts_with("zh-mo-")) {
        return "zh-hant";
    }
    return canonical;
}

// The folder among `localizations` that serves the language `tag`: the same language, else the
// tag with its last subtags dropped one by one ("en-us" → "en").
std::optional<std::string> bestMatch(std::string_view tag,
                                     const std::vector<std::string>& localizations)
{
    std::string wanted = canonicalLanguage(tag);
    for (;;) {
        // Both sides are canonicalised, so a folder named "zh_CN" serves "zh-Hans". The folder's
        // own spelling is returned because it names the directory on disk.
        for (const std::string& localization : localizations) {
            if (canonicalLanguage(localization) == wanted)
                return localization;
        }
        size_t dash = wanted.rfind('-');
        if (dash == std::string::npos)
            return std::nullopt;
        // "zh" canonicalises back to "zh-hans": only a shorter tag is a new one to try.
        std::string shorter = canonicalLanguage(wanted.substr(0, dash));
        // For example, "zh-hant-tw" canonicalises to "zh-hant". With no such folder it shortens to
        // "zh", which becomes "zh-hans", the same length (7 against 7), so the search stops.
        // Traditional Chinese therefore never falls back to Simplified.
        if (shorter.size() >= wanted.size())
            return std::nullopt;
        wanted = std::move(shorter);
    }
}

} // namespace

std::shared_ptr<Bundle> Bundle::mainBundle()
{
    auto& all = bundles();
    std::lock_guard lock(all.mutex);
    // The main bundle is created on first call without checking that its folder exists, unlike
    // bundleWithPath.
    if (!all.main)
        all.main = std::make_shared<Bundle>(Key{}, defaultMainBundlePath());
    return all.main;
}

void Bundle::setMainBundlePath(const std::string& path)
{
    auto bundle = std::make_shared<Bundle>(Key{}, path);
    auto& all = bundles();
    std::lock_guard lock(all.mutex);
    all.main = std::move(bundle);
    // Clearing byPath drops the cached bundles and their string tables. Callers still holding
    // earlier shared_ptrs keep those bundles alive.
    all.byPath.clear();
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path)
{
    bool isDirectory = false;
    // Existence is checked on every call, before the cache is consulted, so a folder removed after
    // caching yields nullptr.
    if (!FileManager::defaultManager().fileExistsAtPath(path, &isDirectory) || !isDirectory)
        return nullptr;
    auto& all = bundles();
    std::lock_guard lock(all.mutex);
    // operator[] inserts an empty pointer for a new path, which the next line fills. Paths are
    // compared as plain strings, so "a/b" and "a/b/" get separate Bundles.
    auto& bundle = all.byPath[path];
    if (!bundle)
        bundle = std::make_shared<Bundle>(Key{}, path);
    return bundle;
}

// Key is private to Bundle, so only Bundle's own factories can reach this constructor through
// make_shared.
Bundle::Bundle(Key, std::string path) : m_path(std::move(path)) {}

const Bundle::Contents& Bundle::contents() const
{
    // One lock covers the whole load, so concurrent first callers read the folder once. The
    // returned reference stays valid because nothing resets m_contents after loaded is set.
    std::lock_guard lock(m_mutex);
    if (m_contents.loaded)
        return m_contents;
    auto& files = FileManager::defaultManager();
    std::string infoPath = path::appendingPathComponent(m_path, kInfoFileName);
    if (files.fileExistsAtPath(infoPath)) {
        std::optional<Error> error;
        auto info = PropertyListSerialization::propertyListWithContentsOfFile(infoPath, &error);
        // An Info.plist that fails to parse, or holds a non-dictionary, is logged and leaves info
        // empty. loaded still becomes true, so the file is not read again.
        if (info && info->isDictionary())
            m_contents.info = info->asDictionary();
        else
            ns::log("Bundle: %@", error ? error->localizedDescription()
                                        : "\"" + infoPath + "\" does not hold a dictionary");
    }
    if (auto names = files.contentsOfDirectoryAtPath(m_path)) {
        for (const std::string& name : *names) {
            bool isDirectory = false;
            if (path::pathExtension(name) == kLanguageFolderExtension &&
                files.fileExistsAtPath(path::appendingPathComponent(m_path, name), &isDirectory) &&
                isDirectory) {
                // Only directory entries ending in ".lproj" count, and "zh-Hans.lproj" is recorded
                // as "zh-Hans".
                m_contents.localizations.push_back(path::deletingPathExtension(name));
            }
        }
    }
    m_contents.loaded = true;
    return m_contents;
}

Dictionary Bundle::infoDictionary() const
{
    return contents().info;
}

Value Bundle::objectForInfoDictionaryKey(std::string_view key) const
{
    return contents().info.get(key);
}

std::optional<std::string> Bundle::bundleIdentifier() const
{
    const Value* identifier = contents().info.find(kBundleIdentifierKey);
    if (identifier && identifier->isString())
        return identifier->asString();
    return std::nullopt;
}

std::vector<std::string> Bundle::localizations() const
{
    return contents().localizations;
}

std::string Bundle::developmentLocalization() const
{
    const Value* region = contents().info.find(kBundleDevelopmentRegionKey);
    // An empty region string falls back to "en", just as a missing or non-string one does.
    if (region && region->isString() && !region->asString().empty())
        return region->asString();
    return kDefaultDevelopmentLanguage;
}

std::vector<std::string> Bundle::preferredLocalizations() const
{
    const std::vector<std::string>& available = contents().localizations;
    std::vector<std::string> order;
    // Only the first user language with a matching folder is used, so the result has at most two
    // entries. For example, preferences ["fr", "zh-TW"] with folders ["en", "zh-Hant"] and
    // development "en" give ["zh-Hant", "en"].
    for (const std::string& language : Locale::preferredLanguages()) {
        if (auto match = bestMatch(language, available)) {
            order.push_back(*match);
            break;
        }
    }
    // The find keeps the development folder from being listed twice when it already came first.
    if (auto development = bestMatch(developmentLocalization(), available);
        development && std::find(order.begin(), order.end(), *development) == order.end()) {
        order.push_back(*development);
    }
    return order;
}

std::optional<std::string> Bundle::pathForResource(std::string_view name,
                                                   std::string_view type) const
{
    if (name.empty())
        return std::nullopt;
    std::string file = path::appendingPathExtension(name, type);
    auto& files = FileManager::defaultManager();
    std::string candidate = path::appendingPathComponent(m_path, file);
    // The top level wins over every language folder, so an unlocalised copy hides any localised
    // file of the same name.
    if (files.fileExistsAtPath(candidate))
        return candidate;
    for (const std::string& language : preferredLocalizations()) {
        std::string folder = path::appendingPathExtension(language, kLanguageFolderExtension);
        // For example, "zh-Hans" and "Menu.strings" give "<bundle>/zh-Hans.lproj/Menu.strings".
        candidate =
            path::appendingPathComponent(path::appendingPathComponent(m_path, folder), file);
        if (files.fileExistsAtPath(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<Dictionary> Bundle::stringTable(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // A hit returns the stored result, including nullopt for a table that failed to load, so
    // failures are neither re-read nor re-logged.
    if (auto found = m_tables.find(path); found != m_tables.end())
        return found->second;
    std::optional<Error> error;
    auto table = StringsFile::contentsOfFile(path, &error);
    if (!table)
        ns::log("Bundle: %@", error->localizedDescription());
    m_tables.emplace(path, table);
    return table;
}

std::string Bundle::localizedStringForKey(std::string_view key, std::string_view value,
                                          std::string_view table) const
{
    std::string tableName(table.empty() ? kDefaultStringTable : table);
    // Only the first "<table>.strings" that pathForResource finds is consulted. A key missing from
    // it does not fall through to the development language's table.
    if (auto path = pathForResource(tableName, kStringTableExtension)) {
        // pathForResource has released m_mutex by now, and stringTable takes it again. This
        // ordering matters because std::mutex is not recursive.
        if (auto strings = stringTable(*path)) {
            if (const Value* text = strings->find(key); text && text->isString())
                return text->asString();
        }
    }
    // For example, key "OK" with no table entry returns value "Okay" when one is given, else "OK".
    return std::string(value.empty() ? key : value);
}

} // namespace ns
