#pragma once

// The news module's file locations: the app's home directory and its standard directories in
// the sandbox, and the paths of bundle resources.

#include <optional>
#include <string>
#include <string_view>

namespace directory {

/// The app's home directory.
std::string homeDir();
/// The home directory's "Documents".
std::string documentsDir();
/// The user's first caches directory.
std::string cachesDir();
/// The temporary directory.
std::string tmpDir();
/// The main bundle's path of the resource `name` of the type (extension), none when absent.
std::optional<std::string> getFilePathInBundle(std::string_view name, std::string_view type);

} // namespace directory
