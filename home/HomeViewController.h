#pragma once

// The home screen, the first tab and the app's hub. It shows the current cycle as the clock of
// the skin in force and offers exactly one update under it, chosen by the stored record's status
// (start date, end date, adjust the end date, or a label when there is nothing to update), and
// follows every change of the record: a download of the current cycle, "REFRESH_HOME_SCREEN"
// after an update form or the history screens stored a new record, the server's clock check,
// the start and end of pregnancy mode. It decides when the late-period prompt and cover appear,
// rebuilds the reminders off the main thread, lays its prompts and guides over itself (login
// prompt, account pop-up, hint overlay, introduction cover, contraception advice, history guide
// covers, pregnancy cover) and leads to the history screen and the length charts.
//
// The application delegate makes it once with the interface file "HomeViewController" (the
// default constructor does the same), keeps it as AppDelegateServices::homeViewController() and,
// at launch, makes it the tab shell's home screen:
//     TabbarHomeScreen::setProvider([] { return HomeViewController::shared(); });
// Screens of other areas reach it through core's HomeScreenServices; the home area's own forms
// and prompts through HomeViewController::shared() (showMessage in its view, presenting and
// dismissing over it).
//
// The screens it opens live in other areas or come later, so it makes them by class name through
// ui::ClassRegistry (a class that is not registered yet is simply not opened) and sets them up
// through small interfaces of this folder:
//   name                             made as                 interface / what it is sent
//   "UpdateStartDateFormController"  ui::ViewController      its view is laid over this one
//   "UpdateEndDateFormController"    ui::ViewController      the same
//   "AdjustEndDateController"        ui::ViewController      the same
//   "ToolateBeginController"         ui::ViewController      presented modally
//   "ToolateHomeCoverController"     ui::ViewController      its view laid over this one
//   "HistoryController"              ui::ViewController      HistoryControllerInterface, pushed
//   "MenstruationChartController"    ui::ViewController      presented in a ZolNavigationController
//   "LoginViewController"            ZolViewController       LoginViewControllerInterface, pushed
//   "UserRegisterViewController"     ui::ViewController      pushed
//   "CreateAccoutController2"        ui::ViewController      presented (its default constructor
//                                                            loads "RegisterStepController")
//   "TinyRegController"              ui::ViewController      TinyRegControllerInterface
//   "LoginRegisterService"           ns::Object              LoginRegisterServiceInterface
//   "PregnancyCover"                 ui::View                PregnancyCoverInterface
//   "TerminatePregnancyController"   ui::ViewController      TerminatePregnancyControllerInterface
// A class the Part makes with controllerInstance does what controllerInstance does in its
// registered factory (its default constructor loads the interface file named after it when
// there is one). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/HomeScreenServices.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "framework/RZPopUpSubViewControllerDelegate.h"
#include "framework/TabbarHomeScreen.h"
#include "framework/ZolViewController.h"
#include "home/LeadUpdateViewDelegate.h"
#include "home/LoginRegisterServiceDelegate.h"

namespace ui {
class Button;
class ImageView;
class Label;
class NavigationController;
} // namespace ui

class BaseClockView;
class HomeHistoryCover;
class LeadUpdateView;
class RZPopUpSubViewController;
class TwoButtonAboveView;
class ZolPopUpSubViewController;

class HomeViewController : public ZolViewController,
                           public HomeScreenServices,
                           public TabbarHomeScreen,
                           public LeadUpdateViewDelegate,
                           public LoginRegisterServiceDelegate,
                           public RZPopUpSubViewControllerDelegate {
    UI_CLASS(HomeViewController)

    static constexpr const char* kNibName = "HomeViewController";

    /// The notifications it observes from creation until destruction.
    static constexpr const char* kRefreshHomeScreenNotification = "REFRESH_HOME_SCREEN";
    static constexpr const char* kPregnancyNotification = "PregnancyNotificaiton";
    static constexpr const char* kPregnancyIsOverNotification = "PregnancyIsOverNotification";
    static constexpr const char* kShowAddCoverNotification = "SHOW_ADD_COVER";
    static constexpr const char* kShowModifyCoverNotification = "SHOW_MODIFY_COVER";
    static constexpr const char* kShowUnstableCoverNotification = "SHOW_UNSTABLE_COVER";

    /// The user-defaults keys it reads or writes.
    static constexpr const char* kRegisterOkKey = "register_ok";
    static constexpr const char* kIsTimeCorrectKey = "is_time_correct";
    static constexpr const char* kUnstableCoverKey = "unstable_cover";
    static constexpr const char* kHideBadge1Key = "hide_badge_1";
    static constexpr const char* kNewEmailKey = "new_email";
    static constexpr const char* kHistoryCoverKey = "history_cover";

    /// The usage events of the update buttons.
    static constexpr const char* kUpdateStartDateEvent = "UpdateStartDate";
    static constexpr const char* kUpdateEndDateEvent = "UpdateEndDate";
    static constexpr const char* kAdjustEndDateEvent = "AdjustEndDate";

    /// The veil's tag, and the seconds the reminder rebuild waits after a request.
    static constexpr int kShadowBackgroundTag = 1222;
    static constexpr double kReminderDelay = 1.5;

    /// The screen of the interface file "HomeViewController".
    HomeViewController();
    /// initWithNibName:bundle:: the screen with the interface file of that name (none: built in
    /// code, without the update buttons), observing its eight notifications.
    explicit HomeViewController(std::optional<std::string> nibName);
    ~HomeViewController() override;

    /// The application delegate's home screen, or null.
    static std::shared_ptr<HomeViewController> shared();

    // Life cycle.
    /// Builds (again, after a skin switch) everything of the skin: the bar, the shade, the guide
    /// covers, the clock and the offer, the veil and the prompts.
    void viewDidLoad() override;
    /// While the app is active: the clock check, the login prompt, the pregnancy cover.
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    unsigned long long supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }
    bool
    shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;

    // Drawing the record.
    /// The clock, the late-period cover on top, the offer and the history guide.
    void refreshHomeView();
    /// A new clock of the skin's class from the stored record (nothing changes without a usable
    /// record, or while pregnant); sets the hint flags from the status.
    void refreshClockView();
    /// Shows the one update the status asks for (only with an account) and styles the buttons.
    void refreshUpdateButtons();
    /// "REFRESH_HOME_SCREEN": redraws, rebuilds the reminders and places the late-period cover.
    void refreshHomeViewAndLocalNotification();
    /// Lays the hint overlay for the flagged update, once the history guide has been closed.
    void leadToUpdate();

    // Updates.
    /// The buttons' actions (the sender is ignored): the event, then the network and clock
    /// checks, then the form over this screen with the tab bar hidden.
    void updateStartDate(ns::Object* sender) override;
    void updateEndDate(ns::Object* sender) override;
    void adjustEndDate(ns::Object* sender);
    /// The overdue test: more whole days since the date than the regularity allows (18 at
    /// level 1, 35 at level 2, else 7); a missing date counts 0 days.
    bool shouldShowTooLateByExpectCycleEndDate(std::optional<ns::Date> date) const;
    /// Presents the late-period prompt in place of whatever this screen presents.
    void showTooLateUpdateScreen();

    // Downloads (HomeScreenServices and its download callbacks).
    void getMenstruation() override;
    void DownloadMenstruationError(const ns::Error& error) override;
    void noMenstruationData() override;
    void synchronzieWithServer() override;
    /// Closes the splash and starts a download with this screen as delegate.
    void requestLatestMenstruation();
    void scheduleNotification() override;
    void refreshViewAndAddLeadRegisterCover() override;

    // Clock check answers.
    void localTimeIsCorrect();
    void localTimeIsWrong();

    // Navigation.
    /// Pushes the history screen with a flip from the right and hides the tab bar.
    void goToCalendarScreen();
    /// The same, opening on the history list.
    void goToCalendarScreenData();
    /// Presents the length charts.
    void goToHistoryScreen();

    // Badges (the tab shell asks after rebuilding its bar).
    void refreshPointBadge() override;
    /// Moves the never-assigned badge by the tab count; nothing calls it.
    void refreshBadgePos();

    // The account service's answers.
    void requestRegisterSucceed() override;
    void requestFailed() override;
    void showUpdateIsNotFinish();
    void showUpdateIsFinish();

    // Prompts and overlays.
    void initLoginPop() override;
    /// Chooses the prompt: the login prompt without an account, the account pop-up without an
    /// e-mail address, else neither.
    void checkHomeLoginStatus();
    void showTwoButtonAboveView();
    void showLoginViewPop() override;
    /// The account pop-up's close relay: the pop-up stays.
    void onCloseButtonClicked() override {}
    void onClickedLeadCoverCross();
    void showPregnacyAlert();
    void onClosePregnacyAlert();
    void buildCoverView();
    void checkIfShowModifyCover();
    void showModifyCover();
    void showAddCover();
    void onCloseCoverButtonClicked();
    void showPregrancyScreen();
    void prenancyIsOver();
    void checkIfPregnancyClosed();
    void closePregnancyAndRefresh();
    void showUnstableCover();
    void showRegisterCover2();
    void showRegister();

    // Properties.
    bool shouldLeadUpdateEndDate() const { return m_shouldLeadUpdateEndDate; }
    void setShouldLeadUpdateEndDate(bool lead) { m_shouldLeadUpdateEndDate = lead; }
    bool shouldLeadUpdateStartDate() const { return m_shouldLeadUpdateStartDate; }
    void setShouldLeadUpdateStartDate(bool lead) { m_shouldLeadUpdateStartDate = lead; }
    const std::shared_ptr<BaseClockView>& clockView() const { return m_clockView; }
    std::shared_ptr<ui::Button> updateStartDateButton() const
    {
        return m_updateStartDateButton.lock();
    }
    void setUpdateStartDateButton(std::weak_ptr<ui::Button> button)
    {
        m_updateStartDateButton = std::move(button);
    }
    std::shared_ptr<ui::Button> updateEndDateButton() const { return m_updateEndDateButton.lock(); }
    void setUpdateEndDateButton(std::weak_ptr<ui::Button> button)
    {
        m_updateEndDateButton = std::move(button);
    }
    std::shared_ptr<ui::Button> adjustEndDateButton() const { return m_adjustEndDateButton.lock(); }
    void setAdjustEndDateButton(std::weak_ptr<ui::Button> button)
    {
        m_adjustEndDateButton = std::move(button);
    }
    std::shared_ptr<ui::Label> noButtonLabel() const { return m_noButtonLabel.lock(); }
    void setNoButtonLabel(std::weak_ptr<ui::Label> label) { m_noButtonLabel = std::move(label); }
    const std::shared_ptr<ui::View>& registerCover1() const { return m_registerCover1; }
    const std::shared_ptr<ui::View>& pregnancyCover() const { return m_pregnancyCover; }
    const std::shared_ptr<ui::NavigationController>& updateNavigationController() const
    {
        return m_updateNavigationController;
    }
    const std::shared_ptr<LeadUpdateView>& leadUpdateView() const { return m_leadUpdateView; }
    const std::shared_ptr<ns::Object>& loginRegisterService() const
    {
        return m_loginRegisterService;
    }
    const std::shared_ptr<ui::ImageView>& bgShade() const { return m_bgShade; }
    const std::shared_ptr<ui::ImageView>& badge() const { return m_badge; }
    const std::shared_ptr<ui::ViewController>& thcc() const { return m_thcc; }
    const std::shared_ptr<HomeHistoryCover>& modifyCover() const { return m_modifyCover; }
    const std::shared_ptr<HomeHistoryCover>& addHistCover() const { return m_addHistCover; }
    const std::shared_ptr<ui::ViewController>& updateStartDateController() const
    {
        return m_updateStartDateController;
    }
    const std::shared_ptr<ui::ViewController>& updateEndDateController() const
    {
        return m_updateEndDateController;
    }
    const std::shared_ptr<ui::ViewController>& adjustEndDateController() const
    {
        return m_adjustEndDateController;
    }
    const std::shared_ptr<ui::ViewController>& historyController() const
    {
        return m_historyController;
    }
    const std::shared_ptr<ZolPopUpSubViewController>& currentPopupController() const
    {
        return m_currentPopupController;
    }
    const std::shared_ptr<RZPopUpSubViewController>& loginPop() const { return m_loginPop; }
    const std::shared_ptr<ui::ViewController>& trc() const { return m_trc; }
    const std::shared_ptr<TwoButtonAboveView>& tbv() const { return m_tbv; }

private:
    std::shared_ptr<HomeViewController> self() const;
    void observe(const char* name, void (HomeViewController::*handler)());
    /// The login alert of the clock's login button and of tab 1 without an account.
    void showLoginAlert();
    /// Hides the tab bar and pushes the login or the registration screen.
    void pushLoginScreen(bool animated);
    void pushRegisterScreen(bool animated);
    /// Lays the named update form over this screen (after the checks) and keeps it.
    void openUpdateForm(const char* className, std::shared_ptr<ui::ViewController>& slot,
                        bool bringToFront);
    /// Whether an update may start now; tells the user why not.
    bool updateAllowed();
    void removeLeadUpdateView();
    void pushHistory(bool onList);
    void layIntroductionCover();
    std::shared_ptr<ui::NavigationController> navigation() const;
    ui::ViewRef navigationHostView() const;

    std::vector<ns::NotificationCenter::ObserverToken> m_observers;
    bool m_shouldLeadUpdateEndDate = false;
    bool m_shouldLeadUpdateStartDate = false;
    std::shared_ptr<BaseClockView> m_clockView;
    std::weak_ptr<ui::Button> m_updateStartDateButton;
    std::weak_ptr<ui::Button> m_updateEndDateButton;
    std::weak_ptr<ui::Button> m_adjustEndDateButton;
    std::weak_ptr<ui::Label> m_noButtonLabel;
    std::shared_ptr<ui::View> m_registerCover1;
    std::shared_ptr<ui::View> m_pregnancyCover;
    std::shared_ptr<ui::NavigationController> m_updateNavigationController;
    std::shared_ptr<LeadUpdateView> m_leadUpdateView;
    std::shared_ptr<ns::Object> m_loginRegisterService;
    std::shared_ptr<ui::ImageView> m_bgShade;
    std::shared_ptr<ui::ImageView> m_badge;
    std::shared_ptr<ui::ViewController> m_thcc;
    std::shared_ptr<HomeHistoryCover> m_modifyCover;
    std::shared_ptr<HomeHistoryCover> m_addHistCover;
    std::shared_ptr<ui::ViewController> m_updateStartDateController;
    std::shared_ptr<ui::ViewController> m_updateEndDateController;
    std::shared_ptr<ui::ViewController> m_adjustEndDateController;
    std::shared_ptr<ui::ViewController> m_historyController;
    std::shared_ptr<ZolPopUpSubViewController> m_currentPopupController;
    std::shared_ptr<RZPopUpSubViewController> m_loginPop;
    std::shared_ptr<ui::ViewController> m_trc;
    std::shared_ptr<TwoButtonAboveView> m_tbv;
};
