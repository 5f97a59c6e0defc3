/*
 * Supplies the adjusted-end form's confirmation text and its upload. The rest of the form comes
 * from UpdateEndDateFormController, whose init() the constructor runs once the base is built.
 */
#include "home/AdjustEndDateController.h"

#include "core/MenstruationObject.h"

namespace {

constexpr const char* kConfirmText =
    "您的本次月经结束日期调整为%@，经期长度为%d天\n\n您确定正确吗？";

} // namespace

AdjustEndDateController::AdjustEndDateController() : UpdateEndDateFormController(Deferred())
{
    init();
}

std::string AdjustEndDateController::confirmControllerText() const
{
    return dayAndLengthText(kConfirmText);
}

void AdjustEndDateController::updateConfirm()
{
    // Without a recorded start date nothing is uploaded, and a missing cycle goes up as 0.
    const auto start = oldMenstruation() ? oldMenstruation()->startDate() : std::nullopt;
    if (!start)
        return;
    service()->updateWithStartDate(*start, periodDays(),
                                   static_cast<int>(oldMenstruation()->cycle().value_or(0)),
                                   kAdjustedEndState);
}
