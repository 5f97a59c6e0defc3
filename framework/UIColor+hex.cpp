#include "framework/UIColor+hex.h"

#include "foundation/Format.h"

namespace hex {

namespace {

double component(int64_t value, int shift)
{
    return static_cast<double>((value >> shift) & 0xFF) / 255.0;
}

// A component of 0...1 as the byte the hex text shows: × 255, truncated, kept within a byte.
int byteOf(double component)
{
    const int byte = static_cast<int>(component * 255);
    return byte < 0 ? 0 : byte > 255 ? 255 : byte;
}

} // namespace

ui::Color colorWithHex(int64_t value, double alpha)
{
    return ui::Color::rgb(component(value, 16), component(value, 8), component(value, 0), alpha);
}

ui::Color colorWithHex(int64_t value)
{
    return colorWithHex(value, 1);
}

std::string hexFromUIColor(const ui::Color& color)
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    // getRed answers a grey's level three times, which is the RGB colour of that grey.
    if (!color.getRed(&red, &green, &blue, &alpha))
        return "#FFFFFF";
    // Two digits a component: "#010203" must not read back as "#123".
    return ns::format("#%02x%02x%02x", byteOf(red), byteOf(green), byteOf(blue));
}

} // namespace hex
