#pragma once

// The toolkit's image look-ups over cg::Image: images by name from the app's resources (the
// "@2x" file preferred on a scale-2 screen, cached for the run), from files and from data. The
// resource directory is the main bundle's; the program and tests set it at start-up. In test
// programs the names that find no picture are kept in a miss log, so that a screen test can
// show that its screen found every picture it asked for. Safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/Types.h"

namespace ns {
class Data;
} // namespace ns

namespace ui {

class Image {
public:
    Image() = delete;

    /// How a look-up by name treats a name that matches no file.
    enum class Lookup {
        Required, ///< the caller expects the picture: a miss goes into the miss log
        Optional, ///< a probe whose miss is by design (a form tried before another, a picture
                  ///< that only some skins have): a miss is not logged
    };

    /// The image of that name among the resources: the name may carry a sub-path and may
    /// omit ".png"; null when no file matches. Found images are cached by name.
    static ImageRef named(std::string_view name, Lookup lookup = Lookup::Required);
    /// Reads an image file ("@2x" in its name gives scale 2); null when it cannot.
    static ImageRef withContentsOfFile(const std::string& path);
    /// Decodes image bytes (PNG, JPEG, TIFF, GIF, BMP, ICO, CUR) at the scale; null for other data.
    static ImageRef withData(const ns::Data& data, double scale = 1);

    /// Where named() looks: the main bundle's resource directory.
    static void setResourceDirectory(std::string directory);
    static std::string resourceDirectory();
    /// Forgets the cached named images (after the resources or the screen scale changed).
    static void clearCache();

    /// The names (without ".png") that required look-ups found no file for, each once, in the
    /// order first asked. Kept only in test programs: their per-test reset switches the log on
    /// and empties it before each test.
    static std::vector<std::string> missedNames();
};

} // namespace ui
