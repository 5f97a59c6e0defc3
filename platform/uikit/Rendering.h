#pragma once

// Screenshots: a view and its subtree drawn as the screen would show them (after a layout pass
// and a display pass that draws every stale content), as an image or a PNG file.

#include <optional>
#include <string>

#include "uikit/Types.h"

namespace ns {
class Error;
} // namespace ns

namespace ui {

class View;

/// The view's bounds as shown, at the scale (0: the screen's); null for an empty view.
ImageRef renderToImage(View& view, double scale = 0);
/// Writes renderToImage(view) as a PNG file (atomically); the error says what failed.
std::optional<ns::Error> renderToPNG(View& view, const std::string& path);

} // namespace ui
