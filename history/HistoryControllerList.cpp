// The list segment of the history screen: the current cycle length and its wheel, the list of
// periods with their add and delete buttons, the edit guide, and the ways into the editor.

#include <algorithm>
#include <string>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Notification.h"
#include "foundation/Perform.h"
#include "framework/AlertWithBlock.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "history/HistoryController.h"
#include "history/HistoryEditCover.h"
#include "history/HistoryRequest.h"
#include "history/HistoryTabelViewCell.h"
#include "history/ModifyMensController.h"
#include "history/PeriodBadges.h"
#include "home/HomeAnalytics.h"
#include "home/UpdateSucceedView.h"
#include "home/UserGuideService.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"

namespace {

// Layout in points for a 320-point-wide screen. The length label and cycle button sit above a
// separator at y 60. The period badges start at y 72 and the table at y 101.
constexpr double kWidth = 320;
constexpr double kLengthLabelLeft = 30;
constexpr double kLengthLabelTop = 23;
const ui::Rect kCycleButtonFrame(210, 15, 80, 30);
constexpr double kArrowCentreX = 65;
constexpr double kArrowCentreY = 15;
const ui::Rect kSeparatorFrame(0, 60, 320, 1);
constexpr double kBadgesTop = 72;
constexpr double kTableTop = 101;
// The table's height is the view height less this gap; a view height of 504 gives a 359-point
// table.
constexpr int32_t kTableBottomGap = 145;
constexpr double kFontSize = 15;
// The wheel's first row before it turns to the current length.
constexpr int kWheelStartRow = 13;

// The same identifier is used to dequeue and to create cells, so created cells go back into the
// reuse pool that dequeue draws from.
constexpr const char* kCellIdentifier = "HistoryCell";
// Shown for 5 seconds by clockIsRight whenever the stored clock flag is not 1.
constexpr const char* kWrongDateText = "手机日期错误，无法提交数据。请前往设置，更改本地时间。";
constexpr double kWrongDateSeconds = 5;
// Shown by confirmPicker when the request fails to reach the server.
constexpr const char* kOfflineText = "联网失败，请检查网络设置";
// Shown for 2 seconds after a delete, and only when the server accepted it.
constexpr const char* kDeletedText = "删除月经成功";
constexpr double kDeletedSeconds = 2;

// The same grey as the line at the foot of each HistoryTabelViewCell, so the separator matches the
// rows.
ui::Color lineColour()
{
    return ui::Color::rgb(0.8, 0.792157, 0.792157);
}

// A date in the confirmations' format.
std::string alertDate(const std::optional<ns::Date>& date)
{
    // A missing date gives an empty string, so the confirmation text still formats.
    return date ? zol::formatTo(*date, zol::localize("yyyy年MM月dd日")) : std::string();
}

// Start date plus bloodDuration days; a missing duration counts as 0, so the end equals the start.
// For example, a start of 1 March with duration 5 gives 6 March. Without a start date the result
// is nullopt.
std::optional<ns::Date> periodEnd(const MenstruationObject& entry)
{
    if (!entry.startDate())
        return std::nullopt;
    return zol::dateByAddingDay(*entry.startDate(),
                                static_cast<int>(entry.bloodDuration().value_or(0)));
}

// A two-button alert with an empty title. Cancel gets no block, so it only closes the alert; only
// the confirm button runs `confirmed`.
void askThen(const std::string& text, const char* confirmTitle, std::function<void()> confirmed)
{
    AlertWithBlock::alertWithTitle("", text, zol::localize("取消"), zol::localize(confirmTitle),
                                   nullptr, std::move(confirmed));
}

} // namespace

// Builds the list segment in this order: the length label, the cycle button with its arrow, the
// separator, the badges, the table, and the success view. The table's data source and delegate are
// the screen itself. The success view is only created here; confirmPicker adds it once a length
// change is accepted.
void HistoryController::buildEditView()
{
    m_editView = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, Utility::viewHeight()));
    // A strong pointer to the screen, used as the target of the controls and cast to the table
    // protocols below.
    const auto screen = self();

    auto lengthLabel = Utility::simpleLabel(zol::localize("当前月经周期长度"), kLengthLabelLeft, 0);
    lengthLabel->setFont(ui::Font::systemFont(kFontSize));
    Utility::makeLabelAdaptiveSize(lengthLabel.get());
    rz::setTop(*lengthLabel, kLengthLabelTop);
    m_editView->addSubview(lengthLabel);

    m_cycleButton = std::make_shared<ui::Button>(kCycleButtonFrame, ui::ButtonType::Custom);
    m_cycleButton->setBackgroundImage(ui::Image::named("cycle_background"),
                                      ui::kControlStateNormal);
    m_cycleButton->addTarget(screen, &HistoryController::onChangeCycleButtonClicked,
                             ui::kControlEventTouchUpInside);
    auto arrow = std::make_shared<ui::ImageView>(ui::Image::named("cycle_arrow"));
    // Centres the arrow on (65, 15) inside the button; a 10-point-wide arrow gets left 60.
    rz::setLeft(*arrow, kArrowCentreX - rz::width(*arrow) / 2);
    rz::setTop(*arrow, kArrowCentreY - rz::height(*arrow) / 2);
    m_cycleButton->addSubview(arrow);
    m_cycleButton->titleLabel()->setFont(ui::Font::systemFont(kFontSize));
    m_cycleButton->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    // This must come after m_cycleButton is assigned, because refreshCycleButtonText does nothing
    // while the button is null.
    refreshCycleButtonText();
    m_editView->addSubview(m_cycleButton);

    auto separator = std::make_shared<ui::View>(kSeparatorFrame);
    separator->setBackgroundColor(lineColour());
    m_editView->addSubview(separator);
    periodbadges::addPeriodBadges(*m_editView, kBadgesTop);

    m_histTable = std::make_shared<UITableViewEx>(
        ui::Rect(0, kTableTop, kWidth, Utility::viewHeight() - kTableBottomGap));
    m_histTable->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    m_histTable->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    m_histTable->setScrollEnabled(true);
    m_histTable->setSeparatorColor(ui::Color::clearColor());
    m_editView->addSubview(m_histTable);

    // Shown after an accepted change of the cycle length.
    m_updateSucceedView = std::make_shared<UpdateSucceedView>("修改成功", "去主页看看", "继续编辑");
    // The first button hands over to backToPreScreen. The second only takes the success view away,
    // leaving the user on this screen.
    m_updateSucceedView->recordOther()->addTarget(screen, &HistoryController::backToPreScreen,
                                                  ui::kControlEventTouchUpInside);
    m_updateSucceedView->viewCharButton()->addTarget(screen, &HistoryController::selectAnother,
                                                     ui::kControlEventTouchUpInside);
}

// Safe to call before buildEditView; the title always shows m_currentCycle, which confirmPicker
// changes only after the server accepts.
void HistoryController::refreshCycleButtonText()
{
    if (m_cycleButton)
        m_cycleButton->setTitle(ns::format(zol::localize("%d 天   "), m_currentCycle),
                                ui::kControlStateNormal);
}

// Only removes the success view; the list and the cycle button stay as they are.
void HistoryController::selectAnother()
{
    if (m_updateSucceedView)
        m_updateSucceedView->removeFromSuperview();
}

// The edit guide.

void HistoryController::checkIfShowGuide()
{
    // The guide appears only while its shown-key is absent and the registration flag is 1. Both
    // guide buttons set the key, so once either is used the guide does not come back.
    if (!Utility::getUD(UserGuideService::kEditGuideShownKey).isAbsent() ||
        Utility::getUD(kRegisterOkKey).integerValue() != 1)
        return;
    auto navigation = navigationController();
    // The cover goes on the navigation controller's view, above this screen, so it also covers the
    // navigation bar.
    if (!navigation || !m_hec)
        return;
    navigation->view()->addSubview(m_hec);
    navigation->view()->bringSubviewToFront(m_hec.get());
}

// The band hole's button: marks the guide shown, removes the cover, then opens the newest period
// (index 0) for modification. It skips the clock check and confirmation that a row tap goes
// through.
void HistoryController::onCloseButtonClicked()
{
    Utility::setUD(UserGuideService::kEditGuideShownKey, 1);
    if (m_hec)
        m_hec->removeFromSuperview();
    if (!m_mensArray.empty())
        openEditor(m_mensArray.front(), 0, ModifyMensController::kModify);
}

// The circle hole's button: marks the guide shown, removes the cover, then goes through
// onAddButtonClicked as if row 0's add button were tapped. That way the clock check and the
// confirmation still apply.
void HistoryController::onCycleButtonClicked()
{
    Utility::setUD(UserGuideService::kEditGuideShownKey, 1);
    if (m_hec)
        m_hec->removeFromSuperview();
    if (m_mensArray.empty())
        return;
    // A throwaway sender whose tag 0 is read back as the row index.
    auto first = std::make_shared<ui::Button>();
    first->setTag(0);
    onAddButtonClicked(*first);
}

// Row actions.

bool HistoryController::clockIsRight()
{
    // The stored flag must be exactly 1; any other value, absent included, shows the wrong-date
    // message and refuses the action.
    if (Utility::getUD(kIsTimeCorrectKey).integerValue() == 1)
        return true;
    showLongMessage(zol::localize(kWrongDateText), kWrongDateSeconds);
    return false;
}

// Does nothing without a navigation controller. Modify gives the editor a copy of the entry and
// its old start date; add, or a null entry, gives it an empty object. The editor also gets the row
// index, the whole list, the screen and the mode, and toggleSegment(true) runs after the push.
void HistoryController::openEditor(const std::shared_ptr<MenstruationObject>& entry,
                                   int32_t selectedIndex, int32_t modifyType)
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto editor = ZolViewController::controllerInstance<ModifyMensController>();
    if (modifyType == ModifyMensController::kModify && entry) {
        // The editor changes its own copy: a cancelled or refused edit leaves the list as it was.
        editor->setCurrentO(std::make_shared<MenstruationObject>(*entry));
        editor->setOldStartDate(entry->startDate());
    } else {
        editor->setCurrentO(std::make_shared<MenstruationObject>());
    }
    editor->setSelectedIndex(selectedIndex);
    editor->setMensArray(m_mensArray);
    editor->setParentController(self());
    editor->setModifyType(modifyType);
    navigation->pushViewController(editor, true);
    toggleSegment(true);
}

void HistoryController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    const int row = indexPath.row;
    // The row is range-checked before the clock, so an out-of-range row shows no wrong-date
    // message.
    if (row < 0 || row >= static_cast<int>(m_mensArray.size()) || !clockIsRight())
        return;
    // Holding the shared pointer keeps this entry for the confirmation, even if a reply replaces
    // m_mensArray in the meantime.
    const auto entry = m_mensArray[static_cast<size_t>(row)];
    // A weak pointer, so confirming after the screen has been released does nothing.
    std::weak_ptr<HistoryController> weak = self();
    askThen(ns::format(zol::localize("要修改从%@到%@的月经吗？"), alertDate(entry->startDate()),
                       alertDate(periodEnd(*entry))),
            "修改", [weak, entry, row] {
                if (auto screen = weak.lock())
                    screen->openEditor(entry, row, ModifyMensController::kModify);
            });
}

void HistoryController::onAddButtonClicked(ui::Control& sender)
{
    // The tag is the row index that cellForRowAtIndexPath gave the cell's add button.
    const int row = sender.tag();
    const int count = static_cast<int>(m_mensArray.size());
    if (row < 0 || row >= count || !clockIsRight())
        return;
    const auto& entry = m_mensArray[static_cast<size_t>(row)];
    std::string text;
    // A row with a next row asks about the gap between the next row's start date and this row's
    // start date. The last row has no next row, so its text names only its own start; with count
    // 3, row 2 takes this branch.
    if (row < count - 1) {
        text = ns::format(zol::localize("在%@至%@之间添加经期。"),
                          alertDate(m_mensArray[static_cast<size_t>(row + 1)]->startDate()),
                          alertDate(entry->startDate()));
    } else {
        text = ns::format(zol::localize("在%@之前添加经期"), alertDate(entry->startDate()));
    }
    std::weak_ptr<HistoryController> weak = self();
    askThen(text, "增加", [weak, row] {
        if (auto screen = weak.lock())
            screen->openEditor(nullptr, row, ModifyMensController::kAdd);
    });
}

// Sends the entry's start date as "yyyy-MM-dd", or an empty string when there is no entry or start
// date. The spinner is dismissed on every reply or failure. An accepted reply refreshes the stored
// current cycle and the list; every reply refreshes the button text and schedules a table reload.
// The success message appears only on acceptance.
void HistoryController::deleteMens(const std::shared_ptr<MenstruationObject>& entry)
{
    showEmptySpinnner();
    const std::string start =
        entry && entry->startDate() ? zol::formatTo(*entry->startDate(), "yyyy-MM-dd") : "";
    history::post<HistoryController>(
        self(), kDeletePath,
        [start](ns::Dictionary& parameters) { parameters.set("start_date", start); },
        "delete mens response",
        [](HistoryController& screen, const ns::Value& reply) {
            screen.dismissHud();
            const ns::Dictionary* dictionary = history::accepted(reply);
            if (dictionary) {
                history::storeCurrentCycle(*dictionary, screen.sharedController());
                screen.parseHistoryList(*dictionary);
            }
            screen.refreshCycleButtonText();
            std::weak_ptr<HistoryController> weak = screen.self();
            // The reload runs on a later main-loop turn without blocking. The weak pointer skips
            // it if the screen has been released by then.
            ns::performOnMainThread(
                [weak] {
                    if (auto later = weak.lock(); later && later->m_histTable)
                        later->m_histTable->reloadData();
                },
                ns::WaitUntilDone::No);
            if (dictionary)
                screen.showMessage(zol::localize(kDeletedText), kDeletedSeconds);
        },
        [](HistoryController& screen, const ns::Error&) { screen.dismissHud(); });
}

// The list.

int HistoryController::numberOfRowsInSection(ui::TableView&, int)
{
    // The section is ignored: the table has one list, one row per period.
    return static_cast<int>(m_mensArray.size());
}

std::shared_ptr<ui::TableViewCell>
HistoryController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // Reuses a queued cell when there is one, and makes a Value1 cell otherwise.
    auto cell = std::dynamic_pointer_cast<HistoryTabelViewCell>(
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell =
            std::make_shared<HistoryTabelViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    const int row = indexPath.row;
    // An out-of-range row gets the cell back without any configuration.
    if (row < 0 || row >= static_cast<int>(m_mensArray.size()))
        return cell;
    const auto entry = m_mensArray[static_cast<size_t>(row)];
    if (entry->startDate())
        cell->setPeriodBegin(*entry->startDate(), *periodEnd(*entry));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    std::weak_ptr<HistoryController> weak = self();
    // setButtonTag replaces the button's earlier target, so a reused cell reports only its current
    // row.
    cell->setButtonTag(row, weak, [weak](ui::Control& sender) {
        if (auto screen = weak.lock())
            screen->onAddButtonClicked(sender);
    });
    // The clock is checked at tap time and again before nothing else. Confirming deletes the entry
    // captured for this row, not whatever the row holds later.
    cell->setDeleteOps([weak, entry](ui::Button&) {
        auto screen = weak.lock();
        if (!screen || !screen->clockIsRight())
            return;
        askThen(ns::format(zol::localize("你确定删除月经数据（%@到%@）吗？"),
                           alertDate(entry->startDate()), alertDate(periodEnd(*entry))),
                "删除", [weak, entry] {
                    if (auto locked = weak.lock())
                        locked->deleteMens(entry);
                });
    });
    // The newest period cannot be deleted.
    cell->deleteButton()->setHidden(row == 0);
    Utility::makeCommonPropertyCell(*cell, tableView, row, indexPath.section);
    cell->setBackgroundColor(ui::Color::clearColor());
    return cell;
}

// The cycle-length wheel.

int HistoryController::numberOfRowsInComponent(ui::PickerView&, int)
{
    // One row per length from kShortestCycle to kLongestCycle inclusive; for example, a range of
    // 20 to 45 would give 26 rows.
    return kLongestCycle - kShortestCycle + 1;
}

std::optional<std::string> HistoryController::titleForRow(ui::PickerView&, int row, int)
{
    // Row r shows r + kShortestCycle days, matching the reading in confirmPicker.
    return ns::format(zol::localize("  %d天"), row + kShortestCycle);
}

// Drops any earlier sheet first, so at most one sheet and one pair of observers exist. A fresh
// wheel is built on each open.
void HistoryController::onChangeCycleButtonClicked()
{
    dropSheet();
    const auto screen = self();
    m_cyclePicker = std::make_shared<ui::PickerView>();
    m_cyclePicker->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(screen));
    m_cyclePicker->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(screen));
    m_cyclePicker->setShowsSelectionIndicator(true);
    m_cyclePicker->selectRow(kWheelStartRow, 0, false);
    m_cyclePicker->setBackgroundColor(Utility::pickerBackgroundColor());
    // A length the wheel has no row for starts it at the nearest end.
    const int length = std::clamp<int>(m_currentCycle, kShortestCycle, kLongestCycle);
    m_cyclePicker->selectRow(length - kShortestCycle, 0, true);

    auto sheet = ZolToolbarPickerController::initIconToolBarWithContentView(m_cyclePicker);
    // Only this sheet: once it is gone, another sheet's OK is none of this screen's business.
    std::weak_ptr<HistoryController> weak = screen;
    auto& centre = ns::NotificationCenter::defaultCenter();
    // Each observer listens only to this sheet. The tokens are kept so that stopObservingSheet can
    // remove both observers.
    m_sheetObservers.push_back(
        centre.addObserver(std::string(ZolToolbarPickerController::kFormNotification), sheet,
                           [weak](const ns::Notification& notification) {
                               if (auto locked = weak.lock())
                                   locked->confirmPicker(notification);
                           }));
    m_sheetObservers.push_back(
        centre.addObserver(std::string(ZolToolbarPickerController::kCancelledNotification), sheet,
                           [weak](const ns::Notification& notification) {
                               if (auto locked = weak.lock())
                                   locked->toolbarCanceled(notification);
                           }));
    // m_currentTool keeps the sheet alive while it is shown.
    m_currentTool = sheet;
    view()->addSubview(sheet->view());
    sheet->setToolbarTitle(zol::localize("月经周期长度"));
}

void HistoryController::stopObservingSheet()
{
    // Removes every token and empties the list, so a second call does nothing.
    for (const auto& token : m_sheetObservers)
        ns::NotificationCenter::defaultCenter().removeObserver(token);
    m_sheetObservers.clear();
}

void HistoryController::dropSheet()
{
    stopObservingSheet();
    // The sheet's view is removed only if it was loaded; asking for an unloaded view would load
    // it.
    if (m_currentTool && m_currentTool->isViewLoaded())
        m_currentTool->view()->removeFromSuperview();
    m_currentTool.reset();
}

// Stops listening and releases the sheet, leaving the sheet's view as it is.
void HistoryController::toolbarCanceled(const ns::Notification&)
{
    stopObservingSheet();
    m_currentTool.reset();
}

// Observers are removed first, so a repeated OK cannot send the change twice. The stored current
// cycle's start date is sent with the wheel's length. Every reply records the modify event. An
// accepted reply updates the length and shows the success view. A wrong-date refusal shows its
// message, and a network failure shows the offline alert.
void HistoryController::confirmPicker(const ns::Notification&)
{
    stopObservingSheet();
    m_currentTool.reset();
    showEmptySpinnner();
    // The wheel's value is sent, and shown only once the server has taken it.
    const int length = m_cyclePicker->selectedRowInComponent(0) + kShortestCycle;
    ns::log("current cycle: %@", std::to_string(length));
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    const std::string start = stored && stored->startDate()
                                  ? zol::formatTo(*stored->startDate(), "yyyy-MM-dd")
                                  : std::string();
    history::post<HistoryController>(
        self(), kModifyCycleLengthPath,
        [start, length](ns::Dictionary& parameters) {
            parameters.set("start_date", start);
            parameters.set("cycle_length", length);
        },
        "modify cycle : ",
        [length](HistoryController& screen, const ns::Value& reply) {
            homeEvent(kModifyCycleEvent);
            screen.dismissHud();
            if (const ns::Dictionary* dictionary = history::accepted(reply)) {
                history::storeCurrentCycle(*dictionary, screen.sharedController());
                // The only place m_currentCycle changes here, and it happens only after
                // acceptance; on refusal the button keeps the old length.
                screen.m_currentCycle = length;
                screen.refreshCycleButtonText();
                screen.view()->addSubview(screen.m_updateSucceedView);
                return;
            }
            history::toldWrongPhoneDate(reply);
            screen.refreshCycleButtonText();
        },
        [](HistoryController& screen, const ns::Error&) {
            screen.dismissHud();
            screen.alertWithMsg(zol::localize(kOfflineText));
        });
}
