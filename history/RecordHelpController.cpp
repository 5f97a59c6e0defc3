/*
 * Builds and runs the records help page. An interface builder registered under the class's name
 * lays out two localized instruction lines and a bordered button, and binds that button to the
 * screen that owns the load. The default constructor passes that same name, so loading the screen
 * finds this builder; viewDidLoad then sets the title and the skin background. Leaving the page
 * and tapping the button both show the tab bar again, and the button also pops the page without
 * animation and selects the reminder tab through the shared tab bar handler.
 */
#include "history/RecordHelpController.h"

#include <memory>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Nib.h"

namespace {

// Makes a transparent, 15-point label with the localized text; zero lines lets a long sentence
// wrap by word over as many lines as it needs inside the frame.
std::shared_ptr<ui::Label> line(const ui::Rect& frame, const char* text)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFont(15));
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->setText(zol::localize(text));
    return label;
}

// The interface file: when to record each body sign, and the reminder button under them.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    view->addSubview(
        line(ui::Rect(20, 20, 280, 60), "“基础体温”需要早上刚醒来时记录，点击左上角设置提醒"));
    view->addSubview(line(ui::Rect(20, 90, 280, 60), "“宫颈粘液”需要晚上记录，点击左上角设置提醒"));
    auto button =
        std::make_shared<ui::Button>(ui::Rect(110, 170, 100, 36), ui::ButtonType::RoundedRect);
    button->setTitle(zol::localize("提醒"), ui::kControlStateNormal);
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(ui::Color::white(0.6));
    button->layer()->setCornerRadius(6);
    view->addSubview(button);
    // For any owner other than this screen the cast yields null: the view is still returned, but
    // no screen gets it as its view and the button stays without an action.
    if (auto screen = std::dynamic_pointer_cast<RecordHelpController>(owner)) {
        screen->setView(view);
        button->addTarget(screen, &RecordHelpController::goNotification,
                          ui::kControlEventTouchUpInside);
    }
    return ui::Nib::Objects{view};
}

// Registers the builder during static initialization of this file; the bool only exists to hold
// the comma expression.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder("RecordHelpController", buildInterface), true);

// Does nothing unless the navigation controller is a tab-bar navigation controller, including when
// it is null, since casting a null pointer yields null.
void setTabbarShown(const std::shared_ptr<ui::NavigationController>& navigation)
{
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
}

} // namespace

RecordHelpController::RecordHelpController()
    : RecordHelpController(std::string("RecordHelpController"))
{}

RecordHelpController::RecordHelpController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

void RecordHelpController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("帮助"));
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());
    ns::log("screenshot -once RecordHelpController.png");
}

void RecordHelpController::viewWillDisappear(bool animated)
{
    // Runs on every exit, including the back button, so the tab bar hidden when the page was
    // pushed comes back.
    setTabbarShown(navigationController());
    ZolViewController::viewWillDisappear(animated);
}

void RecordHelpController::goNotification(ui::Control&)
{
    // Fetched once and used both to show the tab bar and to pop; with no navigation controller
    // both steps are skipped but the tab still changes.
    auto navigation = navigationController();
    setTabbarShown(navigation);
    if (navigation)
        navigation->popViewControllerAnimated(false);
    // Selects tab 2, the reminders; if the handler has no tab bar view, the page is popped but no
    // tab changes.
    if (auto bar = TabbarHandler::sharedTabbarHandler()->tabbarView())
        bar->selectItemAtIndex(kReminderTab);
}
