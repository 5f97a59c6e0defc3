#include "history/LandscapeChartController.h"

#include "core/NSString+Zol.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "history/charts/TemperatureChartView.h"
#include "uikit/NavigationController.h"
#include "uikit/Nib.h"

namespace {

// The interface file: the temperature chart filling the view, resized with it as it turns.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    view->setBackgroundColor(ui::Color::whiteColor());
    auto chart = std::make_shared<TemperatureChartView>(ui::Rect(0, 0, 320, 480));
    chart->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    chart->setTitle(zol::localize("基础体温"));
    view->addSubview(chart);
    if (auto screen = std::dynamic_pointer_cast<LandscapeChartController>(owner)) {
        screen->setView(view);
        screen->setChartView(chart);
    }
    return ui::Nib::Objects{view};
}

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
    ns::log("screenshot -once LandscapeChartController.png");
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
    if (orientation != ui::InterfaceOrientation::Portrait &&
        orientation != ui::InterfaceOrientation::PortraitUpsideDown)
        return;
    ns::NotificationCenter::defaultCenter().post(kDismissNotification, sharedController());
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(false);
}
