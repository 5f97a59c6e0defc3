/*
 * Thin wrappers over the platform's file-location calls. cachesDir returns an empty string when
 * the search finds no directory, and getFilePathInBundle passes on the bundle's optional result.
 */
#include "news/NSFileManager+Directory.h"

#include "foundation/Bundle.h"
#include "foundation/FileManager.h"

namespace directory {

std::string homeDir()
{
    return ns::homeDirectory();
}

std::string documentsDir()
{
    // Documents is made by joining a path onto the home directory, not by a directory search.
    return ns::path::appendingPathComponent(homeDir(), "Documents");
}

std::string cachesDir()
{
    const std::vector<std::string> paths = ns::searchPathForDirectoriesInDomains(
        ns::SearchPathDirectory::Caches, ns::SearchPathDomainMask::User, true);
    return paths.empty() ? std::string() : paths.front();
}

std::string tmpDir()
{
    return ns::temporaryDirectory();
}

std::optional<std::string> getFilePathInBundle(std::string_view name, std::string_view type)
{
    return ns::Bundle::mainBundle()->pathForResource(name, type);
}

} // namespace directory
