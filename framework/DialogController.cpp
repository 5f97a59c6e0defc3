/*
 * Allows autorotation to portrait alone and refuses every other orientation.
 */
#include "framework/DialogController.h"

bool DialogController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const
{
    return orientation == ui::InterfaceOrientation::Portrait;
}
