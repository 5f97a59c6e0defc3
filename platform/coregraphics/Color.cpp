/*
 * Builds and compares colour values. Each factory clamps its inputs to 0..1 and records the model.
 * A grey stores its level in all three colour fields, so getRed can report it as red, green and
 * blue. A pattern keeps only its image and the default alpha of 1.
 */
#include "coregraphics/Color.h"

#include <algorithm>

namespace cg {

namespace {

double clampUnit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

Color Color::rgb(double red, double green, double blue, double alpha)
{
    Color color;
    color.m_model = Model::RGB;
    color.m_red = clampUnit(red);
    color.m_green = clampUnit(green);
    color.m_blue = clampUnit(blue);
    color.m_alpha = clampUnit(alpha);
    return color;
}

Color Color::white(double white, double alpha)
{
    Color color;
    color.m_model = Model::Gray;
    color.m_red = color.m_green = color.m_blue = clampUnit(white);
    color.m_alpha = clampUnit(alpha);
    return color;
}

Color Color::pattern(std::shared_ptr<const Image> image)
{
    Color color;
    color.m_model = Model::Pattern;
    color.m_pattern = std::move(image);
    return color;
}

std::vector<double> Color::components() const
{
    switch (m_model) {
    // Example: white(0.5, 0.2) gives {0.5, 0.2}; a pattern gives {1}.
    case Model::Gray: return {m_red, m_alpha};
    case Model::RGB: return {m_red, m_green, m_blue, m_alpha};
    case Model::Pattern: break;
    }
    return {m_alpha};
}

bool Color::getRed(double* red, double* green, double* blue, double* alpha) const
{
    if (m_model == Model::Pattern)
        return false;
    if (red)
        *red = m_red;
    if (green)
        *green = m_green;
    if (blue)
        *blue = m_blue;
    if (alpha)
        *alpha = m_alpha;
    return true;
}

bool Color::getWhite(double* white, double* alpha) const
{
    if (m_model != Model::Gray)
        return false;
    if (white)
        *white = m_red;
    if (alpha)
        *alpha = m_alpha;
    return true;
}

Color Color::withAlpha(double alpha) const
{
    Color color = *this;
    // A pattern keeps its alpha of 1 whatever value is passed.
    if (m_model != Model::Pattern)
        color.m_alpha = clampUnit(alpha);
    return color;
}

bool Color::operator==(const Color& other) const
{
    if (m_model != other.m_model || m_alpha != other.m_alpha)
        return false;
    // Patterns compare image pointers, not pixels, so two patterns made from separate copies of
    // one image are unequal.
    if (m_model == Model::Pattern)
        return m_pattern == other.m_pattern;
    return m_red == other.m_red && m_green == other.m_green && m_blue == other.m_blue;
}

} // namespace cg
