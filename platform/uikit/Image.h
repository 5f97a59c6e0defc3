#pragma once

// The toolkit's image look-ups over cg::Image: images by name from the app's resources (the
// "@2x" file preferred on a scale-2 screen, cached for the run), from files and from data. The
// resource directory is the main bundle's; the program and tests set it at start-up. Safe on
// any thread.

#include <optional>
#include <string>
#include <string_view>

#include "uikit/Types.h"

namespace ns {
class Data;
} // namespace ns

namespace ui {

class Image {
public:
    Image() = delete;

    /// The image of that name among the resources: the name may carry a sub-path and may
    /// omit ".png"; null when no file matches. Found images are cached by name.
    static ImageRef named(std::string_view name);
    /// Reads an image file ("@2x" in its name gives scale 2); null when it cannot.
    static ImageRef withContentsOfFile(const std::string& path);
    /// Decodes image bytes (PNG, JPEG, TIFF, GIF, BMP, ICO, CUR) at the scale; null for other data.
    static ImageRef withData(const ns::Data& data, double scale = 1);

    /// Where named() looks: the main bundle's resource directory.
    static void setResourceDirectory(std::string directory);
    static std::string resourceDirectory();
    /// Forgets the cached named images (after the resources or the screen scale changed).
    static void clearCache();
};

} // namespace ui
