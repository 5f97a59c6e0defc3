#pragma once

// The toolkit's shared vocabulary: the drawing layer's geometry, colour, font and image types
// under the toolkit's names, and the enumerations several view classes use (content modes,
// autoresizing masks), with the platform's numeric values.

#include <memory>
#include <optional>

#include "coregraphics/AffineTransform.h"
#include "coregraphics/Color.h"
#include "coregraphics/Font.h"
#include "coregraphics/Geometry.h"
#include "coregraphics/Image.h"
#include "coregraphics/TextLayout.h"

namespace ui {

using cg::AffineTransform;
using cg::Color;
using cg::EdgeInsets;
using cg::Font;
using cg::LineBreakMode;
using cg::Point;
using cg::Rect;
using cg::Size;
using cg::TextAlignment;
using ImageRef = cg::ImageRef;

/// How a view shows its content when its bounds differ from the content's size.
enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

/// Which parts of a view stretch when its superview's size changes (combine with |).
enum AutoresizingMask : unsigned {
    kAutoresizingNone = 0,
    kAutoresizingFlexibleLeftMargin = 1 << 0,
    kAutoresizingFlexibleWidth = 1 << 1,
    kAutoresizingFlexibleRightMargin = 1 << 2,
    kAutoresizingFlexibleTopMargin = 1 << 3,
    kAutoresizingFlexibleHeight = 1 << 4,
    kAutoresizingFlexibleBottomMargin = 1 << 5,
};

/// Which bar height an image set on a bar or a control is meant for.
enum class BarMetrics { Default = 0, LandscapePhone = 1 };

/// How a bar's or a segmented control's titles are drawn; unset fields keep the defaults of
/// the view that draws them.
struct TitleTextAttributes {
    std::optional<Color> textColor;
    std::optional<Font> font;
    std::optional<Color> shadowColor;
    std::optional<Size> shadowOffset;
};

/// The look of a navigation bar or toolbar (the platform's values): light, or dark with white
/// titles.
enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

/// The rectangle that content of `contentSize` takes inside `bounds` under the mode (Redraw
/// and ScaleToFill fill the bounds).
Rect contentRect(ContentMode mode, Size contentSize, const Rect& bounds);

} // namespace ui
