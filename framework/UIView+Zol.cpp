/*
 * Centres a view on x 160: a 100-wide view gets left 110, whatever its superview.
 */
#include "framework/UIView+Zol.h"

namespace zol {

void horizontalCenterInScreen(ui::View& view)
{
    setLeft(view, 160 - width(view) / 2);
}

} // namespace zol
