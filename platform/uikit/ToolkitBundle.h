#pragma once

// The toolkit's own bundle: the string tables of the texts its controls show in the user's
// language (the keys "ON" and "OFF" of a switch's labels, for instance), in the folder
// Toolkit.bundle beside the toolkit's sources, found by the path built into the program. Main
// thread only.

#include <memory>
#include <optional>
#include <string>

namespace ns {
class Bundle;
} // namespace ns

namespace ui {

/// The toolkit's bundle, or null when its folder cannot be found.
std::shared_ptr<ns::Bundle> toolkitBundle();
/// Makes toolkitBundle look in `path` instead (none: the built-in place again); tests use it,
/// and each test starts with the built-in place.
void setToolkitBundlePath(std::optional<std::string> path);

} // namespace ui
