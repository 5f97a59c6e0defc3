/*
 * Runs the screen shown after registration. The builder registered under kNibName makes a
 * full-height, resizable view and installs it on the owning controller. viewDidLoad then shows the
 * navigation bar without its back button, adds a fresh login table under a localized header, and
 * starts a one-shot timer. When the timer fires after kShowSeconds, goHome clears the stored
 * questionnaire date and asks whoever presented the navigation stack to dismiss it. The timer
 * holds the controller only weakly, and the destructor invalidates it, so a controller released
 * before the timer fires is not called back.
 */
#include "account/FakeLoginController.h"

#include "account/DLoginTableView.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "framework/UITableViewEx.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"

namespace {

const ui::Rect kTableFrame(0, 0, 320, 200);
constexpr const char* kHeader = "恭喜！您已经成功注册Pelloquin账号。";

// The interface file: only the screen's view.
ui::Nib::Objects buildRegisteredScreen(const std::shared_ptr<ns::Object>& owner)
{
    // The height comes from Utility::viewHeight so the view fills the screen, and the autoresizing
    // mask lets it follow later size changes.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    // Only an owner of this class receives the view; any other owner gets just the returned object
    // list.
    if (auto screen = std::dynamic_pointer_cast<FakeLoginController>(owner))
        screen->setView(view);
    return ui::Nib::Objects{view};
}

// The comma expression runs the registration during static initialisation, so the builder is known
// before any controller loads kNibName.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(FakeLoginController::kNibName, buildRegisteredScreen), true);

} // namespace

FakeLoginController::FakeLoginController() : FakeLoginController(std::string(kNibName)) {}

FakeLoginController::FakeLoginController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

FakeLoginController::~FakeLoginController()
{
    if (m_timer)
        m_timer->invalidate();
}

void FakeLoginController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);
    setNavigationTitle(zol::localize("注册成功"));
    navigationItem()->setHidesBackButton(true);
    if (const auto color = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*color);
    // viewDidLoad can run again after the view is reloaded, so the old table is removed first and
    // two tables never stack.
    if (m_loginView)
        m_loginView->removeFromSuperview();
    m_loginView = DLoginTableView::initWithFrame(kTableFrame);
    m_loginView->setTableHeader(zol::localize(kHeader));
    view()->addSubview(m_loginView);

    // Likewise, any earlier timer is invalidated so that only one dismissal is ever pending.
    if (m_timer)
        m_timer->invalidate();
    // The timer gets a weak pointer: it does not keep the screen alive, and a screen released
    // within the 3.5 s is skipped when the timer fires.
    std::weak_ptr<FakeLoginController> weak =
        std::static_pointer_cast<FakeLoginController>(sharedController());
    m_timer = ns::Timer::scheduledTimerWithTimeInterval(kShowSeconds, ns::Timer::Repeats::No,
                                                        [weak](ns::Timer&) {
                                                            if (auto screen = weak.lock())
                                                                screen->goHome();
                                                        });
    ns::log("screenshot -once FakeLoginController.png");
}

void FakeLoginController::goHome()
{
    RegisterLeadDateSave::removeFromSystem();
    auto navigation = navigationController();
    // Without a navigation controller, or when the stack was never presented (for example as the
    // window's root), there is no presenter and nothing closes.
    auto presenter = navigation ? navigation->presentingViewController() : nullptr;
    if (presenter)
        presenter->dismissViewControllerAnimated(true);
}
