/*
 * Computes the rectangle that content of a given size takes inside bounds for each content mode,
 * scaling only in the aspect modes.
 */
#include "uikit/Types.h"

#include <algorithm>

namespace ui {

Rect contentRect(ContentMode mode, Size contentSize, const Rect& bounds)
{
    double w = contentSize.width;
    double h = contentSize.height;
    double bw = bounds.size.width;
    double bh = bounds.size.height;
    double x = bounds.origin.x;
    double y = bounds.origin.y;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // Content with a zero or negative side cannot be scaled, so it fills the bounds.
        if (w <= 0 || h <= 0)
            return bounds;
        // Example: 100×50 content in 200×200 bounds. Fit uses min(2,4)=2, giving 200×100 offset 50
        // down. Fill uses max(2,4)=4, giving 400×200 offset 100 to the left.
        double factor = mode == ContentMode::ScaleAspectFit ? std::min(bw / w, bh / h)
                                                            : std::max(bw / w, bh / h);
        double sw = w * factor;
        double sh = h * factor;
        return Rect(x + (bw - sw) / 2, y + (bh - sh) / 2, sw, sh);
    }
    // The unscaled modes keep the content's size, so larger content gets negative offsets and
    // overhangs the bounds.
    case ContentMode::Center: return Rect(x + (bw - w) / 2, y + (bh - h) / 2, w, h);
    case ContentMode::Top: return Rect(x + (bw - w) / 2, y, w, h);
    case ContentMode::Bottom: return Rect(x + (bw - w) / 2, y + bh - h, w, h);
    case ContentMode::Left: return Rect(x, y + (bh - h) / 2, w, h);
    case ContentMode::Right: return Rect(x + bw - w, y + (bh - h) / 2, w, h);
    case ContentMode::TopLeft: return Rect(x, y, w, h);
    case ContentMode::TopRight: return Rect(x + bw - w, y, w, h);
    case ContentMode::BottomLeft: return Rect(x, y + bh - h, w, h);
    case ContentMode::BottomRight: return Rect(x + bw - w, y + bh - h, w, h);
    }
    // Reached only for a value outside the enumerators.
    return bounds;
}

} // namespace ui
