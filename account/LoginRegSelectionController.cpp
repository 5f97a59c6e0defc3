/*
 * Runs the welcome screen. The builder registered under kNibName makes the view with a background,
 * an intro picture and two big buttons, wires the buttons to newUser and oldUser, and hands them
 * to the owning controller as weak references. viewDidLoad chooses the background for the screen
 * height, styles the buttons, builds the language button in code and stacks the big buttons below
 * it. The language button opens a picker inside a toolbar sheet, with this screen as data source
 * and delegate, serving rows from kLanguages. The sheet's form notification reaches
 * confirmLanguageNotification, which applies the chosen code, stores it, drops the news cache,
 * reloads the tab screens and retitles the buttons.
 */
#include "account/LoginRegSelectionController.h"

#include "account/AccountDefaults.h"

#include "account/LoginViewController.h"
#include "account/PortraitOrientations.h"
#include "core/AppDelegateServices.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "core/ZolSimpleLocation.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeAnalytics.h"
#include "news/NewsLocalServices.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Nib.h"

namespace {

constexpr double kScreenWidth = 320;
constexpr double kSmallScreenHeight = 480;
constexpr double kTallBackgroundHeight = 568;
constexpr double kIntroPicLeft = 15;
constexpr double kIntroPicTopBig = 61;
constexpr double kIntroPicTopSmall = 34;
const ui::Size kIntroPicSize{290, 150};
constexpr double kBigButtonLeft = 23;
const ui::Size kBigButtonSize{275, 90};
constexpr double kBigButtonFontSize = 30;
const ui::Rect kLanguageButtonFrame(23, 252, 275, 32);
const ui::Size kTriangleSize{17, 12};
constexpr double kTriangleRightGap = 4;
constexpr double kTriangleAboveMiddle = 6;
constexpr double kOldUserGap = 36;
constexpr double kNewUserGap = 14;
// A small screen has the three buttons higher up.
constexpr double kBigButtonsLiftOnSmallScreen = 70;
constexpr double kLanguageButtonLiftOnSmallScreen = 60;
const ui::Rect kPickerFrame(0, 0, 320, 150);
constexpr double kPickerComponentWidth = 190;
constexpr double kConfirmationSeconds = 2;

// The questionnaire is made by class name through the registry; if nothing is registered under
// this name, newUser pushes nothing.
constexpr const char* kQuestionnaireClass = "RegBasicInfoController";
// The user-defaults key under which the chosen language is written as a one-element array.
constexpr const char* kPreferredLanguagesKey = "AppleLanguages";

// The interface file: the screen's view with the background picture, the intro picture and the
// two big buttons, connected to the owner. The screen places and dresses them when it loads.
ui::Nib::Objects buildWelcomeScreen(const std::shared_ptr<ns::Object>& owner)
{
    // The background starts at the small-screen height of 480; viewDidLoad stretches it to 568 on
    // taller screens.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, kScreenWidth, Utility::viewHeight()));
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    auto background =
        std::make_shared<ui::ImageView>(ui::Rect(0, 0, kScreenWidth, kSmallScreenHeight));
    auto intro = std::make_shared<ui::ImageView>(
        ui::Rect(ui::Point{kIntroPicLeft, kIntroPicTopSmall}, kIntroPicSize));
    // Both buttons start at y 0; viewDidLoad computes their final tops from the language button's
    // position.
    auto oldUser = std::make_shared<ui::Button>(
        ui::Rect(ui::Point{kBigButtonLeft, 0}, kBigButtonSize), ui::ButtonType::Custom);
    auto newUser = std::make_shared<ui::Button>(
        ui::Rect(ui::Point{kBigButtonLeft, 0}, kBigButtonSize), ui::ButtonType::Custom);
    for (const ui::ViewRef& part :
         {ui::ViewRef(background), ui::ViewRef(intro), ui::ViewRef(oldUser), ui::ViewRef(newUser)})
        view->addSubview(part);
    // Only an owner of this class gets the wiring and the view; any other owner just receives the
    // object list.
    if (auto screen = std::dynamic_pointer_cast<LoginRegSelectionController>(owner)) {
        oldUser->addTarget(screen, &LoginRegSelectionController::oldUser,
                           ui::kControlEventTouchUpInside);
        newUser->addTarget(screen, &LoginRegSelectionController::newUser,
                           ui::kControlEventTouchUpInside);
        screen->setIntroBackground(background);
        screen->setIntroPic(intro);
        screen->setOldUserButton(oldUser);
        screen->setDNewUserButton(newUser);
        screen->setView(view);
    }
    return ui::Nib::Objects{view};
}

[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(LoginRegSelectionController::kNibName, buildWelcomeScreen), true);

std::string currentLanguage()
{
    // Prefers the app's services object and falls back to zol::currentLanguage when there is none.
    auto services = AppDelegateServices::current();
    return services ? services->currentLanguage() : zol::currentLanguage();
}

} // namespace

LoginRegSelectionController::LoginRegSelectionController()
    : LoginRegSelectionController(std::string(kNibName))
{}

LoginRegSelectionController::LoginRegSelectionController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

std::shared_ptr<LoginRegSelectionController> LoginRegSelectionController::self() const
{
    // Returns the owning pointer to this screen under its own type, for button targets and picker
    // roles that need a shared or weak pointer.
    return std::static_pointer_cast<LoginRegSelectionController>(sharedController());
}

void LoginRegSelectionController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    // The location request is made again on every load of the view.
    ZolSimpleLocation::shareLocation()->requestCoordinate();
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);

    const auto intro = introPic();
    const auto oldUserButton = this->oldUserButton();
    const auto newUserButton = dNewUserButton();
    if (intro) {
        rz::setLeft(*intro, kIntroPicLeft);
        // The intro picture's top is 61 on a big screen and 34 otherwise.
        rz::setTop(*intro, Utility::bigScreen() ? kIntroPicTopBig : kIntroPicTopSmall);
    }
    // A view height of 480 or less counts as small: it gets the i4 picture at 480 points, while
    // taller screens get the i5 picture stretched to 568.
    const bool smallScreen = Utility::viewHeight() <= kSmallScreenHeight;
    if (auto background = introBackground()) {
        background->setImage(
            ui::Image::named(smallScreen ? "launch_page02_i4" : "launch_page02_i5"));
        if (!smallScreen)
            rz::setHeight(*background, kTallBackgroundHeight);
    }
    if (newUserButton)
        styleBigButton(*newUserButton, "launch_button_orange_off", "launch_button_orange_on");
    if (oldUserButton)
        styleBigButton(*oldUserButton, "launch_green_button_off", "launch_green_button_on");

    buildLanguageButton();
    // Both buttons are needed for stacking; if either is gone, the remaining one stays at y 0.
    if (oldUserButton && newUserButton) {
        // Example: the language button is at y 252 and 32 high, so its bottom is 284. The old-user
        // button then sits at 320 and ends at 410, and the new-user button sits at 424. On a
        // screen that is not big, these become 250 and 354, and the language button moves to 192.
        rz::setTop(*oldUserButton, rz::bottom(*m_languageSelection) + kOldUserGap);
        rz::setTop(*newUserButton, rz::bottom(*oldUserButton) + kNewUserGap);
        if (!Utility::bigScreen()) {
            for (const auto& button : {oldUserButton, newUserButton})
                rz::setTop(*button, rz::top(*button) - kBigButtonsLiftOnSmallScreen);
            rz::setTop(*m_languageSelection,
                       rz::top(*m_languageSelection) - kLanguageButtonLiftOnSmallScreen);
        }
    }
    refreshButtonTitle();
    ns::log("screenshot -once LoginRegSelectionController.png");
}

void LoginRegSelectionController::styleBigButton(ui::Button& button, const char* normalImage,
                                                 const char* highlightedImage)
{
    button.setBackgroundImage(ui::Image::named(normalImage), ui::kControlStateNormal);
    button.setBackgroundImage(ui::Image::named(highlightedImage), ui::kControlStateHighlighted);
    button.setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    button.titleLabel()->setFont(ui::Font::boldSystemFont(kBigButtonFontSize));
    button.setTitleShadowColor(ui::Color::blackColor(), ui::kControlStateNormal);
    button.titleLabel()->setShadowOffset(ui::Size{0, 1});
    rz::setLeft(button, kBigButtonLeft);
    // The origin is kept and the size is forced to 275 by 90, so the stacking above can rely on
    // the button's bottom.
    button.setFrame(ui::Rect(button.frame().origin, kBigButtonSize));
}

void LoginRegSelectionController::buildLanguageButton()
{
    // viewDidLoad can run again after an unload, so any earlier language button is removed before
    // a new one is made.
    if (m_languageSelection)
        m_languageSelection->removeFromSuperview();
    m_languageSelection =
        std::make_shared<ui::Button>(kLanguageButtonFrame, ui::ButtonType::Custom);
    m_languageSelection->setBackgroundImage(ui::Image::named("language_button_blue_off"),
                                            ui::kControlStateNormal);
    m_languageSelection->setBackgroundImage(ui::Image::named("language_button_blue_on"),
                                            ui::kControlStateHighlighted);
    // The one title that is never translated: whoever cannot read the current language finds
    // the way out by it.
    m_languageSelection->setTitle(std::string("Select Language"), ui::kControlStateNormal);
    m_languageSelection->addTarget(self(), &LoginRegSelectionController::onLanguageButtonClicked,
                                   ui::kControlEventTouchUpInside);
    auto triangle = std::make_shared<ui::ImageView>(ui::Image::named("language_triangle"));
    const ui::Size size = kLanguageButtonFrame.size;
    // The triangle sits at x 275 − 4 − 17 = 254 and y 32/2 − 6 = 10. It is 17 by 12, so it lies
    // near the right edge and slightly above the middle.
    triangle->setFrame(ui::Rect(size.width - kTriangleRightGap - kTriangleSize.width,
                                size.height / 2 - kTriangleAboveMiddle, kTriangleSize.width,
                                kTriangleSize.height));
    m_languageSelection->addSubview(triangle);
    view()->addSubview(m_languageSelection);
}

void LoginRegSelectionController::refreshButtonTitle()
{
    if (auto button = dNewUserButton())
        button->setTitle(zol::localize("新用户体验"), ui::kControlStateNormal);
    if (auto button = oldUserButton())
        button->setTitle(zol::localize("登录Pelloquin账号"), ui::kControlStateNormal);
}

void LoginRegSelectionController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
}

void LoginRegSelectionController::viewDidUnload()
{
    // Only the interface file's weak links are dropped here; the language button is replaced by
    // buildLanguageButton on the next load.
    m_introBackground.reset();
    m_introPic.reset();
    m_oldUserButton.reset();
    m_dNewUserButton.reset();
    ZolViewController::viewDidUnload();
}

unsigned long long LoginRegSelectionController::supportedInterfaceOrientations() const
{
    // The screen supports portrait orientations only, and shouldAutorotate agrees with that set.
    return account::kPortraitOrientations;
}

bool LoginRegSelectionController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const
{
    return account::isPortrait(orientation);
}

void LoginRegSelectionController::newUser()
{
    homeEvent(kNewUserEvent);
    // The welcome screen is shown because the server refused the stored login: trying the app as
    // a new user starts without it, as after logging out, or the next activation would send it
    // again and come back here.
    account::forgetLogin();
    auto navigation = navigationController();
    auto questionnaire = ui::ClassRegistry::make<ui::ViewController>(kQuestionnaireClass);
    // Nothing is pushed unless there is a navigation stack and the registry produced a controller.
    if (navigation && questionnaire)
        navigation->pushViewController(questionnaire, false);
}

void LoginRegSelectionController::oldUser()
{
    homeEvent(kOldUserEvent);
    if (auto navigation = navigationController()) {
        // The login form is built from its own interface file and pushed without animation, like
        // the questionnaire.
        navigation->pushViewController(
            std::make_shared<LoginViewController>(std::string(LoginViewController::kNibName)),
            false);
    }
}

void LoginRegSelectionController::onLanguageButtonClicked()
{
    // Each tap creates a new picker and sheet. The members then point at the newest ones, and
    // confirmLanguageNotification reads from that newest picker.
    m_languagePicker = std::make_shared<ui::PickerView>(kPickerFrame);
    m_languagePicker->setBackgroundColor(ui::Color::whiteColor());
    m_languagePicker->setShowsSelectionIndicator(true);
    const auto screen = self();
    m_languagePicker->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(screen));
    m_languagePicker->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(screen));

    m_currentController =
        ZolToolbarPickerController::initIconToolBarWithContentView(m_languagePicker);
    m_currentController->setDisableToolbar(true);
    view()->addSubview(m_currentController->view());
    m_currentController->setToolbarTitle(zol::localize("语言设置"));

    // Only this sheet's OK counts: a sheet opened before may still be sliding away. (The
    // platform's own observations of the screen, its memory warnings, stay.)
    auto& center = ns::NotificationCenter::defaultCenter();
    center.removeObserver(this, std::string(ZolToolbarPickerController::kFormNotification),
                          nullptr);
    // The observer is limited to notifications sent by this sheet's controller.
    center.addObserver(screen, &LoginRegSelectionController::confirmLanguageNotification,
                       ZolToolbarPickerController::kFormNotification, m_currentController);

    const std::string language = currentLanguage();
    // The row whose code equals the current language is preselected; for example, "zh-Hant"
    // selects row 2. If no code matches, the picker keeps its default row.
    for (size_t row = 0; row < kLanguages.size(); ++row) {
        if (language == kLanguages[row].code)
            m_languagePicker->selectRow(static_cast<int>(row), 0, false);
    }
}

void LoginRegSelectionController::confirmLanguageNotification(const ns::Notification&)
{
    auto services = AppDelegateServices::current();
    // The row is −1 when there is no picker. An out-of-range row leaves the language unchanged,
    // but the remaining steps still run.
    const int row = m_languagePicker ? m_languagePicker->selectedRowInComponent(0) : -1;
    if (services && row >= 0 && row < static_cast<int>(kLanguages.size()))
        services->setCurrentLanguage(kLanguages[static_cast<size_t>(row)].code);
    // The stored value comes from currentLanguage() after the change, so it records what the
    // services now report, or the fallback when there are no services.
    Utility::setUD(kPreferredLanguagesKey, ns::Array{currentLanguage()});
    NewsLocalServices::deleteNewsData();
    if (services)
        services->reloadApps();
    refreshButtonTitle();
    showMessage(zol::localize("已切换到中文（简体）"), kConfirmationSeconds);
}

int LoginRegSelectionController::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

int LoginRegSelectionController::numberOfRowsInComponent(ui::PickerView&, int)
{
    return static_cast<int>(kLanguages.size());
}

std::optional<double> LoginRegSelectionController::widthForComponent(ui::PickerView&, int)
{
    return kPickerComponentWidth;
}

// Rows outside kLanguages get no title.
std::optional<std::string> LoginRegSelectionController::titleForRow(ui::PickerView&, int row, int)
{
    if (row < 0 || row >= static_cast<int>(kLanguages.size()))
        return std::nullopt;
    return std::string(kLanguages[static_cast<size_t>(row)].title);
}
