#pragma once

// A colour as the UI toolkit and the graphics context use it: grey with alpha, red-green-blue
// with alpha, or a pattern that tiles an image. Colours are values; components are 0 to 1.

#include <memory>
#include <vector>

namespace cg {

class Image;

class Color {
public:
    enum class Model { Gray, RGB, Pattern };

    /// Opaque black.
    Color() = default;

    static Color rgb(double red, double green, double blue, double alpha = 1);
    /// A grey level (0 black, 1 white) with alpha.
    static Color white(double white, double alpha = 1);
    /// A colour that fills by tiling the image, each tile the image's size in points. A pattern
    /// paints with its image's own alpha (its alpha is always 1).
    static Color pattern(std::shared_ptr<const Image> image);

    // The platform's named colours.
    static Color blackColor() { return white(0); }
    static Color darkGrayColor() { return white(1.0 / 3); }
    static Color lightGrayColor() { return white(2.0 / 3); }
    static Color whiteColor() { return white(1); }
    static Color grayColor() { return white(0.5); }
    static Color clearColor() { return white(0, 0); }
    static Color redColor() { return rgb(1, 0, 0); }
    static Color greenColor() { return rgb(0, 1, 0); }
    static Color blueColor() { return rgb(0, 0, 1); }
    static Color cyanColor() { return rgb(0, 1, 1); }
    static Color yellowColor() { return rgb(1, 1, 0); }
    static Color magentaColor() { return rgb(1, 0, 1); }
    static Color orangeColor() { return rgb(1, 0.5, 0); }
    static Color purpleColor() { return rgb(0.5, 0, 0.5); }
    static Color brownColor() { return rgb(0.6, 0.4, 0.2); }

    Model model() const { return m_model; }
    /// The components in the model's order, alpha last: grey and alpha (2), red, green, blue
    /// and alpha (4), or alpha alone for a pattern (1).
    std::vector<double> components() const;
    size_t numberOfComponents() const { return components().size(); }
    double alpha() const { return m_alpha; }

    /// Red, green, blue and alpha; a grey gives its level three times. False for a pattern.
    bool getRed(double* red, double* green, double* blue, double* alpha) const;
    /// The grey level and alpha; false unless the colour is grey.
    bool getWhite(double* white, double* alpha) const;
    /// The same colour with another alpha (a pattern is returned unchanged).
    Color withAlpha(double alpha) const;
    /// The pattern's image, or null for a plain colour.
    const std::shared_ptr<const Image>& patternImage() const { return m_pattern; }

    bool operator==(const Color& other) const;

private:
    Model m_model = Model::Gray;
    double m_red = 0;
    double m_green = 0;
    double m_blue = 0;
    double m_alpha = 1;
    std::shared_ptr<const Image> m_pattern;
};

} // namespace cg
