#pragma once

// ns::Bundle is a folder of resources: the app's main bundle (the build's resources/ folder,
// whose path the program sets at start-up and the test main before each test) or any folder
// opened by path, such as one language's "zh-Hans.lproj". It answers the Info dictionary
// (Info.plist at the folder's top: bundle identifier, executable, versions), finds resources by
// name and type, and looks texts up in string tables (".strings" files, see StringsFile.h).
//
// Resources are searched as the platform searches them: the folder's top level first, then the
// language folder ("<language>.lproj") that best matches the user's preferred languages (which
// follow the user default "AppleLanguages"), then the development language's folder
// (CFBundleDevelopmentRegion, "en" by default). "zh-Hans-CN", "zh-CN" and "zh" match
// "zh-Hans"; "zh-Hant-TW", "zh-TW" and "zh-HK" match "zh-Hant"; "en-US" matches "en". A folder
// is read on first use and string tables are kept once read. Safe from any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Value.h"

namespace ns {

/// The Info dictionary's keys that the app reads.
inline constexpr const char* kBundleIdentifierKey = "CFBundleIdentifier";
inline constexpr const char* kBundleExecutableKey = "CFBundleExecutable";
inline constexpr const char* kBundleVersionKey = "CFBundleVersion";
inline constexpr const char* kBundleShortVersionStringKey = "CFBundleShortVersionString";
inline constexpr const char* kBundleNameKey = "CFBundleName";
inline constexpr const char* kBundleDisplayNameKey = "CFBundleDisplayName";
inline constexpr const char* kBundleDevelopmentRegionKey = "CFBundleDevelopmentRegion";

class Bundle {
    struct Key {};

public:
    /// The main bundle (its folder need not exist: it then has no resources).
    static std::shared_ptr<Bundle> mainBundle();
    /// Makes the folder at `path` the main bundle.
    static void setMainBundlePath(const std::string& path);
    /// A bundle of the folder at `path`; nullptr when no folder exists there.
    static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

    Bundle(Key, std::string path);

    const std::string& bundlePath() const { return m_path; }
    /// Where the resources are: the bundle's folder itself.
    const std::string& resourcePath() const { return m_path; }

    /// The contents of Info.plist at the bundle's top; empty when there is none.
    Dictionary infoDictionary() const;
    Value objectForInfoDictionaryKey(std::string_view key) const;
    std::optional<std::string> bundleIdentifier() const;

    /// The path of the resource "name.type" (or "name" when `type` is empty), searched at the
    /// top level, then in the preferred language's folder, then in the development language's.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
    /// The text for `key` in the string table `table` ("Localizable" when empty) of the
    /// preferred language; when there is none, `value` if it is not empty, else the key.
    std::string localizedStringForKey(std::string_view key, std::string_view value = {},
                                      std::string_view table = {}) const;

    /// The language folders the bundle has ("en", "zh-Hans", ...), sorted.
    std::vector<std::string> localizations() const;
    /// CFBundleDevelopmentRegion, or "en".
    std::string developmentLocalization() const;
    /// The bundle's languages in search order: the best match of the user's preferred
    /// languages, then the development language (when the bundle has them).
    std::vector<std::string> preferredLocalizations() const;

private:
    struct Contents {
        bool loaded = false;
        Dictionary info;
        std::vector<std::string> localizations;
    };
    const Contents& contents() const;
    std::optional<Dictionary> stringTable(const std::string& path) const;

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable Contents m_contents;
    mutable std::unordered_map<std::string, std::optional<Dictionary>> m_tables;
};

} // namespace ns
