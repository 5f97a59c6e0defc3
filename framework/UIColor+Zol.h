#pragma once

// Two colour operations: the app's own blue and a colour with another alpha.

#include "uikit/Types.h"

namespace zol {

/// Red 0.22, green 0.33, blue 0.53, opaque.
ui::Color systemBlueColor();
/// The colour's first three components taken as red, green and blue, with the alpha. Meant for
/// RGB colours: a grey's level and alpha would be read as red and green.
ui::Color changeAlphaTo(const ui::Color& color, float alpha);

} // namespace zol
