/*
 * Parses the tab-separated image listing into ImageEntry rows and expands each entry into the
 * concrete ImageFile names that a look-up asks for. parse cuts the text into lines, skips blank
 * and '#' lines, and fills one entry per row through parseRow. It then expands every entry with
 * files() and rejects two rows that yield the same scale-1 path. lookupName builds one name from
 * an entry, a skin, a language and a screen size; files(entry) calls it for each language and skin
 * pair, plus a tall twin when the entry has a tall suffix. read only loads the file and hands its
 * text to parse.
 */
#include "resources/tools/ImageCatalog.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace resources {

namespace {

// Nine fields, matching the nine names bound in parseRow; a row with any other count is rejected.
constexpr size_t kColumns = 9;

// Keeps empty fields ("a\t\tb" gives three parts). Text without the separator, even empty text,
// gives one part, so callers may always read parts[0].
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Accepts only whole decimal text from 1 to 4096. from_chars must consume every character, so
// "12px", "", "-3" and "0" all give none.
std::optional<int> number(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0 || value > 4096)
        return std::nullopt;
    return value;
}

// Splits "WxH" at the first 'x': "40x44" gives 40 by 44, while "40x" or "x44" fail because an
// empty side is not a number.
std::optional<PointSize> pointSize(std::string_view text)
{
    size_t times = text.find('x');
    if (times == std::string_view::npos)
        return std::nullopt;
    auto width = number(text.substr(0, times));
    auto height = number(text.substr(times + 1));
    if (!width || !height)
        return std::nullopt;
    return PointSize{*width, *height};
}

// The words of a picture: "-" for none, else one text a language, "\n" breaking a line.
std::optional<std::array<std::string, 3>> words(std::string_view text)
{
    std::array<std::string, 3> result;
    if (text == "-")
        return result;
    // Exactly one text per language, in kLanguages order, and none may be empty.
    std::vector<std::string_view> parts = split(text, '|');
    if (parts.size() != result.size())
        return std::nullopt;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty())
            return std::nullopt;
        std::string& out = result[i];
        // The two characters backslash and n become a newline, and ++at skips the n: "A\nB" in the
        // listing gives "A", a line break, "B". Any other backslash is kept as it stands.
        for (size_t at = 0; at < parts[i].size(); ++at) {
            if (parts[i].substr(at, 2) == "\\n") {
                out += '\n';
                ++at;
            } else {
                out += parts[i][at];
            }
        }
    }
    return result;
}

// The name with a suffix before its extension, if it has one the bundle's images use.
std::string withSuffix(std::string_view name, std::string_view suffix)
{
    // "tab.png" with "_en" gives "tab_en.png". A name with neither extension gets the suffix at
    // its end ("bg_shade" gives "bg_shade_5"). The size test keeps a bare ".png" from leaving an
    // empty stem.
    for (std::string_view extension : {std::string_view(".png"), std::string_view(".jpg")}) {
        if (name.size() > extension.size() && name.ends_with(extension)) {
            std::string_view stem = name.substr(0, name.size() - extension.size());
            return std::string(stem) + std::string(suffix) + std::string(extension);
        }
    }
    return std::string(name) + std::string(suffix);
}

// Parses one row into the entry; answers the reason when it is malformed.
std::optional<std::string> parseRow(std::string_view row, ImageEntry& entry)
{
    std::vector<std::string_view> columns = split(row, '\t');
    if (columns.size() != kColumns)
        return "expected " + std::to_string(kColumns) + " tab-separated columns, found " +
               std::to_string(columns.size());
    // The nine names follow the listing's column order; reordering them here silently misreads
    // every row.
    auto [name, size, tall, skins, lookup, localization, art, text, usedBy] =
        std::array<std::string_view, kColumns>{columns[0], columns[1], columns[2],
                                               columns[3], columns[4], columns[5],
                                               columns[6], columns[7], columns[8]};
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return std::string("the name is empty or has blanks around it");
    entry.name = name;

    // Parsed before the skins column because isSkinned depends on the lookup.
    if (lookup == "named")
        entry.lookup = Lookup::Named;
    else if (lookup == "skin")
        entry.lookup = Lookup::Skin;
    else if (lookup == "adaptive")
        entry.lookup = Lookup::Adaptive;
    else if (lookup == "tall")
        entry.lookup = Lookup::Tall;
    else if (lookup == "mc")
        entry.lookup = Lookup::MonthKit;
    else
        return "unknown lookup \"" + std::string(lookup) + "\"";

    // Only Skin and Adaptive look-ups name skins; every other look-up must write "-" and keeps the
    // defaults classic = true, makeup = false.
    if (entry.isSkinned()) {
        if (skins == "both") {
            entry.classic = entry.makeup = true;
        } else if (skins == "makeup") {
            entry.classic = false;
            entry.makeup = true;
        } else if (skins == "classic") {
            entry.classic = true;
            entry.makeup = false;
        } else {
            return "a skin look-up needs the skins both, makeup or classic, not \"" +
                   std::string(skins) + "\"";
        }
    } else if (skins != "-") {
        return std::string("only skin look-ups have skins");
    }

    // "WxH", optionally followed by one space and "cos:WxH": "40x44 cos:50x50" gives size 40x44
    // and makeupSize 50x50. An empty column still yields sizes[0], which then fails pointSize.
    std::vector<std::string_view> sizes = split(size, ' ');
    auto baseSize = pointSize(sizes[0]);
    if (!baseSize || sizes.size() > 2)
        return "bad size \"" + std::string(size) + "\" (WxH, then maybe cos:WxH)";
    entry.size = *baseSize;
    if (sizes.size() == 2) {
        // Relies on makeup having been set from the skins column above, so that column must be
        // parsed first.
        if (!sizes[1].starts_with("cos:") || !entry.makeup)
            return "bad size \"" + std::string(size) +
                   "\": only a makeup skin file has a cos: size";
        entry.makeupSize = pointSize(sizes[1].substr(4));
        if (!entry.makeupSize)
            return "bad size \"" + std::string(size) + "\"";
    }

    // "suffix:WxH", such as "_5:320x568". "_5" fits only Adaptive, and "-zol5" or "-568h" only
    // Tall, so every other look-up must write "-". Adaptive and Tall in turn must give a tall
    // form.
    if (tall != "-") {
        size_t colon = tall.find(':');
        auto tallSize =
            colon == std::string_view::npos ? std::nullopt : pointSize(tall.substr(colon + 1));
        std::string_view suffix = tall.substr(0, colon);
        bool fits = (suffix == "_5" && entry.lookup == Lookup::Adaptive) ||
                    ((suffix == "-zol5" || suffix == "-568h") && entry.lookup == Lookup::Tall);
        if (!tallSize || !fits)
            return "bad tall form \"" + std::string(tall) + "\" for this lookup";
        entry.tallSuffix = suffix;
        entry.tallSize = *tallSize;
    } else if (entry.lookup == Lookup::Adaptive || entry.lookup == Lookup::Tall) {
        return std::string("this lookup needs a tall form");
    }

    if (localization == "-")
        entry.localization = Localization::None;
    else if (localization == "key")
        entry.localization = Localization::Key;
    else if (localization == "lang")
        entry.localization = Localization::PerLanguage;
    else
        return "unknown localize value \"" + std::string(localization) + "\"";

    // Only emptiness is checked here; whether the art can be drawn is not judged by the catalog.
    if (art.empty())
        return std::string("no art");
    entry.art = art;
    auto pictureWords = words(text);
    if (!pictureWords)
        return "bad words \"" + std::string(text) + "\" (\"-\" or three texts split by |)";
    entry.words = *pictureWords;
    if (usedBy.empty())
        return std::string("no user named");
    entry.usedBy = usedBy;
    return std::nullopt;
}

// The classic skin has no prefix, so its files carry the plain name.
std::string_view prefix(Skin skin)
{
    return skin == Skin::Makeup ? kMakeupPrefix : std::string_view();
}

} // namespace

// Simplified Chinese uses the base name with no suffix. The final return covers a value outside
// the enum.
std::string_view languageSuffix(Language language)
{
    switch (language) {
    case Language::SimplifiedChinese: return "";
    case Language::English: return "_en";
    case Language::TraditionalChinese: return "_zh-Hant";
    }
    return "";
}

bool ImageFile::isJPEG() const
{
    return name.ends_with(".jpg");
}

std::string ImageFile::path(int scale) const
{
    std::string file = withSuffix(name, scale == 1 ? "" : "@" + std::to_string(scale) + "x");
    if (!file.ends_with(".png") && !file.ends_with(".jpg"))
        file += ".png";
    return file;
}

std::optional<std::string> lookupName(const ImageEntry& entry, Skin skin, Language language,
                                      bool bigScreen)
{
    // The language suffix goes on first, then the skin prefix, then the tall suffix. With Tall,
    // "-zol5", English and a big screen, "update_start" gives "update_start_en-zol5".
    std::string name = entry.localization == Localization::PerLanguage
                           ? withSuffix(entry.name, languageSuffix(language))
                           : entry.name;
    switch (entry.lookup) {
    case Lookup::Named:
    case Lookup::MonthKit: return name;
    case Lookup::Skin:
    case Lookup::Adaptive:
        // None when the entry lacks the asked skin's form. Named, MonthKit and Tall ignore the
        // skin entirely.
        if (!(skin == Skin::Makeup ? entry.makeup : entry.classic))
            return std::nullopt;
        name = std::string(prefix(skin)) + name;
        // Adaptive appends its suffix at the very end, even after an extension, whereas Tall
        // inserts it before the extension through withSuffix. Makeup on a big screen turns
        // "bg_shade" into "cos_bg_shade_5".
        if (entry.lookup == Lookup::Adaptive && bigScreen)
            name += entry.tallSuffix;
        return name;
    case Lookup::Tall: return bigScreen ? withSuffix(name, entry.tallSuffix) : name;
    }
    return std::nullopt;
}

std::optional<ImageCatalog> ImageCatalog::read(const std::string& path, std::string* error)
{
    // Read as binary so line endings reach parse untouched; parse strips a trailing '\r' itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = path + ": cannot open the image listing";
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    return parse(text.str(), path, error);
}

std::optional<ImageCatalog> ImageCatalog::parse(std::string_view text, std::string_view source,
                                                std::string* error)
{
    // Every failure reads "source:line: reason" when an error string was given.
    auto fail = [&](int line, const std::string& reason) {
        if (error)
            *error = std::string(source) + ":" + std::to_string(line) + ": " + reason;
        return std::nullopt;
    };
    ImageCatalog catalog;
    // Counts every line, blank and comment lines included, so reported numbers match the file.
    int line = 0;
    for (std::string_view row : split(text, '\n')) {
        ++line;
        if (!row.empty() && row.back() == '\r')
            row.remove_suffix(1);
        if (row.empty() || row.front() == '#')
            continue;
        ImageEntry entry;
        entry.line = line;
        if (auto reason = parseRow(row, entry))
            return fail(line, *reason);
        catalog.m_entries.push_back(std::move(entry));
    }
    // An empty listing is an error; the line reported is then the last one read.
    if (catalog.m_entries.empty())
        return fail(line, "the listing names no image");
    // Two rows must never stand for one file: the second would silently overwrite the first.
    std::set<std::string> paths;
    // Compared by scale-1 path, so "a" and "a.png" collide too, because both become "a.png".
    for (const ImageFile& file : catalog.files()) {
        if (!paths.insert(file.path(1)).second)
            return fail(file.entry->line, "\"" + file.name + "\" is also made by an earlier row");
    }
    return catalog;
}

// Linear search by the entry's listing name, not by the expanded look-up names. The first match
// wins.
const ImageEntry* ImageCatalog::find(std::string_view name) const
{
    for (const ImageEntry& entry : m_entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

std::vector<ImageFile> ImageCatalog::files() const
{
    std::vector<ImageFile> all;
    for (const ImageEntry& entry : m_entries) {
        std::vector<ImageFile> some = files(entry);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

// Each ImageFile points into the given entry, so the entry must outlive the result.
std::vector<ImageFile> ImageCatalog::files(const ImageEntry& entry)
{
    std::vector<ImageFile> result;
    // Entries without per-language words get only the Simplified Chinese form, which adds no
    // suffix.
    std::vector<Language> languages = {Language::SimplifiedChinese};
    if (entry.localization == Localization::PerLanguage)
        languages.assign(kLanguages.begin(), kLanguages.end());
    std::vector<Skin> skins = {Skin::Classic};
    if (entry.isSkinned()) {
        skins.clear();
        if (entry.classic)
            skins.push_back(Skin::Classic);
        if (entry.makeup)
            skins.push_back(Skin::Makeup);
    }
    // Language is the outer loop and skin the inner one, with each plain file followed by its tall
    // twin. A per-language, two-skin entry with a tall form yields 3 × 2 × 2 = 12 files.
    for (Language language : languages) {
        for (Skin skin : skins) {
            // A makeup file uses its own size when the listing gives one. Tall files use tallSize
            // whatever the skin.
            PointSize size =
                skin == Skin::Makeup && entry.makeupSize ? *entry.makeupSize : entry.size;
            // Dereferencing is sound because the skins list holds only skins whose flag is set, so
            // lookupName never gives none here.
            ImageFile file{&entry, *lookupName(entry, skin, language, false), size, skin, language,
                           false};
            result.push_back(file);
            if (!entry.tallSuffix.empty()) {
                file.name = *lookupName(entry, skin, language, true);
                file.size = entry.tallSize;
                file.tall = true;
                result.push_back(file);
            }
        }
    }
    return result;
}

} // namespace resources
