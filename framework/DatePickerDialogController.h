#pragma once

// A dialog screen of the app, kept to portrait by DialogController. Main thread only.

#include "framework/DialogController.h"

class DatePickerDialogController : public DialogController {
    UI_CLASS(DatePickerDialogController)

    using DialogController::DialogController;
};
