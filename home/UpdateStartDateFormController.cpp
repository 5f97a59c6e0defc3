/*
 * Configures the start-of-next-period form on top of the end-date form. The constructor runs the
 * base's deferred set-up, so this class's setup() chooses the bounds and the default day, and
 * viewDidLoad adds the title. The confirmation text, the upload and the success message replace
 * the base's. The upload sends the stored record's start and blood duration together with the
 * whole days from that start to the picked day.
 */
#include "home/UpdateStartDateFormController.h"

#include <algorithm>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "foundation/Log.h"
#include "framework/CalendarPickerView.h"

namespace {

constexpr const char* kTitle = "请输入月经开始日期";
constexpr const char* kSuccessText = "更新开始成功";
constexpr const char* kConfirmText =
    "您刚输入的月经开始日期是%@，距上次月经日期有%d天。\n\n您确定正确吗？";

} // namespace

UpdateStartDateFormController::UpdateStartDateFormController()
    : UpdateEndDateFormController(Deferred())
{
    // init() runs here, not in the base constructor, because a virtual call made while the base is
    // being built would reach the base's setup instead of this override.
    init();
}

void UpdateStartDateFormController::setup()
{
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    setOldMenstruation(record);
    const ns::Date now = ns::Date::now();
    std::optional<ns::Date> earliest;
    // Without a stored start there is no lower bound and no default day, so inputDate stays empty.
    // With a start of 1 March and a last input of 10 March, the earliest day is the later of 16
    // March and 11 March, which is 16 March. Today is always the upper bound.
    if (record && record->startDate()) {
        earliest = zol::dateByAddingDay(*record->startDate(), kShortestCycleDays);
        if (const auto lastInput = record->lastInputDate())
            earliest = std::max(*earliest, zol::dateByAddingDay(*lastInput, 1));
        setInputDate(now);
    }
    auto calendar = CalendarPickerView::create(true, std::weak_ptr<MCCalendarMonthViewDelegate>(),
                                               earliest, now);
    calendar->reload();
    setMonthView(calendar);
}

void UpdateStartDateFormController::viewDidLoad()
{
    UpdateEndDateFormController::viewDidLoad();
    setToolbarTitle(zol::localize(kTitle));
    ns::log("screenshot -once UpdateStartDateFormController.png");
}

std::string UpdateStartDateFormController::confirmControllerText() const
{
    return dayAndLengthText(kConfirmText);
}

void UpdateStartDateFormController::updateConfirm()
{
    const auto start = oldMenstruation() ? oldMenstruation()->startDate() : std::nullopt;
    // Without a stored start nothing is sent, and the confirmation panel stays.
    if (!start)
        return;
    // A missing blood duration is sent as 0.
    service()->updateStartDateWithStartDate(
        *start, static_cast<int>(oldMenstruation()->bloodDuration().value_or(0)), periodDays());
}

void UpdateStartDateFormController::uploadService(UploadMenstruationService&,
                                                  const ns::Dictionary& succeed)
{
    finishUpdate(succeed, kSuccessText);
}
