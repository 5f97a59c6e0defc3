/*
 * Turns names from the server or from a photo's address into bare file names for Documents, and
 * builds the stored names of a photo taken into the chat and of its thumbnail. The functions keep
 * no state, and photoNameInAddress ends by passing its piece through safeFileName.
 */
#include "chat/DialogFileNames.h"

namespace dialogfiles {

namespace {

constexpr std::string_view kNameMarker = "name=";

} // namespace

std::optional<std::string> safeFileName(std::string_view name)
{
    // Everything up to and including the last slash is dropped, so "a/b/c.png" gives "c.png",
    // while "dir/" gives "", which is refused.
    const size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return std::string(name);
}

std::string photoFileName(std::string_view stamp)
{
    return "vazera" + std::string(stamp) + ".png";
}

std::string thumbnailFileName(std::string_view stamp)
{
    return "compressvazera" + std::string(stamp) + ".png";
}

std::optional<std::string> photoNameInAddress(std::string_view address)
{
    const size_t marker = address.find(kNameMarker);
    if (marker == std::string_view::npos)
        return std::nullopt;
    std::string_view piece = address.substr(marker + kNameMarker.size());
    piece = piece.substr(0, piece.find(kNameMarker));
    return safeFileName(piece);
}

} // namespace dialogfiles
