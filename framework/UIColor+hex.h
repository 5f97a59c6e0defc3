#pragma once

// Colours written as 0xRRGGBB numbers, the way the app's screens give them, and the reverse for
// tracing a colour.

#include <cstdint>
#include <string>

#include "uikit/Types.h"

namespace hex {

/// Red from bits 16 to 23, green from bits 8 to 15, blue from bits 0 to 7 (each ÷ 255), with the
/// alpha; bits above 23 are ignored.
ui::Color colorWithHex(int64_t value, double alpha);
/// The same, opaque.
ui::Color colorWithHex(int64_t value);
/// "#rrggbb" in lower-case hexadecimal, each component × 255 truncated; a grey counts as the RGB
/// colour of its level; a pattern gives "#FFFFFF".
std::string hexFromUIColor(const ui::Color& color);

} // namespace hex
