#pragma once

// The account screens turn only between the two portrait orientations, upright and upside down.

#include "uikit/ViewController.h"

namespace account {

inline constexpr unsigned long long kPortraitOrientations =
    ui::kInterfaceOrientationMaskPortrait | ui::kInterfaceOrientationMaskPortraitUpsideDown;

inline bool isPortrait(ui::InterfaceOrientation orientation)
{
    return orientation == ui::InterfaceOrientation::Portrait ||
           orientation == ui::InterfaceOrientation::PortraitUpsideDown;
}

} // namespace account
