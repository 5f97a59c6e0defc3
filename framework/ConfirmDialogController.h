#pragma once

// A dialog screen of the app, kept to portrait by DialogController. Main thread only.

#include "framework/DialogController.h"

class ConfirmDialogController : public DialogController {
    UI_CLASS(ConfirmDialogController)

    using DialogController::DialogController;
};
