/*
 * Helpers for view stacking and whole-number frames; std::trunc cuts toward zero, so 10.7 gives 10
 * and -3.5 gives -3.
 */
#include "framework/UIView+MCCategory.h"

#include <cmath>

namespace mccategory {

void addSubviewToBack(ui::View& view, const ui::ViewRef& subview)
{
    view.insertSubview(subview, 0);
}

void roundOffFrame(ui::View& view)
{
    const ui::Rect frame = view.frame();
    view.setFrame(ui::Rect(std::trunc(frame.origin.x), std::trunc(frame.origin.y),
                           std::trunc(frame.size.width), std::trunc(frame.size.height)));
}

} // namespace mccategory
