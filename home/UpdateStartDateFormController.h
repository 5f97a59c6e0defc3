#pragma once

// The form that gives the start of the next period, which closes the current cycle with its
// real length (state 70): the end date form with the days from the later of the record's start
// + 15 days and the day after its last input up to today, today as the default, its own title,
// confirmation text, upload and success message. The home screen makes it by name
// ("UpdateStartDateFormController"). Main thread only.

#include <string>

#include "home/UpdateEndDateFormController.h"

class UpdateStartDateFormController : public UpdateEndDateFormController {
    UI_CLASS(UpdateStartDateFormController)

    /// The shortest cycle the form lets the user close.
    static constexpr int kShortestCycleDays = 15;

    UpdateStartDateFormController();

    /// The end form's set-up, then this form's title.
    void viewDidLoad() override;
    std::string confirmControllerText() const override;
    void updateConfirm() override;
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;
    using UpdateEndDateFormController::uploadService;

protected:
    void setup() override;
};
