#pragma once

// The ovulation hub, "排卵日测算": the entry of the ovulation tools, which the plug-ins grid
// pushes (by class name, with the tab bar hidden). Four panels, one per way of tracking
// ovulation (basal temperature, cervical mucus, LH strips, saliva crystals), each with a help
// link that opens a help overlay, a reminder button (the reminder time screen) and a record
// button (the method's record screen); the chart button in the bar opens the ovulation chart.
//
// The hub also turns what the reminder time screen announces on a save into the user-defaults
// keys the app core's reminder rebuild reads ("temp_remind_time", ...), and then asks the home
// screen for that rebuild. It stays under the screens it pushes, so it hears them.
//
// The hub made last (through make() or by class name) is kept process-wide: the chart's back
// button returns to it. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/ViewController.h"

namespace ui {
class Control;
class ScrollView;
class View;
} // namespace ui
namespace ns {
class Notification;
} // namespace ns

class OvulateGuessViewController : public ui::ViewController {
    UI_CLASS(OvulateGuessViewController)

    // What the reminder time screen posts on a save, the user-info keys of the times, and the
    // keys the hub writes for the reminder rebuild.
    static constexpr const char* kTemperatureNotification =
        "GetTemperature_Remind_Time_Notification";
    static constexpr const char* kCervixNotification = "GetCervix_Remind_Time_Notifation";
    static constexpr const char* kProgesteroneNotification =
        "GetProgesterone_Remind_Time_Notification";
    static constexpr const char* kSpitNotification = "GetSpit_Remind_Time_Notification";
    static constexpr const char* kScheduleNotification = "ScheduleOvulationNotification";
    static constexpr const char* kTemperatureInfoKey = "more_temp_remind";
    static constexpr const char* kCervixInfoKey = "more_cerv_remind";
    static constexpr const char* kProgesteroneInfoKey = "more_prog_remind";
    static constexpr const char* kSpitInfoKey = "more_spit_remind";
    static constexpr const char* kTemperatureTimeKey = "temp_remind_time";
    static constexpr const char* kCervixTimeKey = "cerv_remind_time";
    static constexpr const char* kProgesteroneTimeKey = "prog_remind_time";
    static constexpr const char* kSpitTimeKey = "spit_remind_time";

    /// The screens the hub opens by class name.
    static constexpr const char* kChartClassName = "OvulationGraphViewController";
    static constexpr std::array<const char*, 4> kRecordClassNames{
        "BaseTemperatureViewController", "CervixViewController", "ProgesteroneViewController",
        "SpitViewController"};

    /// The panels' layout (points).
    static constexpr double kPanelMargin = 10;
    static constexpr double kPanelWidth = 300;
    static constexpr double kPanelHeight = 100;

    OvulateGuessViewController();
    ~OvulateGuessViewController() override;

    /// A new hub, kept as the process-wide one (the class registry makes hubs this way).
    static std::shared_ptr<OvulateGuessViewController> make();
    /// The hub made last, or null.
    static std::shared_ptr<OvulateGuessViewController> shared();

    /// Title, background, panels, bar buttons, and the reminder notifications observed.
    void viewDidLoad() override;
    /// Keeps the panels clear of the top bars.
    void viewDidLayoutSubviews() override;
    /// Stops observing the reminder notifications.
    void viewDidUnload() override;
    void initBaseViewData();
    void buildNewNavBar();
    /// The tab bar back, and the hub popped.
    void returnBack();
    void setNotificationWithOvulationRemind();
    /// Each writes one key from the user-info time ("" or none removes it).
    void tempRemind(const ns::Notification& notification);
    void cervRemind(const ns::Notification& notification);
    void progRemind(const ns::Notification& notification);
    void spitRemind(const ns::Notification& notification);
    /// Asks the home screen to rebuild every local reminder.
    void scheduleNotification(const ns::Notification& notification);
    /// Pushes the ovulation chart.
    void viewGraph();
    void buildBaseView();
    /// A help link: the help overlay of the method of its tag (0 to 3).
    void QueryToDetail(ui::Control& sender);
    /// The overlay over the whole navigation controller, with the method's six texts.
    void buildHelpViewWithData(const std::array<std::string, 6>& texts);
    void closeHelpView();
    /// A panel button: tags 0, 2, 4, 6 push the reminder time screen, 1, 3, 5, 7 the method's
    /// record screen.
    void clickToDetailView(ui::Control& sender);

    const std::shared_ptr<ui::View>& helpView() const { return m_helpView; }
    void setHelpView(std::shared_ptr<ui::View> view) { m_helpView = std::move(view); }
    const std::shared_ptr<ui::ScrollView>& infoView() const { return m_infoView; }
    void setInfoView(std::shared_ptr<ui::ScrollView> view) { m_infoView = std::move(view); }

private:
    std::shared_ptr<OvulateGuessViewController> self() const;
    void push(const std::shared_ptr<ui::ViewController>& screen);

    std::shared_ptr<ui::ScrollView> m_scroller;
    std::shared_ptr<ui::View> m_helpView;
    std::shared_ptr<ui::ScrollView> m_infoView;
    // Layout numbers fixed when the view loads.
    ui::Rect m_titleFrame;
    ui::Rect m_lineFrame;
    ui::Rect m_helpLinkFrame;
    ui::Rect m_remindButtonFrame;
    ui::Rect m_recordButtonFrame;
    double m_helpPanelWidth = 0;
    ui::Rect m_firstHeadingFrame;
};
