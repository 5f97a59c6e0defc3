#pragma once

// Image helpers of the NetKit tests: PNG replies of a known size and colour.

#include "coregraphics/Color.h"
#include "foundation/Data.h"

namespace netkit_testing {

/// A PNG file of `width` × `height` pixels filled with `color`.
ns::Data pngOfSize(int width, int height, const cg::Color& color);

} // namespace netkit_testing
