#pragma once

// The framework's geometry conveniences under their first name: the same operations as
// UIView+RZ.h (one implementation serves both names), and centring on the 320-point screen.

#include "framework/UIView+RZ.h"

namespace zol {

using rz::ancestorOrSelfWithClass;
using rz::bottom;
using rz::centerInSuperview;
using rz::descendantOrSelfWithClass;
using rz::height;
using rz::horizontalCenterInSuperview;
using rz::insertGradient;
using rz::instanceFromNib;
using rz::left;
using rz::offsetFromView;
using rz::origin;
using rz::removeAllSubviews;
using rz::right;
using rz::screenShotImage;
using rz::screenX;
using rz::screenY;
using rz::setBottom;
using rz::setHeight;
using rz::setLeft;
using rz::setOrigin;
using rz::setRight;
using rz::setSize;
using rz::setTop;
using rz::setWidth;
using rz::size;
using rz::top;
using rz::verticalCenterInSuperview;
using rz::width;

/// left = 160 - width / 2: centred on the screen's 320 points whatever the superview.
void horizontalCenterInScreen(ui::View& view);

} // namespace zol
