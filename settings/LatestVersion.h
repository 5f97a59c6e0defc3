#pragma once

// The version check of the about screen and the general settings list: the server names the
// latest version of the app, and the installed one (the bundle's "CFBundleVersion") is the latest
// unless the server's is newer, compared part by part as numbers ("2.10" is newer than "2.9").
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

inline constexpr const char* kLatestVersionPath = "/update_manager/get_latest_version/";
/// The server's version when it knows of none.
inline constexpr const char* kVersionNotFound = "not_found";

/// The installed version, "" when the bundle names none.
std::string installedVersion();
/// Whether the installed version is the latest by the server's `serverVersion`.
bool isLatestVersion(std::string_view serverVersion);

/// Posts the version request (the common parameters only) and hands `done` whether the
/// installed version is the latest. A failed request, or a reply without a version, calls
/// nothing: what the screen shows stays as it was. With `traceLabel` the reply is traced under it.
void requestLatestVersion(std::optional<std::string> traceLabel,
                          std::function<void(bool isLatest)> done);

} // namespace settings
