#pragma once

// The drawings of the bundle's pictures: simple, clean shapes in the skins' colours (buttons,
// panels, arrows, crosses, dots, stripes, tiles, small symbols), and words in the picture's
// language where a picture carries them. The listing's art column picks the drawing, as
// "kind:argument:argument" ("disc:green:cross", "button:orange", "hint:up"). Pictures whose
// name marks a pressed or chosen state ("_on") come out darker than their "_off" twins.

#include <memory>
#include <string>
#include <string_view>

namespace cg {
class Context;
class Image;
} // namespace cg

namespace resources {

struct ImageFile;

class ImageArt {
public:
    ImageArt() = delete;

    /// Why the art column cannot be drawn ("unknown kind", "unknown symbol", ...), or empty.
    static std::string problem(std::string_view art);
    /// Draws the file's picture into a context of the file's size in points (top-left origin).
    static void draw(cg::Context& context, const ImageFile& file);
    /// The file's picture at the scale (pixels per point).
    static std::shared_ptr<const cg::Image> render(const ImageFile& file, double scale);
    /// Whether the file is the pressed, chosen or highlighted twin of a pair.
    static bool isPressedState(const ImageFile& file);
};

} // namespace resources
