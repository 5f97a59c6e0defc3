/*
 * Builds a map from lowercased file name extension to MIME type, first from a text table file and
 * then from a fixed list of common types. Because emplace never replaces an existing key, the
 * built-in list only fills extensions the file did not name, and within the file the first type
 * given for an extension wins. Lookups lowercase the query, and give nothing for an empty or
 * unknown extension. The shared instance is built from the system table on first use.
 */
#include "mobilecoreservices/TypeRegistry.h"
#include "foundation/Text.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace mcs {

namespace {

// The common types, for a system without a table (or one that lacks them).
constexpr std::pair<const char*, const char*> kBuiltInTypes[] = {
    {"amr", "audio/amr"},
    {"caf", "audio/x-caf"},
    {"css", "text/css"},
    {"gif", "image/gif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "application/javascript"},
    {"json", "application/json"},
    {"m4a", "audio/mp4"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"pdf", "application/pdf"},
    {"plist", "application/x-plist"},
    {"png", "image/png"},
    {"txt", "text/plain"},
    {"wav", "audio/x-wav"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
};

} // namespace

const TypeRegistry& TypeRegistry::shared()
{
    // Built on the first call only; C++ runs the initialization of a function-local static once,
    // even when several threads call at the same time.
    static const TypeRegistry registry(kSystemTablePath);
    return registry;
}

TypeRegistry::TypeRegistry(const std::string& path)
{
    // A missing or unreadable file leaves the stream failed, so the loop reads nothing and only
    // the built-in types remain.
    std::ifstream table(path);
    std::string line;
    while (std::getline(table, line)) {
        // Everything from '#' onward is dropped, which removes whole comment lines and trailing
        // comments before the line is split into words.
        if (auto comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        std::istringstream fields(line);
        std::string type;
        // Blank lines and lines whose first word has no '/' are skipped, so "not-a-type bad" adds
        // nothing.
        if (!(fields >> type) || type.find('/') == std::string::npos)
            continue;
        // An extension listed twice keeps its first type, as the system's readers do.
        for (std::string extension; fields >> extension;)
            m_types.emplace(ns::text::asciiLowercase(extension), type);
    }
    // Added after the file on purpose: a "png" the file already mapped keeps the file's type.
    for (const auto& [extension, type] : kBuiltInTypes)
        m_types.emplace(extension, type);
}

std::optional<std::string> TypeRegistry::mimeTypeForExtension(std::string_view extension) const
{
    if (extension.empty())
        return std::nullopt;
    // The query is lowercased the same way as the stored keys, so "PNG" finds "png".
    auto found = m_types.find(ns::text::asciiLowercase(extension));
    if (found == m_types.end())
        return std::nullopt;
    return found->second;
}

std::string TypeRegistry::mimeTypeForExtensionOrDefault(std::string_view extension) const
{
    return mimeTypeForExtension(extension).value_or(kDefaultMIMEType);
}

} // namespace mcs
