/*
 * Shows the basal-temperature chart filling the space between the navigation bar and the shell's
 * tab bar. The root view and chart come from a builder registered under the class's name, which
 * hands both to the controller. placeChart then refits the chart on every layout pass. The back
 * button and a turn back to portrait both pop the screen; only the turn first posts
 * kDismissNotification with the controller as sender, and that pop is not animated.
 */
#include "history/LandscapeChartController.h"

#include <algorithm>

#include "core/NSString+Zol.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/ZolViewController.h"
#include "history/charts/TemperatureChartView.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"

namespace {

constexpr const char* kBackImage = "home_screen_back";

// How far up from the view's bottom edge the shell's tab bar covers the view; 0 while the bar
// is hidden or elsewhere.
double tabBarCover(const ui::View& view)
{
    const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    // A missing, hidden or detached bar, or one in another window, covers nothing.
    if (!bar || bar->isHidden() || !bar->superview() || bar->window() != view.window())
        return 0;
    // The bar's frame is converted into the view's coordinates and its overlap measured up from
    // the view's bottom. For example, a bar whose top lands at y 431 in a 480-high view covers 49.
    // A bar whose top lies below the view's bottom gives 0.
    const ui::Rect barFrame = bar->superview()->convertRect(bar->frame(), &view);
    return std::max(0.0, view.bounds().maxY() - barFrame.minY());
}

// The interface file: the temperature chart filling the view; the screen then keeps it clear
// of the bars at each layout.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    view->setBackgroundColor(ui::Color::whiteColor());
    auto chart = std::make_shared<TemperatureChartView>(ui::Rect(0, 0, 320, 480));
    chart->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    chart->setTitle(zol::localize("基础体温"));
    view->addSubview(chart);
    // Only an owner of this class receives the view and chart; for any other owner they are built
    // but not handed over.
    if (auto screen = std::dynamic_pointer_cast<LandscapeChartController>(owner)) {
        screen->setView(view);
        screen->setChartView(chart);
    }
    return ui::Nib::Objects{view};
}

// Registers the builder during static initialisation under the same name the default constructor
// passes as its nib name.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder("LandscapeChartController", buildInterface), true);

} // namespace

LandscapeChartController::LandscapeChartController()
    : LandscapeChartController(std::string("LandscapeChartController"))
{}

LandscapeChartController::LandscapeChartController(std::optional<std::string> nibName)
    : ui::ViewController(std::move(nibName))
{}

void LandscapeChartController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // The app's own back button, as on its other screens, in place of the platform's.
    auto back = ZolViewController::frontImageButton(kBackImage);
    // The closure holds the controller weakly, so the button does not keep the screen alive. If
    // the screen is gone or has no navigation controller, a tap does nothing.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    back->addTarget(
        weak,
        [weak](ui::Control&) {
            auto screen = weak.lock();
            if (auto navigation = screen ? screen->navigationController() : nullptr)
                navigation->popViewControllerAnimated(true);
        },
        ui::kControlEventTouchUpInside);
    // Hides the platform's back button so only the app's own button shows on the left.
    navigationItem()->setHidesBackButton(true);
    additions::addLeftBarButtonItem(*navigationItem(), ui::BarButtonItem::withCustomView(back));
    ns::log("screenshot -once LandscapeChartController.png");
}

void LandscapeChartController::viewDidLayoutSubviews()
{
    ui::ViewController::viewDidLayoutSubviews();
    placeChart();
}

void LandscapeChartController::placeChart()
{
    // Layout can run before the builder has handed over the chart, or without a loaded view;
    // either case is skipped.
    if (!m_chartView || !isViewLoaded())
        return;
    // The view lies under the navigation bar and the tab bar: the chart takes what is between.
    const ui::Rect bounds = view()->bounds();
    const double top = topLayoutGuideLength();
    const double bottom = tabBarCover(*view());
    // For example, bounds of 320 by 480 with a top guide of 64 and a tab-bar cover of 49 put the
    // chart at y 64, 367 high. The height never goes below 0.
    const ui::Rect wanted(bounds.minX(), bounds.minY() + top, bounds.size.width,
                          std::max(0.0, bounds.size.height - top - bottom));
    // Writes the frame only when it actually changes.
    if (m_chartView->frame() != wanted)
        m_chartView->setFrame(wanted);
}

void LandscapeChartController::didReceiveMemoryWarning()
{
    ui::ViewController::didReceiveMemoryWarning();
}

unsigned long long LandscapeChartController::supportedInterfaceOrientations() const
{
    return ui::kInterfaceOrientationMaskAll;
}

void LandscapeChartController::willRotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Landscape turns return here; only the two portrait orientations post the notification and
    // pop.
    if (orientation != ui::InterfaceOrientation::Portrait &&
        orientation != ui::InterfaceOrientation::PortraitUpsideDown)
        return;
    ns::NotificationCenter::defaultCenter().post(kDismissNotification, sharedController());
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(false);
}
