#include "app/AppDelegate.h"

#include <utility>
#include <vector>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "Libs/NetKit/NKNetworkActivityIndicatorManager.h"
#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "account/LoginRegSelectionController.h"
#include "account/LoginViewController.h"
#include "analytics/Trackle.h"
#include "app/LinkedScreens.h"
#include "app/StartupCover.h"
#include "chatnest/CXApi.h"
#include "core/BrimolaSetting.h"
#include "core/BrimolaToken.h"
#include "core/ChatnestAppId.h"
#include "core/DBService.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/ServerCheckTime.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "core/VersionDetection.h"
#include "core/ZolHTTPClient.h"
#include "core/ZolPushService.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/Sandbox.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarHomeScreen.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIImage+Zol.h"
#include "framework/ZolNavigationController.h"
#include "home/HomeViewController.h"
#include "news/DetailNewsViewController.h"
#include "news/NewsLocalServices.h"
#include "settings/AppsController.h"
#include "settings/WebViewController.h"
#include "uikit/AlertView.h"
#include "uikit/Application.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Device.h"
#include "uikit/ImageView.h"
#include "uikit/NavigationBar.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace {

// Read from the boot reply itself and from each of its member objects.
constexpr const char* kStatusKey = "status";

// Notifications that switch the root, observed from launch on.
constexpr const char* kLoginFinishedNotification = "LoginFinishedNotification";
constexpr const char* kCreateAccountLoginNotification = "CreateAccoutControllerLoginNotification";
constexpr const char* kRegisterInfoSavedNotification = "RegisterInfoSavedNotification";

// Members of the boot reply.
constexpr const char* kGetAuthKey = "get_auth";
constexpr const char* kMessageNumberKey = "message_number";
constexpr const char* kLatestVersionKey = "latest_version";
constexpr const char* kUpdateRequestKey = "update_request";
constexpr const char* kCheckTimeKey = "check_time";
constexpr const char* kNewMessagesKey = "newmessages";
constexpr const char* kVersionKey = "version";
constexpr const char* kNotFound = "not_found";
constexpr const char* kUrlKey = "url";
constexpr const char* kContentKey = "content";
constexpr const char* kGiftIdKey = "gift_id";
constexpr const char* kEmailKey = "email";
constexpr const char* kPhoneKey = "phone";
constexpr const char* kBundleVersionKey = "CFBundleVersion";

// The portal permission's values; any other leaves "showWebView" as it is.
constexpr int64_t kPortalAllowed = 1;
constexpr int64_t kPortalRefused = 0;
// A gift id of -1 in the badge reply removes the portal badge instead of showing one.
constexpr int64_t kNoGift = -1;

// Screens of the registration root, made by name: the account area provides them.
constexpr const char* kBasicInfoClass = "LoginBasicInfoViewController";
constexpr const char* kSimpleRegisterClass = "SimpleCreateAccountController";
constexpr const char* kRegisterStepNib = "RegisterStepController";

// The navigation bars' shade in the makeup skin.
constexpr const char* kToolbarShadeImage = "tool_bar_shade";
constexpr ui::Size kToolbarShadeSize{320, 5};
// The shade is applied from this system version on, and only when the skin's toolbar width is at
// least 1.
constexpr double kShadeSystemVersion = 6.0;
// Systems before this one get the black opaque status bar.
constexpr int kModernSystemVersion = 7;
constexpr int kStatusBarStyleBlackOpaque = 2;

// The English text table and the two patterns that read it.
constexpr const char* kEnglishTableName = "en_strings";
constexpr const char* kEnglishTableType = "txt";
// Each match is one entry of the table: a quoted key, an equals sign, and then quoted text up to
// the closing quote and semicolon.
constexpr const char* kEnglishEntryPattern = "\".*?\"([\\s\\S]*?)=([\\s\\S]*?)\".*\";";
// Lazy, so a key and its value come back as two separate matches, with their quotes included.
constexpr const char* kQuotedTextPattern = "\".*?\"";

// Only a body that arrives as bytes is parsed as JSON. Anything else becomes an empty value, which
// the handlers treat as a reply with no members.
ns::Value parsedReply(const ns::Value& responseObject)
{
    if (const ns::Data* bytes = responseObject.ifData())
        return nsdata_jsonparsing::JSONValue(*bytes);
    return {};
}

// A member's "status" as an integer; 0 for an absent member or one without a status.
int64_t memberStatus(const ns::Value& member)
{
    const ns::Dictionary* dictionary = member.ifDictionary();
    return dictionary ? dictionary->get(kStatusKey).integerValue() : 0;
}

// A token counts only when it is present and not empty.
bool loginTokenStored()
{
    std::optional<std::string> token = BrimolaToken::getFromSystem().value();
    return token && !token->empty();
}

// A reply member that is absent or null reads as the empty text.
std::string textOrEmpty(const ns::Dictionary& reply, const char* key)
{
    const ns::Value* value = reply.find(key);
    return value && !value->isNull() ? value->stringValue() : std::string();
}

// Returns the first controller of the tab's stack, cast to T. The result is null for a null tab,
// an empty stack, or a root of another type.
template <class T> std::shared_ptr<T> rootOf(const std::shared_ptr<TabbarNavigationController>& tab)
{
    if (!tab || tab->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<T>(tab->viewControllers().front());
}

} // namespace

AppDelegate::AppDelegate()
{
    // The screens other areas open by name are this program's from the start.
    linkScreens();
}

AppDelegate::~AppDelegate()
{
    // Drops the observers that didFinishLaunchingWithOptions registers under this object.
    ns::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<AppDelegate> AppDelegate::self()
{
    // Needs the delegate to be owned by a shared_ptr; otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return std::static_pointer_cast<AppDelegate>(shared_from_this());
}

// Posts the method to the main thread without waiting, so it runs after the current handler
// returns. If the delegate is gone by then, the call is dropped.
void AppDelegate::later(void (AppDelegate::*method)())
{
    std::weak_ptr<AppDelegate> weak = self();
    ns::performOnMainThread(
        [weak, method] {
            if (auto delegate = weak.lock())
                ((*delegate).*method)();
        },
        ns::WaitUntilDone::No);
}

// Launch and roots.

bool AppDelegate::didFinishLaunchingWithOptions(ui::Application& application,
                                                const ns::Dictionary& launchOptions)
{
    CXApi::registerApp(std::string(kChatnestAppId));

    // A stored theme other than 0 picks the makeup skin; 0 or no theme picks the classic one, and
    // each writes its theme back. reloadApps does nothing here while m_tabBarHandler is unset or
    // has no tabs.
    if (Utility::getUD(Skin::kCurrentThemeKey).integerValue() != 0)
        testMockData();
    else
        testMockData1();

    m_currentLanguage = Utility::getPreferredLanguage();
    ns::log("current language : %@", m_currentLanguage);
    std::weak_ptr<AppDelegate> weak = self();
    // Other code asks this provider for the language. It falls back to the preferred language when
    // the delegate is gone or its language is empty.
    zol::setCurrentLanguageProvider([weak] {
        auto delegate = weak.lock();
        return delegate && !delegate->m_currentLanguage.empty() ? delegate->m_currentLanguage
                                                                : Utility::getPreferredLanguage();
    });

    // Badge, sound and alert are combined as flags and registered twice: for remote notifications
    // and as user notification settings.
    const unsigned types =
        ui::kNotificationTypeBadge | ui::kNotificationTypeSound | ui::kNotificationTypeAlert;
    application.registerForRemoteNotificationTypes(types);
    application.registerUserNotificationSettings(ui::UserNotificationSettings{types});

    // Without a stored token, the registration flag is reset to 0.
    if (!BrimolaToken::getFromSystem().value())
        Utility::setUD(kRegisterOkKey, 0);

    m_viewHeight = Utility::viewHeight();
    // The tab shell asks the home screen in use to put its dot badges back.
    TabbarHomeScreen::setProvider([] { return HomeViewController::shared(); });

    // Each database is initialised before it is opened, and the first is done before the second.
    m_mydb = std::make_shared<DBService>();
    m_mydb->initializeDB();
    m_mydb->openDB();
    m_mydb->initializeDB2();
    m_mydb->openDB2();

    // The window exists before makeKeyAndVisible and before any root is set on it.
    setWindow(std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds()));

    ns::log("version %d", static_cast<int>(VersionDetection::oldVersionSaved()));
    ns::log("version %d", static_cast<int>(VersionDetection::appHaveUpgraded()));

    ZolAppDelegate::window()->makeKeyAndVisible();
    application.setIdleTimerDisabled(true);

    auto& center = ns::NotificationCenter::defaultCenter();
    auto observer = self();
    // Each handler locks the weak pointer, so a notification that arrives after the delegate is
    // gone does nothing.
    center.addObserver(observer, TabbarHandler::kTabbarSwitchNotification, nullptr,
                       [weak](const ns::Notification&) {
                           if (auto delegate = weak.lock())
                               delegate->switchTab();
                       });
    center.addObserver(observer, kLoginFinishedNotification, nullptr,
                       [weak](const ns::Notification&) {
                           if (auto delegate = weak.lock())
                               delegate->showTabAsRoot();
                       });
    center.addObserver(observer, kCreateAccountLoginNotification, nullptr,
                       [weak](const ns::Notification&) {
                           if (auto delegate = weak.lock())
                               delegate->showLoginAsRoot();
                       });
    center.addObserver(observer, kRegisterInfoSavedNotification, nullptr,
                       [weak](const ns::Notification&) {
                           if (auto delegate = weak.lock())
                               delegate->showRegisterLeading();
                       });
    center.addObserver(observer, ServerCheckTime::kLocalTimeIsCorrectNotification, nullptr,
                       [weak](const ns::Notification&) {
                           if (auto delegate = weak.lock())
                               delegate->localTimeIsCorrect();
                       });
    center.addObserver(observer, ServerCheckTime::kLocalTimeIsWrongNotification, nullptr,
                       [weak](const ns::Notification&) {
                           if (auto delegate = weak.lock())
                               delegate->localTimeIsWrong();
                       });

    std::optional<std::string> trackleKey = BrimolaSetting::sharedSetting()->trackleKey();
    // With no key configured, an absent value goes to the start call.
    Trackle::startWithAppkey(trackleKey ? ns::Value(*trackleKey) : ns::Value(), 0, ns::Value());
    registerRemoteNotificationWithOptions(launchOptions);
    NKNetworkActivityIndicatorManager::sharedManager()->setEnabled(true);
    m_deviceIdService = std::make_shared<DeviceIdService>(
        std::weak_ptr<DeviceIdServiceDelegate>(std::static_pointer_cast<AppDelegate>(observer)));

    // The device's system version text is read as a number so it can be compared with 6.0.
    const double systemVersion =
        ns::Value(ui::Device::currentDevice()->systemVersion()).doubleValue();
    if (systemVersion >= kShadeSystemVersion && m_selectedSkin &&
        m_selectedSkin->toolbarWidth() >= 1) {
        if (auto shade = zol::tImageNamed(kToolbarShadeImage))
            ui::NavigationBar::appearance().shadowImage =
                zol::imageWithColor(ui::Color::pattern(shade), kToolbarShadeSize);
    }
    if (Utility::systemMajorVersion() < kModernSystemVersion)
        application.setStatusBarStyle(kStatusBarStyleBlackOpaque);

    // An upgrade means an older version was saved and an upgrade is detected. If the stored
    // version is below the registration version, the registration form is shown and the upgrade is
    // marked. After that, the shared app key and the news data are cleared and the current version
    // is saved.
    if (VersionDetection::oldVersionSaved() && VersionDetection::appHaveUpgraded()) {
        std::optional<std::string> stored = VersionDetection::storedVersion();
        if (stored && zol::isOlderVersionThan(*stored, kRegistrationVersion)) {
            showSimpleRegister();
            Utility::setUD(kIsUpgradeKey, 1);
        }
        Utility::setUD(kSharedAppKey, ns::Value());
        NewsLocalServices::deleteNewsData();
        VersionDetection::saveCurrentVersion();
        // Replaces a registration root set above at once: the first root is always the shell.
        showTabAsRoot();
        return true;
    }
    // Taken before the current version is saved. If no old version was saved but an upgrade is
    // detected, the run counts as a first installation and fetches the user's info.
    const bool firstInstallation = VersionDetection::appHaveUpgraded();
    VersionDetection::saveCurrentVersion();
    showTabAsRoot();
    if (firstInstallation)
        requestForInfo();
    return true;
}

void AppDelegate::testMockData()
{
    m_selectedSkin = Skin::useMakeup();
    Utility::setUD(Skin::kCurrentThemeKey, 1);
    reloadApps();
}

void AppDelegate::testMockData1()
{
    m_selectedSkin = Skin::useClassic();
    Utility::setUD(Skin::kCurrentThemeKey, 0);
    reloadApps();
}

// Does nothing until the shell has tabs. The bar is moved into the current controller's view,
// centred at the bottom: on a 320-wide screen, a 320 by 49 bar in a 480-high view gets x 0 and y
// 431. The bar is then hidden, and every tab's root runs its load and appear steps again.
void AppDelegate::reloadApps()
{
    if (!m_tabBarHandler || m_tabBarHandler->navigationControllers().empty())
        return;
    m_tabBarHandler->reloadTabbar();
    auto current = m_tabBarHandler->currentController();
    const auto& bar = m_tabBarHandler->tabbarView();
    if (current && bar) {
        ui::ViewRef view = current->view();
        const ui::Rect barFrame = bar->frame();
        const double screenWidth = ui::Screen::mainScreen()->bounds().size.width;
        bar->setFrame(ui::Rect(screenWidth / 2 - barFrame.size.width / 2,
                               view->frame().size.height - barFrame.size.height,
                               barFrame.size.width, barFrame.size.height));
        view->addSubview(bar);
        current->hideTabbar();
    }
    // A copy: a root's set-up may change the shell.
    const TabbarHandler::Controllers tabs = m_tabBarHandler->navigationControllers();
    for (const auto& tab : tabs) {
        // Empty stacks are skipped, since they have no root to reload.
        if (tab->viewControllers().empty())
            continue;
        auto root = tab->viewControllers().front();
        root->viewDidLoad();
        root->viewWillAppear(false);
    }
}

// A null controller changes nothing. m_root follows every accepted root, even when there is no
// window to show it on.
void AppDelegate::setRoot(std::shared_ptr<ui::ViewController> controller, Root root)
{
    if (!controller)
        return;
    m_root = root;
    if (const auto& shown = ZolAppDelegate::window())
        shown->setRootViewController(std::move(controller));
}

void AppDelegate::showTabAsRoot()
{
    // Each call makes a new home screen and re-seeds the shared tab handler with two tabs, home
    // first. checkIfShowWebview may then add the portal tab.
    m_homeViewController = std::make_shared<HomeViewController>();
    auto homeTab = std::make_shared<TabbarNavigationController>(m_homeViewController);
    auto appsTab = std::make_shared<TabbarNavigationController>(
        ZolViewController::controllerInstance<AppsController>());
    m_tabBarHandler = TabbarHandler::sharedTabbarHandler();
    m_tabBarHandler->setupControllers({homeTab, appsTab}, 0);
    setRoot(m_tabBarHandler->currentController(), Root::TabShell);
    m_tabBarHandler->touchDownAtItemAtIndex(0);
    m_tabBarHandler->selectIndex(0);
    checkIfShowWebview();
}

void AppDelegate::switchTab()
{
    // Shows the shell's current controller as the root again.
    if (m_tabBarHandler)
        setRoot(m_tabBarHandler->currentController(), Root::TabShell);
}

void AppDelegate::showLoginAsRoot()
{
    auto welcome = std::make_shared<LoginRegSelectionController>(
        std::string(LoginRegSelectionController::kNibName));
    setRoot(std::make_shared<ZolNavigationController>(welcome), Root::Welcome);
}

void AppDelegate::showRealLoginAsRoot()
{
    // Builds the welcome root, then finds its top screen again through the window. If the window
    // is missing or either cast fails, the log-in step is skipped.
    showLoginAsRoot();
    const auto& shown = ZolAppDelegate::window();
    auto navigation = std::dynamic_pointer_cast<ZolNavigationController>(
        shown ? shown->rootViewController() : nullptr);
    auto welcome = navigation ? std::dynamic_pointer_cast<LoginRegSelectionController>(
                                    navigation->topViewController())
                              : nullptr;
    if (!welcome)
        return;
    // The log-in action is the old-user button's: its view must be there to send it.
    welcome->view();
    welcome->oldUser();
}

void AppDelegate::showSimpleRegister()
{
    std::shared_ptr<ui::ViewController> form;
    // With a stored token, the basic-info form is shown and the user's info is fetched. Without
    // one, the simple registration screen is used. If that gives nothing although its class is
    // registered, the step nib is tried.
    if (loginTokenStored()) {
        form = ui::ClassRegistry::make<ui::ViewController>(kBasicInfoClass);
        requestForInfo();
    } else {
        form = ZolViewController::controllerInstance(kSimpleRegisterClass);
        if (!form && ui::ClassRegistry::classExists(kSimpleRegisterClass))
            form = ZolViewController::controllerInstance(kRegisterStepNib);
    }
    // When no form is found, the root stays as it was and a log line names the missing class.
    if (form)
        setRoot(std::make_shared<ZolNavigationController>(form), Root::Registration);
    else
        ns::log("app: no registration screen to show (%s is not in this program)",
                loginTokenStored() ? kBasicInfoClass : kSimpleRegisterClass);
}

void AppDelegate::showRegisterLeading()
{
    // Rebuilds the shell, shows the unread badge if a message is waiting, and puts the
    // lead-to-register cover on the new home screen.
    showTabAsRoot();
    refreshBage();
    if (m_homeViewController)
        m_homeViewController->refreshViewAndAddLeadRegisterCover();
}

void AppDelegate::buildLanguagePack()
{
    // A missing table, or one with no matching entries, leaves the pack as it was.
    std::optional<std::string> path =
        ns::Bundle::mainBundle()->pathForResource(kEnglishTableName, kEnglishTableType);
    std::optional<ns::Data> bytes =
        path ? ns::FileManager::defaultManager().contentsAtPath(*path) : std::nullopt;
    if (!bytes)
        return;
    const std::string table(reinterpret_cast<const char*>(bytes->bytes()), bytes->length());
    auto entries = regexlibadditions::componentsMatchedByRegex(table, kEnglishEntryPattern);
    if (!entries)
        return;
    ns::Array logged;
    // Every matched entry is logged, including one skipped for having fewer than two quoted texts.
    for (const std::string& entry : *entries) {
        logged.push_back(entry);
        auto quoted = regexlibadditions::componentsMatchedByRegex(entry, kQuotedTextPattern);
        if (!quoted || quoted->size() < 2)
            continue;
        const std::string& key = (*quoted)[0];
        const std::string& value = (*quoted)[1];
        // Quotes are stripped from both parts: the entry "a" = "b"; sets key a to value b.
        m_enPack.set(key.substr(1, key.size() - 2), value.substr(1, value.size() - 2));
    }
    ns::log("%@", logged);
}

ns::URL AppDelegate::applicationDocumentsDirectory()
{
    return ns::URL::fileURLWithPath(ns::Sandbox::documentsDirectory());
}

// Activation.

void AppDelegate::applicationDidBecomeActive(ui::Application&)
{
    // Set to 1 while active; applicationWillResignActive sets it back to 0.
    m_status = 1;
    // The push service is created once and kept for later activations.
    if (!pushService())
        setPushService(std::make_shared<ZolPushService>());
    if (!LoginViewController::haveLogin()) {
        createDummyMens();
        getMenstruation();
        return;
    }
    // Returns to the first tab with the bar showing, and dismisses anything the home screen has
    // presented.
    if (m_homeViewController && m_tabBarHandler) {
        m_tabBarHandler->selectIndex(0);
        switchTab();
        const auto& shown = ZolAppDelegate::window();
        if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(
                shown ? shown->rootViewController() : nullptr))
            tab->showTabbar();
        if (m_homeViewController->presentedViewController())
            m_homeViewController->dismissViewControllerAnimated(false);
    }
    checkIfUploadData();
    checkIfUpdateGPS();
    requestNewBootRequest();
    requestForInfo();
}

void AppDelegate::applicationWillResignActive(ui::Application&)
{
    // Clears presented screens, pops every tab's stack, and resets the message and version flags
    // so the next boot reply sets them afresh.
    if (const auto& shown = ZolAppDelegate::window()) {
        const auto& root = shown->rootViewController();
        if (root && root->presentedViewController())
            root->dismissViewControllerAnimated(false, [] {});
    }
    if (m_tabBarHandler)
        m_tabBarHandler->popAllControllers();
    m_isNewMessage = false;
    m_isLatest = false;
    m_status = 0;
}

void AppDelegate::localTimeIsCorrect()
{
    Utility::setUD(kIsTimeCorrectKey, 1);
}

void AppDelegate::localTimeIsWrong()
{
    Utility::setUD(kIsTimeCorrectKey, 0);
}

bool AppDelegate::handleOpenURL(ui::Application&, const std::string& url)
{
    // A text that does not parse as a URL is not handled.
    std::optional<ns::URL> opened = ns::URL::URLWithString(url);
    if (!opened)
        return false;
    return CXApi::handleOpenURL(*opened, DetailNewsViewController::shareInstance());
}

void AppDelegate::requestNewBootRequest()
{
    std::weak_ptr<AppDelegate> weak = self();
    // Both outcomes end in synchronzieWithServer: success goes through handleBootReply, failure
    // calls it directly.
    ZolHTTPClient::instance()->postPath(
        kBootRequestPath, [](ns::Dictionary&) {},
        [weak](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            Utility::printResponse(responseObject, "new boot request");
            if (auto delegate = weak.lock())
                delegate->handleBootReply(parsedReply(responseObject));
        },
        [weak](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {
            if (auto delegate = weak.lock())
                delegate->synchronzieWithServer();
        });
}

void AppDelegate::handleBootReply(const ns::Value& reply)
{
    // The status reads as 0 when it is missing, and an object's members are read whatever it
    // lacks; a reply that is not JSON or not an object has no members, so their handlers take
    // their defaults.
    const ns::Dictionary* object = reply.ifDictionary();
    // A status other than success skips every member but still synchronises. A user who is not
    // logged in synchronises and returns before any member is read, so each path synchronises
    // exactly once.
    const bool hasStatus = object && object->contains(kStatusKey);
    if (!hasStatus || request::status(*object) == request::kStatusSuccess) {
        if (!LoginViewController::haveLogin()) {
            synchronzieWithServer();
            return;
        }
        // A copy that is empty when the reply is not an object, so each member handler gets what
        // get returns for a missing key.
        const ns::Dictionary members = object ? *object : ns::Dictionary();
        procGetAuth(members.get(kGetAuthKey));
        procMessageNumber(members.get(kMessageNumberKey));
        procLatestVersion(members.get(kLatestVersionKey));
        onUpdateAlertReceived(members.get(kUpdateRequestKey));
        procCheckTime(members.get(kCheckTimeKey));
    }
    synchronzieWithServer();
}

void AppDelegate::procGetAuth(const ns::Value& member)
{
    // An absent or status-less member reads as 0, so it turns the portal off just as an explicit 0
    // does.
    const int64_t permission = memberStatus(member);
    if (permission == kPortalAllowed)
        Utility::setUD(kShowWebViewKey, true);
    else if (permission == kPortalRefused)
        Utility::setUD(kShowWebViewKey, false);
}

void AppDelegate::procMessageNumber(const ns::Value& member)
{
    // The member is read as a dictionary without a check, so this relies on requestSucceed passing
    // only object members. The badge refresh is deferred to the main loop.
    if (!request::requestSucceed(member))
        return;
    // Null and 0 both mean nothing unread.
    m_isNewMessage = member.ifDictionary()->get(kNewMessagesKey).integerValue() != 0;
    later(&AppDelegate::refreshBage);
}

void AppDelegate::procLatestVersion(const ns::Value& member)
{
    const std::string installed =
        ns::Bundle::mainBundle()->objectForInfoDictionaryKey(kBundleVersionKey).stringValue();
    const ns::Dictionary* dictionary = member.ifDictionary();
    const std::string offered = dictionary ? dictionary->get(kVersionKey).stringValue() : "";
    // The app counts as latest when the server answers "not_found" or offers a version that is not
    // newer than the installed CFBundleVersion.
    m_isLatest = offered == kNotFound || !zol::isNewerVersionThan(offered, installed);
}

void AppDelegate::onUpdateAlertReceived(const ns::Value& member)
{
    const ns::Dictionary* update = member.ifDictionary();
    // No object, or a status of "not_found", means there is no update to offer.
    if (!update || update->get(kStatusKey).stringValue() == kNotFound)
        return;
    // The URL is stored at once. The alert is shown later on the main thread, with the content
    // copied into the call.
    setJumpUrl(update->get(kUrlKey).stringValue());
    std::weak_ptr<AppDelegate> weak = self();
    ns::performOnMainThread(
        [weak, content = update->get(kContentKey).stringValue()] {
            if (auto delegate = weak.lock())
                delegate->showUpdateAlert(content);
        },
        ns::WaitUntilDone::No);
}

void AppDelegate::showUpdateAlert(std::string_view message)
{
    // The app delegate, held weakly, is the alert's delegate.
    auto alert = std::make_shared<ui::AlertView>(
        std::string(), std::string(message),
        std::weak_ptr<ui::AlertViewDelegate>(std::static_pointer_cast<ZolAppDelegate>(self())),
        zol::localize("取消"), std::vector<std::string>{zol::localize("确定")});
    Utility::leftAlignAlert(*alert);
    alert->show();
}

void AppDelegate::procCheckTime(const ns::Value& member)
{
    // The clock counts as wrong only when the status is the wrong-clock code and the build runs in
    // production. An absent member or any other status posts the correct-time notification, and
    // the observers registered at launch store the answer in kIsTimeCorrectKey.
    const bool wrong = memberStatus(member) == request::kStatusWrongLocalClock &&
                       BrimolaSetting::sharedSetting()->inProduction();
    ns::NotificationCenter::defaultCenter().post(
        wrong ? ServerCheckTime::kLocalTimeIsWrongNotification
              : ServerCheckTime::kLocalTimeIsCorrectNotification);
}

void AppDelegate::synchronzieWithServer()
{
    // The spinner shows only when no cycle record is stored yet; the download runs either way.
    if (!MenstruationService::sharedMenstruationService()->getSystemMenEx() && m_homeViewController)
        m_homeViewController->showMessageWithSpinner(zol::localize(kDownloadingMessage));
    requestLatestMenstruation();
}

void AppDelegate::requestLatestMenstruation()
{
    // Each call creates a new download service, which reports back to this delegate through a weak
    // pointer.
    std::make_shared<DownloadMenstruationService>(
        std::weak_ptr<DownloadMenstruationServiceDelegate>(self()))
        ->request();
}

void AppDelegate::getMenstruation()
{
    // The cover is closed and the shell rebuilt first, so m_homeViewController is set before it is
    // asked to load.
    closeFakeSplashScreen();
    showTabAsRoot();
    m_homeViewController->getMenstruation();
    later(&AppDelegate::handleFeedbackAndNewsNotification);
}

void AppDelegate::noMenstruationData()
{
    closeFakeSplashScreen();
    if (m_homeViewController)
        m_homeViewController->noMenstruationData();
}

void AppDelegate::DownloadMenstruationError(const ns::Error& error)
{
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    // With a stored record that has a start date, the shell is rebuilt and the home screen reports
    // the error itself.
    if (record && record->startDate()) {
        showTabAsRoot();
        m_homeViewController->DownloadMenstruationError(error);
    } else if (m_homeViewController) {
        // The spinner of the first download must not stay up for good, and the message must be
        // read: on the window, above the start-up cover and the first-run guide alike.
        m_homeViewController->dismissHud();
        const auto& shown = ZolAppDelegate::window();
        // Uses the window when there is one, otherwise the home screen's own view.
        ui::View* place =
            shown ? static_cast<ui::View*>(shown.get()) : m_homeViewController->view().get();
        m_homeViewController->showMessage(zol::localize(kNetworkErrorMessage), kNetworkErrorSeconds,
                                          place, kNetworkErrorFontSize);
    }
    // Deferred here, as in getMenstruation.
    later(&AppDelegate::handleFeedbackAndNewsNotification);
}

void AppDelegate::handleFeedbackAndNewsNotification()
{
    const bool loggedIn = loginTokenStored();
    const TabbarHandler::Controllers tabs =
        m_tabBarHandler ? m_tabBarHandler->navigationControllers() : TabbarHandler::Controllers();
    // The apps grid is the second tab's root, when that root is an AppsController.
    auto grid = tabs.size() > 1 ? rootOf<AppsController>(tabs[1]) : nullptr;

    const ns::Value newsId = Utility::getUD(kCurrentNewsIdKey);
    // A stored news id takes precedence over the feedback flag, and neither is acted on without a
    // login token.
    if (!newsId.isAbsent() && loggedIn) {
        if (m_tabBarHandler && tabs.size() > 1) {
            m_tabBarHandler->touchDownAtItemAtIndex(1);
            m_tabBarHandler->selectIndex(1);
        }
        if (grid)
            grid->showSpecificNews(static_cast<int32_t>(newsId.integerValue()));
    } else if (Utility::getUD(kFeedbackNotificationKey).boolValue() && loggedIn) {
        if (grid)
            grid->setIsDirectFeedback(true);
        if (m_tabBarHandler && tabs.size() > 1) {
            m_tabBarHandler->touchDownAtItemAtIndex(1);
            m_tabBarHandler->selectIndex(1);
        }
    }
    // Both keys are cleared whatever happened, so each request is acted on at most once.
    Utility::setUD(kCurrentNewsIdKey, ns::Value());
    Utility::setUD(kFeedbackNotificationKey, ns::Value());

    // The portal tab is selected only when the push flag is 1 and the tab exists with a web view
    // root. The flag is cleared either way.
    if (Utility::getUD(kWebviewPushKey).integerValue() == 1 && tabs.size() > kPortalTab &&
        rootOf<WebViewController>(tabs[kPortalTab])) {
        m_tabBarHandler->touchDownAtItemAtIndex(kPortalTab);
        m_tabBarHandler->selectIndex(kPortalTab);
    }
    Utility::setUD(kWebviewPushKey, ns::Value());
}

void AppDelegate::createDummyMens()
{
    // Stores a cycle record with default values and sets the stored pregnancy value to 1.
    MenstruationObject::menstruationObjectWithDefaultValue()->persistence();
    UserPregnancy pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setValue(1);
    pregnancy.saveToSystem();
}

void AppDelegate::checkIfShowWebview()
{
    if (!m_tabBarHandler)
        return;
    // With the portal off, the tab bar is only reloaded. With it on, the portal tab is appended at
    // kPortalTab and its badge requested; a later call finds the web view root already there and
    // stops.
    if (!Utility::getUD(kShowWebViewKey).boolValue()) {
        m_tabBarHandler->reloadTabbar();
        return;
    }
    for (const auto& tab : m_tabBarHandler->navigationControllers()) {
        if (rootOf<WebViewController>(tab))
            return;
    }
    m_tabBarHandler->appendController(
        std::make_shared<TabbarNavigationController>(WebViewController::controllerInstance()),
        kPortalTab);
    requestBadge();
}

void AppDelegate::requestBadge()
{
    std::weak_ptr<AppDelegate> weak = self();
    // A failed badge request is ignored.
    ZolHTTPClient::instance()->postPath(
        kBadgeRequestPath, [](ns::Dictionary&) {},
        [weak](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            if (auto delegate = weak.lock())
                delegate->handleBadgeReply(parsedReply(responseObject));
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {});
}

void AppDelegate::handleBadgeReply(const ns::Value& reply)
{
    // A reply without a gift (no object, or no "gift_id") tells nothing: no badge from it.
    const ns::Dictionary* dictionary = reply.ifDictionary();
    const ns::Value* giftValue = dictionary ? dictionary->find(kGiftIdKey) : nullptr;
    if (!giftValue || !m_tabBarHandler)
        return;
    const int64_t gift = giftValue->integerValue();
    // -1 removes the badge. Any other id shows the badge unless it equals the last stored gift:
    // with "12" stored, gift 12 shows no badge and gift 13 shows one. The portal screen is told
    // the id either way.
    if (gift == kNoGift) {
        m_tabBarHandler->removeBadge();
        return;
    }
    std::optional<std::string> lastGift = LastGiftQestion::getFromSystem().value();
    if (!lastGift || ns::Value(*lastGift).integerValue() != gift)
        m_tabBarHandler->showBadgeIn(static_cast<int32_t>(kPortalTab));
    const auto& tabs = m_tabBarHandler->navigationControllers();
    if (auto portal =
            tabs.size() > kPortalTab ? rootOf<WebViewController>(tabs[kPortalTab]) : nullptr)
        portal->setGiftIdShowing(std::to_string(gift));
}

void AppDelegate::requestForInfo()
{
    std::weak_ptr<AppDelegate> weak = self();
    // A failed request is ignored, and no badge refresh follows it.
    ZolHTTPClient::instance()->postPath(
        kUserInfoPath, [](ns::Dictionary&) {},
        [weak](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            Utility::printResponse(responseObject, "get user info");
            if (auto delegate = weak.lock())
                delegate->handleUserInfoReply(parsedReply(responseObject));
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {});
}

void AppDelegate::handleUserInfoReply(const ns::Value& reply)
{
    if (request::requestSucceed(reply)) {
        const ns::Dictionary& info = *reply.ifDictionary();
        // A member that is absent or null removes its key and counts as empty.
        const std::string email = textOrEmpty(info, kEmailKey);
        const std::string phone = textOrEmpty(info, kPhoneKey);
        Utility::setUD(kNewEmailKey, info.find(kEmailKey) && !info.get(kEmailKey).isNull()
                                         ? ns::Value(email)
                                         : ns::Value());
        Utility::setUD(kNewPhoneKey, info.find(kPhoneKey) && !info.get(kPhoneKey).isNull()
                                         ? ns::Value(phone)
                                         : ns::Value());
        // Set to 1 when either text is non-empty: a null email with phone "123" gives 1, and both
        // absent give 0.
        Utility::setUD(kRegisterOkKey, email.empty() && phone.empty() ? 0 : 1);
    }
    // The badge refresh follows every reply, successful or not.
    later(&AppDelegate::refreshBage);
}

void AppDelegate::refreshBage()
{
    // Posts only when the last message-number reply found unread messages.
    if (m_isNewMessage)
        ns::NotificationCenter::defaultCenter().post(kFeedbackUnreadBadgeNotification);
}

void AppDelegate::checkIfUploadData()
{
    if (!loginTokenStored())
        return;
    // Runs only until allDataUploaded stores its flag, and only after the launch upgrade path has
    // set kIsUpgradeKey.
    if (Utility::getUD(kAllDataUploadedKey).isAbsent() &&
        !Utility::getUD(kIsUpgradeKey).isAbsent()) {
        ns::log("===========upload new data===========");
        scheduleNewDataUpload();
    }
}

void AppDelegate::scheduleNewDataUpload()
{
    const auto& service = UploadAllDataService::sharedService();
    // The service gets this delegate through setC before it starts.
    service->setC(std::weak_ptr<UploadAllDataServiceDelegate>(self()));
    service->uploadDataIfNecessary();
}

void AppDelegate::allDataUploaded()
{
    VersionDetection::saveCurrentVersion();
    Utility::setUD(kAllDataUploadedKey, 1);
}

// Reports through this method are ignored.
void AppDelegate::uploadService(UploadAllDataService*, const std::optional<ns::Error>&) {}

void AppDelegate::checkIfUpdateGPS()
{
    // Skipped once both a latitude and a server device id are stored; otherwise the device id
    // service asks again.
    if (!Utility::getUD(DeviceIdService::kLatitudeKey).isAbsent() &&
        zol::present(DeviceServerId::getFromSystem().value()))
        return;
    if (m_deviceIdService)
        m_deviceIdService->requestWithUpdate();
}

// The start-up cover.

void AppDelegate::showFakeSplashScreen()
{
    // Any cover already up is closed first, so this method never leaves two on screen.
    closeFakeSplashScreen();
    auto cover = StartupCover::make();
    setFakeSplash(cover);
    if (const auto& shown = ZolAppDelegate::window())
        shown->addSubview(cover);
}

void AppDelegate::closeFakeSplashScreenWithAnimation()
{
    const auto& cover = fakeSplash();
    const auto& shown = ZolAppDelegate::window();
    // Needs both a cover and a window. The cover is removed only after its opening animation ends.
    if (!cover || !shown)
        return;
    std::weak_ptr<AppDelegate> weak = self();
    StartupCover::open(*cover,
                       shown->rootViewController() ? shown->rootViewController()->view() : nullptr,
                       [weak] {
                           if (auto delegate = weak.lock())
                               delegate->closeFakeSplashScreen();
                       });
}

// What the rest of the app asks.

std::shared_ptr<HomeScreenServices> AppDelegate::homeViewController() const
{
    // Null until the tab shell has been built.
    return m_homeViewController;
}

void AppDelegate::setCurrentLanguage(const std::string& language)
{
    // Read by the language provider set at launch; an empty language makes it fall back to the
    // preferred one.
    m_currentLanguage = language;
}
