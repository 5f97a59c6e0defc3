#pragma once

// The cycle history: a three-button segmented control in the navigation bar switches between the
// intimacy calendar page (made by class name, "CalendarViewController"), the cycle and period
// length chart ("ChangduZhouqiChartView") with a stability overview under it, and the list of
// periods, where the user changes the current cycle length, edits, adds and deletes periods
// (ModifyMensController). The screen downloads the history each time it comes on screen (2 s
// after the editor returns), keeps a copy in the user defaults ("cached_mens_array") and feeds
// the calendar and the chart from it. First-use guides are laid over it (LogViewCover,
// HistoryEditCover).
//
// The home screen makes it by class name ("HistoryController"; its default constructor is what
// controllerInstance gives) and pushes it with a flip, tab bar hidden; leaving flips back and
// shows the tab bar. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/MenstruationService.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "framework/ZolViewController.h"
#include "history/CalendarPageHost.h"
#include "history/CustomSegmentedControlDelegate.h"
#include "home/HistoryControllerInterface.h"
#include "uikit/BarPositioningDelegate.h"
#include "uikit/NavigationController.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"

namespace ns {
class Timer;
} // namespace ns

namespace ui {
class Button;
class Control;
class Label;
} // namespace ui

class CustomSegmentedControl;
class HistoryEditCover;
class LogViewCover;
class MenstruationObject;
class UITableViewEx;
class UpdateSucceedView;
class ZolToolbarPickerController;

class HistoryController : public ZolViewController,
                          public HistoryControllerInterface,
                          public CalendarPageHost,
                          public CustomSegmentedControlDelegate,
                          public ui::NavigationControllerDelegate,
                          public ui::BarPositioningDelegate,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::PickerViewDataSource,
                          public ui::PickerViewDelegate {
    UI_CLASS(HistoryController)

    /// The segments.
    static constexpr int kCalendarSegment = 0;
    static constexpr int kChartSegment = 1;
    static constexpr int kListSegment = 2;

    /// The classes of the first two segments' contents, made by name.
    static constexpr const char* kCalendarPageClass = "CalendarViewController";
    static constexpr const char* kLengthChartClass = "ChangduZhouqiChartView";

    /// The user-defaults keys it reads or writes.
    static constexpr const char* kCachedMensArrayKey = "cached_mens_array";
    static constexpr const char* kHistoryCoverKey = "history_cover";
    static constexpr const char* kRegisterOkKey = "register_ok";
    static constexpr const char* kIsTimeCorrectKey = "is_time_correct";

    static constexpr const char* kHistoryPath = "/menstruation/history_menstruation/";
    static constexpr const char* kModifyCycleLengthPath = "/menstruation/modify_cycle_length/";
    static constexpr const char* kDeletePath = "/menstruation/delete_menstruation/";
    static constexpr const char* kRefreshHomeScreenNotification = "REFRESH_HOME_SCREEN";
    /// The usage event of a cycle-length change.
    static constexpr const char* kModifyCycleEvent = "HisModifyCycle";

    /// The seconds between the editor's return and the history download.
    static constexpr double kReloadAfterEditDelay = 2.0;
    /// The list's row height.
    static constexpr double kRowHeight = 54;
    /// The cycle lengths the wheel offers.
    static constexpr int kShortestCycle = 15;
    static constexpr int kLongestCycle = 60;

    /// The screen as controllerInstance makes it (it has no interface file).
    HistoryController();
    /// A screen with the interface file of that name (none: built in code).
    explicit HistoryController(std::optional<std::string> nibName);
    ~HistoryController() override;

    // Opening.
    void setInitAsDataSegment(bool initAsDataSegment) override
    {
        m_initAsDataSegment = initAsDataSegment;
    }
    bool initAsDataSegment() const { return m_initAsDataSegment; }

    // Life cycle.
    /// Builds the control, the covers, the three contents (the calendar page's on screen), and
    /// switches to the list when opened on it.
    void viewDidLoad() override;
    /// Draws the cached history, then downloads it (2 s later when the editor has just
    /// returned); shows the segmented control and reloads the list.
    void viewWillAppear(bool animated) override;
    /// The history cover once (with an account), then the calendar page's viewDidAppear.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Contents.
    void buildChartView();
    void buildCalendarView();
    /// The list segment: the cycle length and its button, the badges, the table, and the
    /// success panel of a cycle-length change (not shown).
    void buildEditView();

    // The history.
    void requestHistoryMenstruation();
    /// Rebuilds the history from reply["history_list"], sets the current cycle length from the
    /// stored cycle's entry, stores the cache and redraws.
    void parseHistoryList(const ns::Dictionary& reply);
    /// Gives the calendar page the history oldest first with two forecast cycles; refresh.
    void reloadUIWithMensData();
    /// The chart anew, the list and the calendar reloaded.
    void refresh();
    void refreshChart();
    /// The overview under the chart for a history newest first: the cycle text and the period
    /// text of the two latest periods, or a single space with fewer than two.
    static std::string stabilityOverview(const MenArray& newestFirst);
    /// The judgements of two cycle lengths and of two period lengths, latest first.
    static std::string cycleJudgement(int64_t latest, int64_t before);
    static std::string periodJudgement(int64_t latest, int64_t before);
    /// The cycle and period judgements joined as the overview shows them.
    static std::string joinedOverview(const std::string& cycle, std::string period);
    /// Sets the overview's text, fits the label's height to it and puts its bottom 59 points
    /// above the bottom of the screen area.
    static void showOverview(ui::Label& label, const std::string& text);
    /// The history the cache holds, newest first; empty when it holds none or nothing readable.
    static MenArray cachedMensArray();
    static void storeMensArray(const MenArray& newestFirst);

    // The segmented control.
    std::shared_ptr<ui::Button> buttonFor(CustomSegmentedControl& control, int atIndex) override;
    bool implements(CustomSegmentedControlDelegate::Method) const override { return true; }
    void touchDownAtSegmentIndex(int) override {}
    /// Shows the segment's content (dropping an open cycle-length sheet).
    void touchUpInsideSegmentIndex(int index) override;
    void toggleSegment(bool hidden) override;

    // Covers and leaving.
    /// Switches to the list with "数据" drawn selected (the history cover's close button).
    void onLogViewCoverClosed();
    /// Flips back to the screen below; the tab bar comes back, the control leaves the bar.
    void backToPreScreen() override;
    ui::BarPosition positionForBar(ui::View&) override { return ui::BarPosition::Any; }

    // The list segment.
    /// "%d 天   " with the current cycle length.
    void refreshCycleButtonText();
    /// The edit guide over the list, once (with an account).
    void checkIfShowGuide();
    /// The edit guide's band: edits the latest period.
    void onCloseButtonClicked();
    /// The edit guide's circle: adds a period below the latest.
    void onCycleButtonClicked();
    /// An add button (tag: its row): asks, then opens the editor to add a period.
    void onAddButtonClicked(ui::Control& sender);
    void deleteMens(const std::shared_ptr<MenstruationObject>& entry);
    /// Opens the cycle-length wheel in a sheet.
    void onChangeCycleButtonClicked();
    /// The sheet's OK: sends the wheel's length.
    void confirmPicker(const ns::Notification& notification);
    /// The sheet has closed.
    void toolbarCanceled(const ns::Notification& notification);
    /// The success panel's "继续编辑".
    void selectAnother();

    // The list.
    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override
    {
        return kRowHeight;
    }
    /// Asks, then opens the editor on the row's period.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The cycle-length wheel: 46 rows, row r for r + 15 days.
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int numberOfRowsInComponent(ui::PickerView&, int) override;
    std::optional<double> widthForComponent(ui::PickerView&, int) override { return 120; }
    std::optional<std::string> titleForRow(ui::PickerView&, int row, int component) override;

    // Properties.
    const std::shared_ptr<CustomSegmentedControl>& segment() const { return m_segment; }
    /// The history, newest period first.
    const MenArray& mensArray() const { return m_mensArray; }
    const std::shared_ptr<ui::View>& chartView() const { return m_chartView; }
    const std::shared_ptr<ui::View>& editView() const { return m_editView; }
    const std::shared_ptr<UITableViewEx>& histTable() const { return m_histTable; }
    /// The calendar page; null when no class of that name is registered.
    const std::shared_ptr<ui::ViewController>& calendarViewController() const
    {
        return m_calendarViewController;
    }
    const std::shared_ptr<ui::Label>& overviewLabel() const { return m_overviewLabel; }
    /// The length chart; null when no class of that name is registered.
    const std::shared_ptr<ui::View>& curveChartView() const { return m_curveChartView; }
    const std::shared_ptr<LogViewCover>& lvc() const { return m_lvc; }
    const std::shared_ptr<HistoryEditCover>& hec() const { return m_hec; }
    /// The open cycle-length sheet, or null.
    const std::shared_ptr<ZolToolbarPickerController>& currentTool() const { return m_currentTool; }
    const std::shared_ptr<ui::PickerView>& cyclePicker() const { return m_cyclePicker; }
    const std::shared_ptr<ui::Button>& cycleButton() const { return m_cycleButton; }
    /// The cycle length on the cycle button: the stored cycle's, as the history or an accepted
    /// change last gave it.
    int32_t currentCycle() const { return m_currentCycle; }
    const std::shared_ptr<UpdateSucceedView>& updateSucceedView() const
    {
        return m_updateSucceedView;
    }
    bool backFromModifyMens() const { return m_backFromModifyMens; }
    void setBackFromModifyMens(bool back) { m_backFromModifyMens = back; }

private:
    std::shared_ptr<HistoryController> self() const;
    /// The calendar page's view, or null.
    ui::ViewRef calendarPageView() const;
    /// refresh on the main thread, after the handler running now.
    void refreshLater();
    /// Shows exactly one of the three contents.
    void showContent(int segment);
    /// Opens the editor; `entry` is copied, so that a cancelled or refused edit leaves the list.
    void openEditor(const std::shared_ptr<MenstruationObject>& entry, int32_t selectedIndex,
                    int32_t modifyType);
    /// Whether the server has judged the phone's clock right; says why not when it has not.
    bool clockIsRight();
    /// Stops hearing the cycle-length sheet.
    void stopObservingSheet();
    /// Drops the open cycle-length sheet, if any, without its cancel notice.
    void dropSheet();

    std::shared_ptr<CustomSegmentedControl> m_segment;
    MenArray m_mensArray;
    std::shared_ptr<ui::View> m_chartView;
    std::shared_ptr<ui::View> m_editView;
    std::shared_ptr<UITableViewEx> m_histTable;
    std::shared_ptr<ui::ViewController> m_calendarViewController;
    std::shared_ptr<ui::Label> m_overviewLabel;
    std::shared_ptr<ui::View> m_curveChartView;
    std::shared_ptr<LogViewCover> m_lvc;
    std::shared_ptr<HistoryEditCover> m_hec;
    std::shared_ptr<ZolToolbarPickerController> m_currentTool;
    std::shared_ptr<ui::PickerView> m_cyclePicker;
    std::shared_ptr<ui::Button> m_cycleButton;
    int32_t m_currentCycle = 0;
    std::shared_ptr<UpdateSucceedView> m_updateSucceedView;
    bool m_backFromModifyMens = false;
    bool m_initAsDataSegment = false;
    std::shared_ptr<ns::Timer> m_reloadTimer;
    std::vector<ns::NotificationCenter::ObserverToken> m_sheetObservers;
};
