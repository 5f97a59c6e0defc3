/*
 * The period editor's screen logic. viewDidLoad lays out grey bands, date buttons and neighbour
 * labels, then findNeighbours takes the older and newer periods from the list along with the dates
 * to begin with. A date button opens a month calendar in a toolbar sheet, bounded by the get…Date
 * methods. The sheet's OK arrives as a notification, and confirmPicker turns it into the chosen
 * start or end. next checks the dates and sends one of three requests through send; handleReply
 * stores an accepted reply and queues the return to the history screen. m_modifyType picks the
 * request, the title and every message.
 */
#include "history/ModifyMensController.h"

#include <algorithm>
#include <string>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Notification.h"
#include "foundation/Perform.h"
#include "framework/CalendarPickerView.h"
#include "framework/NSDate+MCCategory.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "history/HistoryController.h"
#include "history/HistoryRequest.h"
#include "history/PeriodBadges.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

namespace {

// The two grey covers leave only the band from y 90 to 150 open, where the date buttons (y 95 to
// 145) sit; the neighbours' labels fall on the covers.
constexpr double kWidth = 320;
constexpr double kCoverGrey = 0.803922;
const ui::Rect kUpperCover(0, 0, 320, 90);
constexpr double kLowerCoverTop = 150;
constexpr double kBadgesTop = 12;
const ui::Rect kDeleteFrame(20, 210, 280, 40);
const ui::Rect kStartButton(30, 95, 101, 50);
const ui::Rect kEndButton(190, 95, 101, 50);
constexpr double kInputBoxCentreY = 120;
constexpr double kInputBoxLeftOffset = 10;
// The neighbours' labels sit a band above and below the date buttons, a little to the right.
constexpr double kBandHeight = 50;
constexpr double kLabelShift = 6;
// A new start lies at least this many days after the previous start, and before the next one.
constexpr int kShortestGap = 15;

// Dates go to the buttons, the labels and every request parameter in this one format.
constexpr const char* kDateFormat = "yyyy-MM-dd";
constexpr const char* kMissingPeriodText = "请填写经期";
constexpr double kDoneSeconds = 2;
constexpr double kCancelSeconds = 3;

// An absent date gives empty text, so a cleared date shows a blank button and is sent as an empty
// parameter.
std::string dateText(const std::optional<ns::Date>& date)
{
    return date ? zol::formatTo(*date, kDateFormat) : std::string();
}

ns::Date later(ns::Date a, ns::Date b)
{
    // On equal dates the first argument is returned.
    return zol::isLaterThan(b, a) ? b : a;
}

ns::Date earlier(ns::Date a, ns::Date b)
{
    return zol::isLaterThan(a, b) ? b : a;
}

// repairLabel: clear, black, moved a little to the right.
std::shared_ptr<ui::Label> neighbourLabel(ui::Rect frame, double shift)
{
    // The label takes the button's frame moved up or down by a band: the start button's y 95 minus
    // 50 puts the upper-left label at y 45.
    frame.origin.y += shift;
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(ui::Color::blackColor());
    rz::setLeft(*label, rz::left(*label) + kLabelShift);
    return label;
}

} // namespace

ModifyMensController::ModifyMensController() = default;

ModifyMensController::ModifyMensController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

ModifyMensController::~ModifyMensController()
{
    // The observer's closure only holds the screen weakly; removing it here stops the centre from
    // calling into a destroyed screen.
    if (m_pickerObserver)
        ns::NotificationCenter::defaultCenter().removeObserver(m_pickerObserver);
}

std::shared_ptr<ModifyMensController> ModifyMensController::self() const
{
    // The screen as a shared pointer, used for button targets, as the calendar's delegate and for
    // weak captures.
    return std::static_pointer_cast<ModifyMensController>(sharedController());
}

void ModifyMensController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    // The covers are added first, so everything added later draws above them.
    initCoverView();
    setNavigationTitle(zol::localize(m_modifyType == kModify ? "修改经期" : "新增经期"));
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());

    additions::addLeftBarButtonItem(
        *navigationItem(),
        barItemWithFrontImage(
            "edit_cancel",
            action<ModifyMensController>(&ModifyMensController::backToPreScreenWithCancel)));
    additions::addRightBarButtonItem(
        *navigationItem(), barItemWithFrontImage("edit_save", action<ModifyMensController>(
                                                                  &ModifyMensController::next)));

    // The badges sit at y 12, on the upper cover.
    periodbadges::addPeriodBadges(*view(), kBadgesTop);

    const auto screen = self();
    m_deleteButton = std::make_shared<ui::Button>(kDeleteFrame, ui::ButtonType::Custom);
    m_deleteButton->setBackgroundColor(ui::Color::whiteColor());
    m_deleteButton->layer()->setCornerRadius(4);
    m_deleteButton->layer()->setMasksToBounds(false);
    m_deleteButton->layer()->setShadowColor(ui::Color::blackColor());
    m_deleteButton->layer()->setShadowOffset(ui::Size{0, 2});
    m_deleteButton->layer()->setShadowRadius(2);
    m_deleteButton->layer()->setShadowOpacity(0.2);
    m_deleteButton->setTitle(zol::localize("删除经期"), ui::kControlStateNormal);
    m_deleteButton->setTitleColor(ui::Color::rgb(0.952941, 0.388235, 0), ui::kControlStateNormal);
    m_deleteButton->titleLabel()->setFont(ui::Font::systemFont(20));
    // Pressing darkens the button; a cancelled or dragged-out touch restores white here, and a
    // completed tap restores it in onDeleteButtonClicked.
    m_deleteButton->addAction(
        [](ui::Control& button) {
            button.setBackgroundColor(ui::Color::blackColor().withAlpha(0.2));
        },
        ui::kControlEventTouchDown);
    m_deleteButton->addAction(
        [](ui::Control& button) { button.setBackgroundColor(ui::Color::whiteColor()); },
        ui::kControlEventTouchCancel | ui::kControlEventTouchDragExit);
    m_deleteButton->addTarget(screen, &ModifyMensController::onDeleteButtonClicked,
                              ui::kControlEventTouchUpInside);
    view()->addSubview(m_deleteButton);

    // The tag tells onButtonClicked which date the calendar picks. The input box goes in before
    // the button, so the button stays on top of it.
    auto dateButton = [&](const ui::Rect& frame, int tag) {
        auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
        button->setTag(tag);
        button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
        button->addTarget(screen, &ModifyMensController::onButtonClicked,
                          ui::kControlEventTouchUpInside);
        auto box = std::make_shared<ui::ImageView>(ui::Image::named("hist_input_box"));
        rz::setLeft(*box, frame.origin.x - kInputBoxLeftOffset);
        rz::setCenterY(*box, kInputBoxCentreY);
        view()->addSubview(box);
        view()->addSubview(button);
        return button;
    };
    m_leftSelButton = dateButton(kStartButton, 0);
    m_rightSelButton = dateButton(kEndButton, 1);

    m_upperLeft = neighbourLabel(kStartButton, -kBandHeight);
    m_upperRight = neighbourLabel(kEndButton, -kBandHeight);
    m_lowerLeft = neighbourLabel(kStartButton, kBandHeight);
    m_lowerRight = neighbourLabel(kEndButton, kBandHeight);
    for (const auto& label : {m_upperLeft, m_upperRight, m_lowerLeft, m_lowerRight})
        view()->addSubview(label);

    // Must run before updateButtonTitle, since it sets the neighbours and, when modifying, the
    // start and end that the buttons show.
    findNeighbours();

    // A second load would otherwise leave two observers, and each OK would be taken twice.
    if (m_pickerObserver)
        ns::NotificationCenter::defaultCenter().removeObserver(m_pickerObserver);
    std::weak_ptr<ModifyMensController> weak = screen;
    // Notifications from every sender are observed; confirmPicker keeps only those of this
    // screen's sheet.
    m_pickerObserver = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(ZolToolbarPickerController::kFormNotification), nullptr,
        [weak](const ns::Notification& notification) {
            if (auto locked = weak.lock())
                locked->confirmPicker(notification);
        });
    updateButtonTitle();
    // Delete is offered only when not adding and a newer period exists, so the newest period gets
    // no delete button.
    m_deleteButton->setHidden(!m_nextO || m_modifyType == kAdd);
}

void ModifyMensController::initCoverView()
{
    const ui::Color grey = ui::Color::rgb(kCoverGrey, kCoverGrey, kCoverGrey);
    m_cover1 = std::make_shared<ui::View>(kUpperCover);
    // The lower cover runs from y 150 to the bottom of the view.
    m_cover2 = std::make_shared<ui::View>(
        ui::Rect(0, kLowerCoverTop, kWidth, Utility::viewHeight() - kLowerCoverTop));
    for (const auto& cover : {m_cover1, m_cover2}) {
        cover->setBackgroundColor(grey);
        cover->setOpaque(true);
        view()->addSubview(cover);
    }
}

void ModifyMensController::findNeighbours()
{
    const int count = static_cast<int>(m_mensArray.size());
    // Indexes outside the list give no neighbour instead of reading past its ends.
    auto at = [this, count](int index) -> std::shared_ptr<MenstruationObject> {
        return index >= 0 && index < count ? m_mensArray[static_cast<size_t>(index)] : nullptr;
    };
    m_preO.reset();
    m_nextO.reset();
    // The list is newest first, so when adding at index i the period at i is the newer neighbour
    // and the one at i + 1 the older. Adding at 0 in a list of three gives newer = list[0], older
    // = list[1]. The dates start empty.
    if (m_modifyType == kAdd) {
        m_preO = at(m_selectedIndex + 1);
        m_nextO = at(m_selectedIndex);
        return;
    }
    // When modifying index i, the neighbours are i − 1 (newer) and i + 1 (older). A one-period
    // list has neither, and index 0 has no newer one.
    if (count > 1) {
        m_preO = at(m_selectedIndex + 1);
        m_nextO = at(m_selectedIndex - 1);
    }
    if (m_currentO) {
        m_curStartDate = m_currentO->startDate();
        m_curEndDate = m_currentO->bloodEndDate();
    }
}

void ModifyMensController::updateButtonTitle()
{
    m_leftSelButton->setTitle(dateText(m_curStartDate), ui::kControlStateNormal);
    m_rightSelButton->setTitle(dateText(m_curEndDate), ui::kControlStateNormal);
    // A label is only written when its neighbour exists; otherwise it keeps its earlier text,
    // empty at first.
    if (m_preO) {
        m_lowerLeft->setText(dateText(m_preO->startDate()));
        m_lowerRight->setText(dateText(m_preO->bloodEndDate()));
    }
    if (m_nextO) {
        m_upperLeft->setText(dateText(m_nextO->startDate()));
        m_upperRight->setText(dateText(m_nextO->bloodEndDate()));
    }
}

// Bounds.

ns::Date ModifyMensController::getStartDateMinDate() const
{
    // Without an older period or its start, the epoch puts no real lower limit on the start.
    if (!m_preO || !m_preO->startDate())
        return ns::Date::fromTimeIntervalSince1970(0);
    const ns::Date start = *m_preO->startDate();
    // An older period without an end counts only its start, which is never later than start + 15.
    // Example: older start day 0, end day 5, so the bound is day 15 and the calendar opens from
    // day 16.
    return later(zol::dateByAddingDay(start, kShortestGap), m_preO->bloodEndDate().value_or(start));
}

ns::Date ModifyMensController::getStartDateMaxDate() const
{
    // Example: now day 100, chosen end day 30, newer start day 40. The bound is min(100, 30, 25) =
    // 25, so the calendar shows up to day 24.
    ns::Date latest = ns::Date::now();
    if (m_curEndDate)
        latest = earlier(latest, *m_curEndDate);
    if (m_nextO && m_nextO->startDate())
        latest = earlier(latest, zol::dateByAddingDay(*m_nextO->startDate(), -kShortestGap));
    return latest;
}

std::optional<ns::Date> ModifyMensController::getEndDateMinDate() const
{
    std::optional<ns::Date> earliest = m_curStartDate;
    if (m_preO) {
        if (auto previousEnd = m_preO->bloodEndDate())
            earliest = earliest ? later(*earliest, *previousEnd) : *previousEnd;
    }
    return earliest;
}

ns::Date ModifyMensController::getEndDateMaxDate() const
{
    if (m_nextO && m_nextO->startDate())
        return *m_nextO->startDate();
    return ns::Date::now();
}

// The date sheet.

void ModifyMensController::onButtonClicked(ui::Control& sender)
{
    if (sender.tag() == 0) {
        m_curType = kPickStart;
        // Each bound is narrowed by a day, so a start can never fall on a bound itself.
        showDatePickerWithMinDate(zol::dateByAddingDay(getStartDateMinDate(), 1),
                                  zol::dateByAddingDay(getStartDateMaxDate(), -1));
        return;
    }
    m_curType = kPickEnd;
    std::optional<ns::Date> minDate = getEndDateMinDate();
    // A missing lower bound stays missing instead of being shifted.
    if (minDate)
        minDate = zol::dateByAddingDay(*minDate, 1);
    showDatePickerWithMinDate(minDate, zol::dateByAddingDay(getEndDateMaxDate(), -1));
}

void ModifyMensController::showDatePickerWithMinDate(std::optional<ns::Date> minDate,
                                                     ns::Date maxDate)
{
    // A new calendar is made for each button press, so bounds from an earlier opening never carry
    // over.
    m_monthView = CalendarPickerView::create(
        true, std::static_pointer_cast<MCCalendarMonthViewDelegate>(self()), minDate, maxDate);
    showExistDatePicker();
    // After the sheet's reload, which would drop the selection: the latest day is what an
    // untouched OK takes, when it can be picked at all.
    if (auto latest = m_monthView->maxDate(); latest && !noDayToPick())
        m_monthView->selectDate(*latest);
}

void ModifyMensController::showExistDatePicker()
{
    // Only one sheet is on screen: the previous one's view is removed before the new one is shown.
    if (m_currentPickerController && m_currentPickerController->isViewLoaded())
        m_currentPickerController->view()->removeFromSuperview();
    auto sheet = ZolToolbarPickerController::initIconToolBarWithContentView(m_monthView);
    m_monthView->reload();
    m_currentPickerController = sheet;
    view()->addSubview(sheet->view());
    // The title follows m_curType, so onButtonClicked must set it before opening the sheet.
    sheet->setToolbarTitle(zol::localize(m_curType == kPickEnd ? "月经结束日期" : "月经开始日期"));
}

bool ModifyMensController::implements(Method method) const
{
    // Only these two calendar callbacks are delivered to this screen.
    return method == Method::DidSelectDate || method == Method::MonthDidChange;
}

void ModifyMensController::calendarMonthViewDidSelectDate(MCCalendarMonthView& monthView,
                                                          ns::Date date)
{
    ns::Date taken = date;
    // A tap outside the bounds is moved to the nearest bound and re-selected, so the calendar's
    // selection, which confirmPicker reads, stays within range.
    if (monthView.minDate() && zol::isEarlierThan(date, *monthView.minDate())) {
        taken = *monthView.minDate();
        monthView.selectDate(taken);
    } else if (monthView.maxDate() && zol::isLaterThan(date, *monthView.maxDate())) {
        taken = *monthView.maxDate();
        monthView.selectDate(taken);
    }
    m_selectedDate = CalendarPickerView::toNormalDate(taken);
}

void ModifyMensController::calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date, bool)
{
    // Months differ in height, so the sheet is laid out again when the month changes.
    if (m_currentPickerController)
        m_currentPickerController->relayoutWithAnimation();
}

bool ModifyMensController::noDayToPick() const
{
    // With no calendar, or a bound missing, some day can always be picked.
    if (!m_monthView)
        return false;
    const auto& earliest = m_monthView->minDate();
    const auto& latest = m_monthView->maxDate();
    // Example: adding between starts 30 days apart. The earliest day is 0 + 15 + 1 = day 16 and
    // the latest 30 − 15 − 1 = day 14, so no day can be picked.
    return earliest && latest && zol::isLaterThan(*earliest, *latest);
}

std::optional<ns::Date> ModifyMensController::pickedDay() const
{
    if (!m_monthView || noDayToPick())
        return std::nullopt;
    std::optional<ns::Date> day = m_monthView->dateSelected();
    if (!day)
        return std::nullopt;
    // The selection is clamped again, so a day set before the bounds took effect is still taken
    // within them.
    if (m_monthView->minDate() && zol::isEarlierThan(*day, *m_monthView->minDate()))
        day = m_monthView->minDate();
    if (m_monthView->maxDate() && zol::isLaterThan(*day, *m_monthView->maxDate()))
        day = m_monthView->maxDate();
    return CalendarPickerView::toNormalDate(day);
}

void ModifyMensController::confirmPicker(const ns::Notification& notification)
{
    // Only the sheet this screen opened: a sheet of another screen says nothing about its dates.
    if (!m_currentPickerController || notification.object() != m_currentPickerController)
        return;
    // Every day greyed: none is taken, and the user is told so, as the home screen's forms do.
    if (noDayToPick()) {
        showMessage(zol::localize(kNoDayText), kNoDaySeconds, view().get());
        return;
    }
    // The day the calendar shows selected: the tapped day, or the latest day it opened on.
    const std::optional<ns::Date> day = pickedDay();
    // With nothing selected the OK changes nothing.
    if (!day)
        return;
    // After "删除经期" the save still deletes: a date chosen since changes nothing sent.
    if (m_curType == kPickStart)
        m_curStartDate = day;
    else
        m_curEndDate = day;
    // The new date shows on its button at once; it is only sent when the user saves.
    updateButtonTitle();
}

// Saving.

void ModifyMensController::onDeleteButtonClicked()
{
    // A completed tap also ends the press, so the touch-down darkening is undone here.
    m_deleteButton->setBackgroundColor(ui::Color::whiteColor());
    m_modifyType = kDelete;
    if (m_currentO) {
        // The start the period had when editing began: a date chosen since then is not it.
        if (!m_oldStartDate)
            m_oldStartDate = m_currentO->startDate();
        // The period loses its start and duration, so the save sends only the old start.
        m_currentO->setStartDate(std::nullopt);
        m_currentO->setBloodDuration(std::nullopt);
    }
    m_curStartDate.reset();
    m_curEndDate.reset();
    updateButtonTitle();
}

void ModifyMensController::next()
{
    // When adding without a given period, a new empty one is filled from the chosen dates.
    if (!m_currentO)
        m_currentO = std::make_shared<MenstruationObject>();
    m_currentO->setStartDate(m_curStartDate);
    int64_t length = 0;
    // Length is the number of days from start to end; it is zero when either date is missing or
    // both are the same day.
    if (m_curStartDate && m_curEndDate)
        length = mccategory::daysBetweenDate(*m_curStartDate, *m_curEndDate);
    m_currentO->setBloodDuration(length);
    // Delete skips the check, because its dates were just cleared; otherwise a missing start or a
    // zero length stops the save with "请填写经期".
    if (m_modifyType != kDelete && (!m_curStartDate || length == 0)) {
        Utility::MessageBox(zol::localize(kMissingPeriodText), {});
        return;
    }
    // The spinner stays until handleReply or the failure handler dismisses it.
    showMessageWithSpinner("");
    // Any type other than modify or add sends the delete request.
    switch (m_modifyType) {
    case kModify: syncUpdateWithServer(); break;
    case kAdd: insertNewMens(); break;
    default: deleteMens(); break;
    }
}

void ModifyMensController::syncUpdateWithServer()
{
    const auto period = m_currentO;
    const auto oldStart = m_oldStartDate;
    // The parameters are built from captured copies, and the old start goes along with the new
    // start and end.
    send(kModifyPath, "modify mens response", [period, oldStart](ns::Dictionary& parameters) {
        parameters.set("new_start_date", dateText(period->startDate()));
        parameters.set("new_period_end_date", dateText(period->bloodEndDate()));
        parameters.set("old_start_date", dateText(oldStart));
    });
}

void ModifyMensController::insertNewMens()
{
    const auto period = m_currentO;
    send(kInsertPath, "insert mens response", [period](ns::Dictionary& parameters) {
        parameters.set("new_start_date", dateText(period->startDate()));
        parameters.set("new_period_end_date", dateText(period->bloodEndDate()));
    });
}

void ModifyMensController::deleteMens()
{
    const auto oldStart = m_oldStartDate;
    // The period is named only by the start it had before editing, which onDeleteButtonClicked
    // captured.
    send(kDeletePath, "delete mens response", [oldStart](ns::Dictionary& parameters) {
        parameters.set("start_date", dateText(oldStart));
    });
}

void ModifyMensController::send(const char* path, const char* traceLabel,
                                std::function<void(ns::Dictionary&)> parameters)
{
    history::post<ModifyMensController>(
        self(), path, parameters, traceLabel,
        [](ModifyMensController& screen, const ns::Value& reply) { screen.handleReply(reply); },
        // No answer: the screen stays with its dates, so that the user may save again.
        [](ModifyMensController& screen, const ns::Error&) { screen.dismissHud(); });
}

void ModifyMensController::handleReply(const ns::Value& reply)
{
    // The spinner is dismissed first, whether the reply is accepted or refused.
    dismissHud();
    const ns::Dictionary* dictionary = history::accepted(reply);
    if (!dictionary) {
        // Only the modify request is told about a wrong phone date; every refusal goes back to
        // the history, which shows what the server holds.
        if (m_modifyType == kModify)
            history::toldWrongPhoneDate(reply);
        returnToHistoryLater(Outcome::Refused);
        return;
    }
    // The stored current cycle and the history screen's list are both updated from the same reply
    // before the screen returns.
    history::storeCurrentCycle(*dictionary, sharedController());
    if (auto history = m_parentController.lock())
        history->parseHistoryList(*dictionary);
    returnToHistoryLater(Outcome::Done);
}

// Returning.

void ModifyMensController::returnToHistoryLater(Outcome outcome)
{
    // A weak pointer keeps a screen that has already gone from being revived. Not waiting lets the
    // pop happen after the current reply handling has finished.
    std::weak_ptr<ModifyMensController> weak = self();
    ns::performOnMainThread(
        [weak, outcome] {
            if (auto screen = weak.lock())
                screen->returnToHistory(outcome);
        },
        ns::WaitUntilDone::No);
}

void ModifyMensController::backToPreScreen()
{
    // Counts as done: the history screen shows the success text for m_modifyType.
    returnToHistory(Outcome::Done);
}

void ModifyMensController::returnToHistory(Outcome outcome)
{
    if (auto history = m_parentController.lock()) {
        // The history screen is told the return comes from this editor and reloads before the pop;
        // only a done outcome adds a message.
        history->setBackFromModifyMens(true);
        history->refresh();
        if (outcome == Outcome::Done) {
            // Any type other than modify or delete reads as added.
            const char* text = m_modifyType == kModify   ? "修改月经成功"
                               : m_modifyType == kDelete ? "删除月经成功"
                                                         : "添加月经成功";
            history->showMessage(zol::localize(text), kDoneSeconds);
        }
    }
    // The pop happens even when the history screen is already gone.
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ModifyMensController::backToPreScreenWithCancel()
{
    // Cancelling does not reload the history. After "删除经期" it reports a cancelled delete, shown
    // for 3 seconds.
    if (auto history = m_parentController.lock()) {
        history->setBackFromModifyMens(true);
        const char* text = m_modifyType == kModify   ? "取消修改月经"
                           : m_modifyType == kDelete ? "取消删除月经"
                                                     : "取消添加月经";
        history->showMessage(zol::localize(text), kCancelSeconds);
    }
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
