#pragma once

// The listing of the app bundle's images (resources/images.tsv): one entry a picture the app
// looks up by name, with its size, its skin and screen-size forms, how it is looked up, whether
// the string tables name it per language, what to draw and where it is used. The image
// generator draws every file an entry stands for; the resources tests check that each entry's
// lookup finds its files. See the head of images.tsv for the columns.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resources {

struct PointSize {
    int width = 0;
    int height = 0;

    bool operator==(const PointSize&) const = default;
};

/// How the app finds the picture.
enum class Lookup {
    Named,    // the platform's look-up by name
    Skin,     // the skin's prefix ("cos_" for the makeup skin) before the name
    Adaptive, // the skin look-up of the name, with "_5" after it on a big screen
    Tall,     // the name on a small screen, its tall form on a big one
    MonthKit, // the calendar library's look-up: the "@2x" file on scale 2, the plain one else
};

/// Whether the name passes through the string tables on its way to the look-up.
enum class Localization {
    None,        // used as it stands
    Key,         // passed through the tables, which map it to itself
    PerLanguage, // a picture with words: one file a language
};

enum class Skin { Classic, Makeup };

/// The app's languages, in the order of the listing's words column.
enum class Language { SimplifiedChinese = 0, English = 1, TraditionalChinese = 2 };
inline constexpr std::array<Language, 3> kLanguages = {
    Language::SimplifiedChinese, Language::English, Language::TraditionalChinese};
/// What the string tables append to a picture key in the language ("", "_en", "_zh-Hant").
std::string_view languageSuffix(Language language);

/// The makeup skin's resource prefix.
inline constexpr std::string_view kMakeupPrefix = "cos_";

struct ImageEntry {
    std::string name;
    PointSize size;
    std::optional<PointSize> makeupSize; // the "cos_" file's own size, when it differs
    std::string tallSuffix;              // "_5", "-zol5", "-568h", or empty
    PointSize tallSize;
    bool classic = true; // skin look-ups: the plain name exists (the classic skin shows it)
    bool makeup = false; // skin look-ups: the "cos_" name exists
    Lookup lookup = Lookup::Named;
    Localization localization = Localization::None;
    std::string art;
    std::array<std::string, 3> words; // by Language; empty when the picture has none
    std::string usedBy;
    int line = 0; // in the listing

    bool isSkinned() const { return lookup == Lookup::Skin || lookup == Lookup::Adaptive; }
};

/// One picture file of the bundle, drawn at scale 1 and 2.
struct ImageFile {
    const ImageEntry* entry = nullptr;
    std::string name; // the complete name a look-up asks for: "cos_tab_home_en", "voice1.jpg"
    PointSize size;
    Skin skin = Skin::Classic; // whose colours it is drawn in
    Language language = Language::SimplifiedChinese;
    bool tall = false;

    bool isJPEG() const;
    /// The file's path below the resource directory at the scale: "voice1@2x.jpg",
    /// "MonthKit.bundle/Images/calendar/Month Calendar Left Arrow.png".
    std::string path(int scale) const;
};

/// The name as the look-up of the entry's kind asks for it in the skin and language, on a big
/// screen or not: "cos_bg_shade_5", "update_start_en-zol5". None when the skin has no such
/// picture (the classic skin's "red_small").
std::optional<std::string> lookupName(const ImageEntry& entry, Skin skin, Language language,
                                      bool bigScreen);

class ImageCatalog {
public:
    /// Reads the listing; none, with "file:line: reason" in the error, when a row is malformed.
    static std::optional<ImageCatalog> read(const std::string& path, std::string* error);
    /// Parses listing text; `source` names it in errors.
    static std::optional<ImageCatalog> parse(std::string_view text, std::string_view source,
                                             std::string* error);

    const std::vector<ImageEntry>& entries() const { return m_entries; }
    const ImageEntry* find(std::string_view name) const;
    /// Every file of every entry, in listing order.
    std::vector<ImageFile> files() const;
    /// The files one entry stands for: each language's name, each skin's prefix, the tall form.
    static std::vector<ImageFile> files(const ImageEntry& entry);

private:
    std::vector<ImageEntry> m_entries;
};

} // namespace resources
