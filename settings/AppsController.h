#pragma once

// The plug-ins grid, root screen of tab 1: a grid of function icons that opens the app's other
// functions (the symptom records, the pad-change reminders, the skin chooser, the ovulation hub,
// the language sheet, the account screen, the personal settings, the about screen), keeps the
// icons' badges and the tab's dot in step, and opens the feedback chat and the news module when
// a push asks for them. The rating pop-up and the pregnancy sheet are reachable through
// touchUpDelay only: their icons are not in the grid.
//
// The screens it opens are made by class name (the class registry): a class that is not
// registered opens nothing. The news module's root is made and set up directly, and tells this
// screen of its back button as its delegate. The feedback chat is set up with messages of the
// class runtime, and answers this screen with the runtime message "dialogBoxBackToSomeView:".
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UploadSettingService.h"
#include "foundation/NotificationCenter.h"
#include "framework/ZolViewController.h"
#include "news/NewsViewControllerDelegate.h"
#include "runtime/Id.h"
#include "settings/AppStorePage.h"
#include "settings/FeedbackChat.h"
#include "settings/SudokuIconTouchEvent.h"
#include "uikit/AlertView.h"
#include "uikit/PickerView.h"

class SudokuScrollView;
class ZolPopUpSubViewController;
class ZolToolbarPickerController;

class AppsController : public ZolViewController,
                       public SudokuIconTouchEvent,
                       public ui::PickerViewDataSource,
                       public ui::PickerViewDelegate,
                       public ui::AlertViewDelegate,
                       public UploadSettingDelegate,
                       public NewsViewControllerDelegate {
    UI_CLASS(AppsController)

    /// The functions, by icon tag.
    enum Function : int64_t {
        kRecords = 0,
        kTowelReminder = 1,
        kNews = 2,
        kFeedback = 3,
        kRating = 4,
        kPregnancy = 5,
        kTheme = 6,
        kOvulation = 7,
        kLanguage = 8,
        kAccount = 9,
        kPersonal = 10,
        kAbout = 11,
        kFunctionCount = 12,
    };

    // The screens opened, by class name.
    static constexpr const char* kRecordListClass = "RecordListViewController";
    static constexpr const char* kTowelReminderClass = "SwitchTowelNotificationController";
    static constexpr const char* kSkinSwitchClass = "SkinSwitchController";
    static constexpr const char* kOvulationClass = "OvulateGuessViewController";
    static constexpr const char* kAccountClass = "AccountControllerEx";
    static constexpr const char* kSettingClass = "SettingController";
    static constexpr const char* kAboutClass = "AboutViewController";
    static constexpr const char* kTerminatePregnancyClass = "TerminatePregnancyController";
    static constexpr const char* kFeedbackChatClass = settings::kFeedbackChatClass;

    // User-defaults keys.
    /// "apps_%d": 1 once the icon of the tag was seen.
    static constexpr const char* kAppsSeenKeyFormat = "apps_%d";
    /// "function_%d": 1 once the feedback chat (0), the skin chooser (1), the news (2) opened.
    static constexpr const char* kFunctionOpenedKeyFormat = "function_%d";
    static constexpr const char* kHideBadgeKey = "hide_badge_1";
    static constexpr const char* kRatedAppKey = "rated_app";
    static constexpr const char* kSharedAppKey = "shared_app";
    static constexpr const char* kRegisterOkKey = "register_ok";
    static constexpr const char* kTimeCorrectKey = "is_time_correct";
    static constexpr const char* kPreferredLanguagesKey = "AppleLanguages";

    /// Observed for the feedback icon's badge.
    static constexpr const char* kUnreadBadgeNotification = "FeedBackUnreadBadgeNotification";
    /// Posted when pregnancy mode is switched on.
    static constexpr const char* kPregnancyNotification = "PregnancyNotificaiton";

    /// How long after a tap the icon's action runs.
    static constexpr double kTapActionDelay = 0.01;
    /// The tab whose dot the grid keeps.
    static constexpr int32_t kPluginsTab = 1;
    /// The store pages of the app: the store app's page, and the review page over HTTP for
    /// systems before version 7.
    static constexpr const char* kStoreAppURL = settings::kStoreAppURL;
    static constexpr const char* kStoreReviewURL = settings::kStoreReviewURL;

    AppsController();
    explicit AppsController(std::optional<std::string> nibName);
    ~AppsController() override;

    // Life cycle.
    /// Builds the grid of the eight icons, marks every icon as seen, refreshes the badges and,
    /// when asked to, opens the feedback chat.
    void viewDidLoad() override;
    /// refreshBadge, without the base's work.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool) override {}

    /// The server reported unread feedback messages; nothing is redrawn.
    void showUnreadBadge(const ns::Notification& notification);
    /// No icon of the grid shows a new mark or a badge.
    bool checkIfAllBadgeDisappear() const;
    /// Recomputes the about and account badges and the new marks, redraws the grid and shows or
    /// removes the tab's dot ("hide_badge_1" follows).
    void refreshBadge();
    /// The action of the function `tag`; then refreshBadge (except when the pregnancy checks
    /// fail). Tags of 12 and more only refresh the badges.
    void touchUpDelay(int64_t tag);
    /// Marks the icon as seen at once and runs its action 0.01 s later.
    void sudokuIconTouchEventWithTag(int64_t tag, SudokuIconView& withIcon) override;

    // The two picker sheets.
    void showPregnancyPicker();
    void showLanguagePicker();
    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<double> widthForComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;
    /// OK of the pregnancy sheet: asks before a change of mode, saves and uploads otherwise.
    void confirmPicker(const ns::Notification& notification);
    /// The language sheet closed: the tab bar comes back.
    void onToolbarPickerCancelled(const ns::Notification& notification);
    /// OK of the language sheet: the app switches to the chosen language.
    void confirmLanguageNotification(const ns::Notification& notification);
    /// The pregnancy alerts act on their second button only.
    void clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    /// Uploads the preferences.
    void refreshAndUploadSetting();
    /// The upload failed: an alert; the value stays saved on the device.
    void uploadService(UploadSettingService* service, const ns::Error& error) override;

    /// The rating pop-up, and its button's way to the store.
    void showRatingAlert();
    void rateApp();

    /// Opens the feedback chat; `comingSet` YES skips its topic chooser.
    void showFeedbackWithComingSet(bool comingSet);
    /// The chat or the news module was left: the tab bar comes back and the stack goes back to
    /// this screen.
    void dialogBoxBackToSomeView(const rt::Id& sender);
    void backButtonClick(ui::Button& button) override;
    /// The news module, opened on the article of the id.
    void showSpecificNews(int32_t newsId);
    /// The news module.
    void showNews();

    // Fields.
    const std::shared_ptr<SudokuScrollView>& sudokuView() const { return m_sudokuView; }
    /// The twelve localized titles, index = tag.
    const std::vector<std::string>& titles() const { return m_titles; }
    bool isShowUnreadBadge() const { return m_isShowUnreadBadge; }
    void setIsShowUnreadBadge(bool show) { m_isShowUnreadBadge = show; }
    /// Open the feedback chat as soon as the screen has loaded (a feedback push); cleared once
    /// the chat is open.
    bool isDirectFeedback() const { return m_isDirectFeedback; }
    void setIsDirectFeedback(bool direct) { m_isDirectFeedback = direct; }
    const std::shared_ptr<ui::PickerView>& pregancyPicker() const { return m_pregancyPicker; }
    const std::shared_ptr<ui::PickerView>& languagePicker() const { return m_languagePicker; }
    const std::shared_ptr<UploadSettingService>& uploadSettingService() const
    {
        return m_uploadSettingService;
    }
    /// The picker sheet last shown.
    const std::shared_ptr<ZolToolbarPickerController>& pregController() const
    {
        return m_pregController;
    }
    const std::shared_ptr<ZolPopUpSubViewController>& currentPopupController() const
    {
        return m_currentPopupController;
    }

private:
    std::shared_ptr<AppsController> self() const;
    /// Stops every observation of this screen (the picker sheets take over).
    void stopObserving();
    /// A new picker of this screen in a new sheet over the view, titled, kept as pregController.
    std::shared_ptr<ui::PickerView> showPickerSheet(std::string_view title);
    void showTabbar();
    void hideTabbar();
    /// Opens the news module, on the article when an id is given.
    void openNews(std::optional<int32_t> newsId);

    std::shared_ptr<SudokuScrollView> m_sudokuView;
    std::vector<std::string> m_titles;
    bool m_isShowUnreadBadge = false;
    bool m_isDirectFeedback = false;
    std::shared_ptr<ui::PickerView> m_pregancyPicker;
    std::shared_ptr<ui::PickerView> m_languagePicker;
    std::shared_ptr<UploadSettingService> m_uploadSettingService;
    std::shared_ptr<ZolToolbarPickerController> m_pregController;
    std::shared_ptr<ZolPopUpSubViewController> m_currentPopupController;
    ns::NotificationCenter::ObserverToken m_unreadBadgeObserver;
};
