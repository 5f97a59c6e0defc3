#pragma once

// The app's application delegate, above every area: it runs the launch (Chatnest registration,
// the stored skin, the language, notification registration, the legacy databases, the window,
// the root-switching observers, analytics, the launch push, the device-id service), chooses the
// window's root (the tab shell, the welcome screen, a registration screen), rebuilds the tab
// roots after a skin or language change, and on each activation brings the device up to date
// with the server: legacy upload, device record, boot request (portal permission, unread
// feedback, latest version, update alert, clock check), cycle download, shell rebuild, the
// routing of pushes received earlier and the account's e-mail and phone. Without a login it
// stores the default record and shows the shell at once. Its base ZolAppDelegate schedules local
// notifications and reads pushes; the core and the screens reach this object through
// AppDelegateServices. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/AppDelegateServices.h"
#include "core/DeviceIdService.h"
#include "core/DownloadMenstruationService.h"
#include "core/UploadAllDataService.h"
#include "core/ZolAppDelegate.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

class DBService;
class HomeViewController;

namespace ui {
class ViewController;
} // namespace ui
class Skin;
class TabbarHandler;

class AppDelegate : public ZolAppDelegate,
                    public AppDelegateServices,
                    public DeviceIdServiceDelegate,
                    public UploadAllDataServiceDelegate,
                    public DownloadMenstruationServiceDelegate {
public:
    // Paths of the boot work.
    static constexpr const char* kBootRequestPath = "/update_manager/new_boot_request/";
    static constexpr const char* kBadgeRequestPath = "/badge_cops/request_badge/";
    static constexpr const char* kUserInfoPath = "/user_register/get_user_info/";

    // User-defaults keys of the launch and of activation.
    static constexpr const char* kRegisterOkKey = "register_ok";
    static constexpr const char* kIsUpgradeKey = "is_upgrade";
    static constexpr const char* kSharedAppKey = "shared_app";
    static constexpr const char* kIsTimeCorrectKey = "is_time_correct";
    static constexpr const char* kShowWebViewKey = "showWebView";
    static constexpr const char* kNewEmailKey = "new_email";
    static constexpr const char* kNewPhoneKey = "new_phone";
    static constexpr const char* kAllDataUploadedKey = "all_data_uploaded";

    /// The version before which an upgrade opens the simple registration first.
    static constexpr const char* kRegistrationVersion = "2.0";
    /// Posted when the boot reply says there are unread feedback messages.
    static constexpr const char* kFeedbackUnreadBadgeNotification =
        "FeedBackUnreadBadgeNotification";
    /// The portal tab's index.
    static constexpr size_t kPortalTab = 2;
    /// The message of a failed first download, its seconds on screen and its font size.
    static constexpr const char* kNetworkErrorMessage = "网络无法访问，请检查网络环境。";
    static constexpr double kNetworkErrorSeconds = 3;
    static constexpr int32_t kNetworkErrorFontSize = 19;
    /// The spinner's text while the first record downloads.
    static constexpr const char* kDownloadingMessage = "正在下载，请稍候";

    /// Which root the window was last given (for the program and tests: what a person sees).
    enum class Root { None, TabShell, Welcome, Registration };

    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Launch and roots.
    /// The launch sequence; answers true.
    bool didFinishLaunchingWithOptions(ui::Application& application,
                                       const ns::Dictionary& launchOptions) override;
    /// The makeup skin made, put in force and stored ("current_theme" 1), then reloadApps.
    void testMockData() override;
    /// The same for the classic skin ("current_theme" 0).
    void testMockData1() override;
    /// Rebuilds the bar on the current tab (hidden there) and runs viewDidLoad and
    /// viewWillAppear of every tab's root again; nothing before the shell has tabs.
    void reloadApps() override;
    /// A new home screen and plug-ins grid in a new tab shell, tab 0 shown, then the portal tab
    /// when allowed.
    void showTabAsRoot();
    void switchTab() override;
    void showLoginAsRoot() override;
    void showRealLoginAsRoot() override;
    /// The basic-information form (token stored; the user info is asked for) or the simple
    /// registration (no token) as the root.
    void showSimpleRegister();
    /// The tab shell, the badge refresh, and the home screen with its introduction cover.
    void showRegisterLeading();
    /// Reads the English text table "en_strings.txt" into enPack(); nothing calls it.
    void buildLanguagePack();
    /// The app's Documents directory.
    static ns::URL applicationDocumentsDirectory();

    // Activation.
    void applicationDidBecomeActive(ui::Application& application) override;
    void applicationWillResignActive(ui::Application& application) override;
    void localTimeIsCorrect();
    void localTimeIsWrong();
    /// Hands the URL to the Chatnest interface with the shared news detail screen as delegate.
    bool handleOpenURL(ui::Application& application, const std::string& url) override;

    /// Posts the boot request; every outcome ends in synchronzieWithServer.
    void requestNewBootRequest();
    /// The boot reply, parsed: its members are read only when it is an object whose status is
    /// 0 (and the user is still logged in); the download follows in every case.
    void handleBootReply(const ns::Value& reply);
    void procGetAuth(const ns::Value& member);
    void procMessageNumber(const ns::Value& member);
    void procLatestVersion(const ns::Value& member);
    void onUpdateAlertReceived(const ns::Value& member);
    void procCheckTime(const ns::Value& member);
    void showUpdateAlert(std::string_view message);
    /// A spinner on the home screen while no record is stored, then the download.
    void synchronzieWithServer();
    void requestLatestMenstruation();

    // The download's answers.
    void getMenstruation() override;
    void noMenstruationData() override;
    void DownloadMenstruationError(const ns::Error& error) override;

    /// Routes the marks earlier pushes left: an article, the feedback chat, the portal tab.
    void handleFeedbackAndNewsNotification();
    /// Stores the default record and the not-pregnant mode.
    void createDummyMens();
    /// Adds the portal tab (and asks for its badge) when the boot reply allowed it.
    void checkIfShowWebview();
    void requestForInfo() override;
    /// Posts kFeedbackUnreadBadgeNotification while there are unread feedback messages.
    void refreshBage();
    void checkIfUploadData();
    void scheduleNewDataUpload();
    void allDataUploaded() override;
    void uploadService(UploadAllDataService* service,
                       const std::optional<ns::Error>& error) override;
    void checkIfUpdateGPS();
    void deviceIdSaved() override {}
    void deviceIdRequestFail(const ns::Error&) override {}

    // The start-up cover.
    /// Covers the window with the launch image and the product's name; nothing calls it.
    void showFakeSplashScreen();
    /// Parts the cover's halves and grows a snapshot of the app behind it, then closes it.
    void closeFakeSplashScreenWithAnimation();
    void closeFakeSplashScreen() override { ZolAppDelegate::closeFakeSplashScreen(); }

    // What the rest of the app asks (AppDelegateServices).
    std::shared_ptr<HomeScreenServices> homeViewController() const override;
    int32_t status() const override { return m_status; }
    void setStatus(int32_t status) { m_status = status; }
    std::shared_ptr<ui::Window> window() const override { return ZolAppDelegate::window(); }
    /// The language chosen at launch or since; before launch, the one localize() uses.
    std::string currentLanguage() const override
    {
        return m_currentLanguage.empty() ? AppDelegateServices::currentLanguage()
                                         : m_currentLanguage;
    }
    void setCurrentLanguage(const std::string& language) override;
    bool isLatest() const override { return m_isLatest; }
    void setIsLatest(bool latest) { m_isLatest = latest; }

    // Properties.
    const std::shared_ptr<HomeViewController>& homeScreen() const { return m_homeViewController; }
    const std::shared_ptr<TabbarHandler>& tabBarHandler() const { return m_tabBarHandler; }
    const std::shared_ptr<DBService>& mydb() const { return m_mydb; }
    int32_t viewHeight() const { return m_viewHeight; }
    const std::shared_ptr<DeviceIdService>& deviceIdService() const { return m_deviceIdService; }
    const std::shared_ptr<Skin>& selectedSkin() const { return m_selectedSkin; }
    bool isNewMessage() const { return m_isNewMessage; }
    void setIsNewMessage(bool unread) { m_isNewMessage = unread; }
    const ns::Dictionary& enPack() const { return m_enPack; }
    /// The root the window was last given.
    Root root() const { return m_root; }

private:
    std::shared_ptr<AppDelegate> self();
    void setRoot(std::shared_ptr<ui::ViewController> controller, Root root);
    /// Runs the member function on the main thread after the current handler.
    void later(void (AppDelegate::*method)());
    /// Asks for the portal tab's gift badge.
    void requestBadge();
    void handleBadgeReply(const ns::Value& reply);
    void handleUserInfoReply(const ns::Value& reply);

    std::shared_ptr<HomeViewController> m_homeViewController;
    std::shared_ptr<TabbarHandler> m_tabBarHandler;
    std::shared_ptr<DBService> m_mydb;
    int32_t m_viewHeight = 0;
    std::shared_ptr<DeviceIdService> m_deviceIdService;
    std::shared_ptr<Skin> m_selectedSkin;
    bool m_isLatest = false;
    bool m_isNewMessage = false;
    ns::Dictionary m_enPack;
    std::string m_currentLanguage;
    int32_t m_status = 0;
    Root m_root = Root::None;
};
