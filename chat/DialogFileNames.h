#pragma once

// The names under which the feedback chat stores what the server names: a name from a reply or
// from a photo's address becomes a file directly in Documents, so it is cut to its last path
// component, and names that point nowhere or upwards are refused.

#include <optional>
#include <string>
#include <string_view>

namespace dialogfiles {

/// The last path component of `name`; none for "", "." and "..".
std::optional<std::string> safeFileName(std::string_view name);
/// The names of a photo taken into the chat at the whole second `stamp` ("%lld" of it), and of
/// its thumbnail.
std::string photoFileName(std::string_view stamp);
std::string thumbnailFileName(std::string_view stamp);
/// The file name a server photo's address carries after "name=" (the piece between the first
/// and any second "name="), made safe; none when the address has no "name=".
std::optional<std::string> photoNameInAddress(std::string_view address);

} // namespace dialogfiles
