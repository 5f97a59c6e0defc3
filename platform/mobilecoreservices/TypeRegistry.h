#pragma once

// The platform's file-type registry, as far as uploads need it: the MIME type of a file name
// extension. The shared registry reads the system's table (/etc/mime.types, from the
// media-types package) once; a small built-in table of common types answers for extensions the
// system's table lacks, or for all of them when it is missing. Safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mcs {

/// What callers send for a file whose type the registry does not know.
inline constexpr const char* kDefaultMIMEType = "application/octet-stream";

class TypeRegistry {
public:
    static constexpr const char* kSystemTablePath = "/etc/mime.types";

    /// The registry of the system's table.
    static const TypeRegistry& shared();
    /// A registry of the table in the file at `path` ("type ext ext..." lines, "#" comments),
    /// over the built-in table.
    explicit TypeRegistry(const std::string& path);

    /// The MIME type of the extension (without the dot; any case); none when unknown.
    std::optional<std::string> mimeTypeForExtension(std::string_view extension) const;
    /// The MIME type of the extension, or kDefaultMIMEType when unknown.
    std::string mimeTypeForExtensionOrDefault(std::string_view extension) const;

private:
    std::unordered_map<std::string, std::string> m_types;
};

} // namespace mcs
