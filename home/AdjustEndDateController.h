#pragma once

// The form that moves the end of the current period when an end was already given: the end
// date form with the days after the recorded end (the calendar's lower bound is the day after
// the record's last input), its own confirmation text and the upload with state 40. The home
// screen makes it by name ("AdjustEndDateController"). Main thread only.

#include <string>

#include "home/UpdateEndDateFormController.h"

class AdjustEndDateController : public UpdateEndDateFormController {
    UI_CLASS(AdjustEndDateController)

    /// The state of an adjusted end.
    static constexpr int32_t kAdjustedEndState = 40;

    AdjustEndDateController();

    std::string confirmControllerText() const override;
    void updateConfirm() override;
};
