#pragma once

// A controller that turns with the device in every orientation: the login dialog and the
// invisible controller it is presented from are of this kind, so that the dialog follows the
// device whatever the app's own screens allow.

#include "uikit/ViewController.h"

class WRAutorotatingViewController : public ui::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override
    {
        return true;
    }
    unsigned long long supportedInterfaceOrientations() const override
    {
        return ui::kInterfaceOrientationMaskAll;
    }
    std::string className() const override { return "WRAutorotatingViewController"; }
};
