#pragma once

// The period editor: the start and end of one past period (modify), a period the history lacks
// (add), or its removal (delete). Three bands show, greyed, the next (newer) period on top, the
// edited one in the middle as two date buttons that open a month calendar bounded by the
// neighbours, and the previous (older) one below. Saving sends one request; an accepted reply
// updates the stored current cycle and the history screen's list, and the screen returns there
// with its message. A refused request or a failure keeps the screen, its dates and the list as
// they were, and says why. The editor works on a copy of the period it was given.
//
// The history screen makes it (ModifyMensController::controllerInstance), sets it up with the
// setters below and pushes it. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/MenstruationService.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "framework/MCCalendarMonthViewDelegate.h"
#include "framework/ZolViewController.h"

namespace ui {
class Button;
class Control;
class Label;
} // namespace ui

class CalendarPickerView;
class HistoryController;
class MenstruationObject;
class ZolToolbarPickerController;

class ModifyMensController : public ZolViewController, public MCCalendarMonthViewDelegate {
    UI_CLASS(ModifyMensController)

    /// What the screen does (modifyType).
    static constexpr int32_t kModify = 1;
    static constexpr int32_t kAdd = 2;
    static constexpr int32_t kDelete = 3;
    /// Which date the open calendar picks (curType).
    static constexpr int32_t kPickStart = 1;
    static constexpr int32_t kPickEnd = 2;

    static constexpr const char* kModifyPath = "/menstruation/modify_menstruation/";
    static constexpr const char* kInsertPath = "/menstruation/insert_menstruation/";
    static constexpr const char* kDeletePath = "/menstruation/delete_menstruation/";
    /// The OK of a calendar without a day to pick, and its seconds.
    static constexpr const char* kNoDayText = "无可选日期";
    static constexpr double kNoDaySeconds = 2.5;

    ModifyMensController();
    /// A screen with the interface file of that name (none: built in code).
    explicit ModifyMensController(std::optional<std::string> nibName);
    ~ModifyMensController() override;

    /// The bands, the badges, the date buttons, the neighbours' labels, the delete button; the
    /// neighbours and the dates to start with.
    void viewDidLoad() override;
    void initCoverView();
    /// The date buttons show the chosen dates, the labels the neighbours' start and end.
    void updateButtonTitle();

    // Bounds of the calendar, before the one-day narrowing at each end.
    /// The later of the previous start + 15 days and the previous period's end; the 1970
    /// epoch without a previous period.
    ns::Date getStartDateMinDate() const;
    /// The earliest of now, the chosen end, and the next start − 15 days.
    ns::Date getStartDateMaxDate() const;
    /// The later of the chosen start and the previous period's end; none without either.
    std::optional<ns::Date> getEndDateMinDate() const;
    /// The next start, else now.
    ns::Date getEndDateMaxDate() const;

    /// A date button (tag 0 start, 1 end): the calendar between the bounds narrowed by a day.
    void onButtonClicked(ui::Control& sender);
    /// The calendar in a sheet, its latest day selected.
    void showDatePickerWithMinDate(std::optional<ns::Date> minDate, ns::Date maxDate);
    void showExistDatePicker();

    bool implements(Method method) const override;
    /// A tap: the day, or the nearest bound when it lies outside them, is selected and taken.
    void calendarMonthViewDidSelectDate(MCCalendarMonthView& monthView, ns::Date date) override;
    /// The sheet follows the calendar's new height.
    void calendarMonthViewMonthDidChange(MCCalendarMonthView& monthView, ns::Date date,
                                         bool animated) override;
    /// The open sheet's OK: the calendar's selected day becomes the start or the end (after
    /// "删除经期" the save still deletes). A calendar without a day to pick (its earliest day
    /// after its latest) gives none: "无可选日期" for 2.5 s, and the sheet closes.
    void confirmPicker(const ns::Notification& notification);

    /// "删除经期": the save will delete the period.
    void onDeleteButtonClicked();
    /// The save item: checks the dates, then sends the request of modifyType.
    void next();
    void syncUpdateWithServer();
    void insertNewMens();
    void deleteMens();

    /// After an accepted reply: the history screen reloads and says what was done.
    void backToPreScreen() override;
    /// The cancel item: the history screen says what was cancelled.
    void backToPreScreenWithCancel();

    // Set by the history screen before the push.
    int32_t modifyType() const { return m_modifyType; }
    void setModifyType(int32_t type) { m_modifyType = type; }
    int32_t selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int32_t index) { m_selectedIndex = index; }
    /// The history list, newest first.
    const MenArray& mensArray() const { return m_mensArray; }
    void setMensArray(MenArray list) { m_mensArray = std::move(list); }
    /// The period edited (a copy of the list's) or a new empty one.
    const std::shared_ptr<MenstruationObject>& currentO() const { return m_currentO; }
    void setCurrentO(std::shared_ptr<MenstruationObject> period) { m_currentO = std::move(period); }
    const std::optional<ns::Date>& oldStartDate() const { return m_oldStartDate; }
    void setOldStartDate(std::optional<ns::Date> date) { m_oldStartDate = date; }
    /// Held weakly.
    std::shared_ptr<HistoryController> parentController() const
    {
        return m_parentController.lock();
    }
    void setParentController(std::weak_ptr<HistoryController> parent)
    {
        m_parentController = std::move(parent);
    }

    // State.
    int32_t curType() const { return m_curType; }
    const std::shared_ptr<MenstruationObject>& preO() const { return m_preO; }
    const std::shared_ptr<MenstruationObject>& nextO() const { return m_nextO; }
    const std::optional<ns::Date>& curStartDate() const { return m_curStartDate; }
    const std::optional<ns::Date>& curEndDate() const { return m_curEndDate; }
    const std::optional<ns::Date>& selectedDate() const { return m_selectedDate; }
    const std::shared_ptr<CalendarPickerView>& monthView() const { return m_monthView; }
    const std::shared_ptr<ZolToolbarPickerController>& currentPickerController() const
    {
        return m_currentPickerController;
    }
    const std::shared_ptr<ui::Button>& leftSelButton() const { return m_leftSelButton; }
    const std::shared_ptr<ui::Button>& rightSelButton() const { return m_rightSelButton; }
    const std::shared_ptr<ui::Label>& upperLeft() const { return m_upperLeft; }
    const std::shared_ptr<ui::Label>& upperRight() const { return m_upperRight; }
    const std::shared_ptr<ui::Label>& lowerLeft() const { return m_lowerLeft; }
    const std::shared_ptr<ui::Label>& lowerRight() const { return m_lowerRight; }
    const std::shared_ptr<ui::Button>& deleteButton() const { return m_deleteButton; }

private:
    std::shared_ptr<ModifyMensController> self() const;
    /// Sets the neighbours and the dates to start with from the list.
    void findNeighbours();
    /// Sends one of the three requests with its own parameters and trace label.
    void send(const char* path, const char* traceLabel,
              std::function<void(ns::Dictionary&)> parameters);
    void handleReply(const ns::Value& reply);
    /// Back to the history screen, which reloads; it says what was done only when it was.
    enum class Outcome { Done, Refused };
    void returnToHistory(Outcome outcome);
    /// returnToHistory, queued on the main thread after the reply has been handled.
    void returnToHistoryLater(Outcome outcome);
    /// The calendar's selected day as a local date, within the calendar's bounds; none when it
    /// has no day to pick.
    std::optional<ns::Date> pickedDay() const;
    /// Whether the open calendar's earliest day lies after its latest, so that every day is
    /// greyed (a period added between two starts 30 days apart, or after a 20-day period).
    bool noDayToPick() const;

    int32_t m_modifyType = kModify;
    int32_t m_curType = kPickStart;
    MenArray m_mensArray;
    int32_t m_selectedIndex = 0;
    std::shared_ptr<MenstruationObject> m_currentO;
    std::optional<ns::Date> m_oldStartDate;
    std::shared_ptr<MenstruationObject> m_preO;
    std::shared_ptr<MenstruationObject> m_nextO;
    std::optional<ns::Date> m_curStartDate;
    std::optional<ns::Date> m_curEndDate;
    std::optional<ns::Date> m_selectedDate;
    std::weak_ptr<HistoryController> m_parentController;
    std::shared_ptr<CalendarPickerView> m_monthView;
    std::shared_ptr<ZolToolbarPickerController> m_currentPickerController;
    std::shared_ptr<ui::Button> m_leftSelButton;
    std::shared_ptr<ui::Button> m_rightSelButton;
    std::shared_ptr<ui::Label> m_upperLeft;
    std::shared_ptr<ui::Label> m_upperRight;
    std::shared_ptr<ui::Label> m_lowerLeft;
    std::shared_ptr<ui::Label> m_lowerRight;
    std::shared_ptr<ui::Button> m_deleteButton;
    std::shared_ptr<ui::View> m_cover1;
    std::shared_ptr<ui::View> m_cover2;
    ns::NotificationCenter::ObserverToken m_pickerObserver;
};
