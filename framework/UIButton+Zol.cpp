/*
 * Clears every target and action from a button in one call.
 */
#include "framework/UIButton+Zol.h"

namespace zol {

void removeAllActions(ui::Button& button)
{
    button.removeTarget(nullptr, ui::kControlEventAllEvents);
}

} // namespace zol
