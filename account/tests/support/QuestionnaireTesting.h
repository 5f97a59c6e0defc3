#pragma once

// Answering the questionnaires as a person does: a question's row tapped, its wheel turned,
// the sheet's OK; the start day tapped in the calendar; the confirm item.

#include <optional>
#include <string>

#include "uikit/IndexPath.h"

class BasicInfoController;

namespace accounttest::questionnaire {

/// The period answers.
struct Answers {
    bool inPeriod = false;
    int period = 5;
    int cycle = 28;
    /// Days before today of the start date.
    int startDaysBack = 10;
};

/// The row of the question (its text as shown).
ui::IndexPath pathOf(BasicInfoController& form, const std::string& question);
void tapQuestion(BasicInfoController& form, const std::string& question);
/// Opens the question's wheel, turns it to `row` (none: as it opened) and taps OK.
void answer(BasicInfoController& form, const std::string& question, std::optional<int> row);
/// The start-date question as it reads now.
std::string startQuestion(BasicInfoController& form);
/// Picks the day `daysBack` days before today as the start date.
void answerStart(BasicInfoController& form, int daysBack);
/// The four period questions.
void answerPeriod(BasicInfoController& form, const Answers& answers);
/// Taps the confirm item; answers the alert it showed (and closes it), or none.
std::optional<std::string> confirm(BasicInfoController& form);

} // namespace accounttest::questionnaire
