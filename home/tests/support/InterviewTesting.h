#pragma once

// The overdue-period interview's test bench: the home screen with the real late-period prompt
// and cover, an overdue record stored to order, the interview presented over the home screen,
// and its questions, bar buttons and dialogs answered through the automation API.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/Server.h"
#include "foundation/Date.h"
#include "support/HomeScreenTesting.h"

class MenstruationFormController;
class UpdateTooLateFormController;

namespace ui {
class ViewController;
} // namespace ui

namespace hometest {

class InterviewFixture : public HomeScreenFixture {
protected:
    void SetUp() override;

    /// Stores an overdue record that started on `start`, with the period and state.
    static void storeOverdue(ns::Date start, int64_t period, int64_t state);
    /// Shows the home screen and presents the interview over it, as the cover's button does.
    std::shared_ptr<UpdateTooLateFormController> presentInterview();
    /// Taps the screen's right bar button (its confirm button).
    static void tapBarConfirm(ui::ViewController& screen);
    /// Answers a wheel question of the form: opens it, turns it to `pick` (none: as it opens)
    /// and taps OK.
    static void answerWheel(MenstruationFormController& form, int row, std::optional<int> pick);
    /// Answers the start-date question with the local day `day`.
    static void answerStart(MenstruationFormController& form, int row, ns::Date day);
    /// The requests of the path, in order.
    std::vector<devserver::LoggedRequest> requests(std::string_view path);
};

/// The local midnight of that day.
ns::Date localDay(int year, int month, int day);

} // namespace hometest
