/*
 * Makes the app's fixed blue, and rebuilds a colour with another alpha.
 */
#include "framework/UIColor+Zol.h"

#include <vector>

namespace zol {

ui::Color systemBlueColor()
{
    return ui::Color::rgb(0.22, 0.33, 0.53, 1);
}

ui::Color changeAlphaTo(const ui::Color& color, float alpha)
{
    std::vector<double> components = color.components();
    // Padding with zeros keeps indexes 0 to 2 in range for colours with fewer components.
    components.resize(3, 0);
    return ui::Color::rgb(components[0], components[1], components[2], alpha);
}

} // namespace zol
