#pragma once

// The base of the app's dialog screens: a plain controller that keeps to portrait.
// DatePickerDialogController and ConfirmDialogController derive from it. Main thread only.

#include "uikit/ClassRegistry.h"
#include "uikit/ViewController.h"

class DialogController : public ui::ViewController {
    UI_CLASS(DialogController)

    using ui::ViewController::ViewController;

    /// Only portrait.
    bool
    shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;
};
