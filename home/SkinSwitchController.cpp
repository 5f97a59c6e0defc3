/*
 * Runs the skin chooser as its own table data source, table delegate and pop-up delegate. A row
 * tap goes through showPreviewAlert, which stores the row in m_selectedIndex and aims the
 * preview's buttons at switchSkin and closeDialog. switchSkin applies the stored row through the
 * application services, then runs viewDidLoad again, which swaps in a new table and a new success
 * panel before that panel is shown.
 */
#include "home/SkinSwitchController.h"

#include <string>

#include "core/AppDelegateServices.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolPopUpSubViewController.h"
#include "home/AdaptiveShadowPreview.h"
#include "home/HomeAnalytics.h"
#include "home/UpdateSucceedView.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "MyCell";
constexpr double kScreenWidth = 320;
constexpr double kIconLeft = 13;
constexpr double kIconMiddle = 22;
// The preview card: 280 × 422, 211 points above the middle of the screen area.
constexpr double kPreviewLeft = 20;
constexpr double kPreviewLift = 211;
constexpr double kPreviewWidth = 280;
constexpr double kPreviewHeight = 422;

struct SkinRow {
    const char* name;
    const char* icon;
};

// Any row other than kClassicRow maps to the makeup skin, so row 0 and any out-of-range row get
// the makeup name and icon.
SkinRow skinRow(int32_t row)
{
    if (row == SkinSwitchController::kClassicRow)
        return {"经典皮肤", "yuan"};
    return {"默认 彩妆", "makeup_icon"};
}

// Runs `method` on the chooser while it lives, from a button of one of its panels.
void aim(const std::shared_ptr<ui::Button>& button,
         const std::shared_ptr<SkinSwitchController>& chooser,
         void (SkinSwitchController::*method)())
{
    std::weak_ptr<SkinSwitchController> weak = chooser;
    button->addTarget(
        std::weak_ptr<ns::Object>(weak),
        [weak, method](ui::Control&) {
            // A tap that comes after the chooser is freed finds nothing to lock and does nothing.
            if (auto locked = weak.lock())
                ((*locked).*method)();
        },
        ui::kControlEventTouchUpInside);
}

} // namespace

SkinSwitchController::SkinSwitchController() = default;

// Casts sharedController() down to this class, so that the table and the pop-up can be handed
// shared pointers to the chooser.
std::shared_ptr<SkinSwitchController> SkinSwitchController::self() const
{
    return std::static_pointer_cast<SkinSwitchController>(sharedController());
}

void SkinSwitchController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("皮肤"));
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());
    setupBackBarButtonItem();

    // viewDidLoad also runs again from switchSkin, so the old table and success panel come off the
    // view first; otherwise each switch would stack another table.
    if (m_tv)
        m_tv->removeFromSuperview();
    m_tv = std::make_shared<UITableViewEx>(ui::Rect(0, 0, kScreenWidth, Utility::viewHeight()),
                                           ui::TableViewStyle::Grouped);
    const std::shared_ptr<SkinSwitchController> chooser = self();
    m_tv->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(chooser));
    m_tv->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(chooser));
    view()->addSubview(m_tv);

    if (m_updateSucceedView)
        m_updateSucceedView->removeFromSuperview();
    m_updateSucceedView = std::make_shared<UpdateSucceedView>(
        zol::localize("更新成功"), zol::localize("去主页看看"), zol::localize("继续选择"));
    aim(m_updateSucceedView->recordOther(), chooser, &SkinSwitchController::GoToHome);
    aim(m_updateSucceedView->viewCharButton(), chooser, &SkinSwitchController::selectAnother);
}

int SkinSwitchController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int SkinSwitchController::numberOfRowsInSection(ui::TableView&, int)
{
    return 2;
}

std::shared_ptr<ui::TableViewCell>
SkinSwitchController::cellForRowAtIndexPath(ui::TableView& tableView,
                                            const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    const SkinRow row = skinRow(indexPath.row);
    // The spaces leave room for the icon.
    cell->textLabel()->setText(ns::format("        %@", zol::localize(row.name)));
    Utility::clearCellImg(cell.get());
    auto icon = std::make_shared<ui::ImageView>(ui::Image::named(row.icon));
    const ui::Size size = icon->frame().size;
    // Centres the icon on y 22 at the picture's own size: a 30-point-high image sits at y 7.
    icon->setFrame(ui::Rect(kIconLeft, kIconMiddle - size.height / 2, size.width, size.height));
    cell->addSubview(icon);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void SkinSwitchController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    showPreviewAlert(indexPath.row);
}

void SkinSwitchController::showPreviewAlert(int32_t row)
{
    const bool classic = row == kClassicRow;
    // The event is reported before anything is shown, so a preview that is then cancelled still
    // counts.
    homeEvent(classic ? kClassicEvent : kMakeupEvent);
    const std::string image = zol::localize(classic ? "original_preview" : "makeup_preview");
    const int32_t height = Utility::viewHeight();
    auto preview = std::make_shared<AdaptiveShadowPreview>(
        ui::Rect(kPreviewLeft, height / 2 - kPreviewLift, kPreviewWidth, kPreviewHeight), image);
    const std::shared_ptr<SkinSwitchController> chooser = self();
    aim(preview->confirmButton(), chooser, &SkinSwitchController::switchSkin);
    aim(preview->cancelButton(), chooser, &SkinSwitchController::closeDialog);
    preview->bringSubviewToFront(preview->confirmButton().get());
    preview->bringSubviewToFront(preview->cancelButton().get());
    // Stored for switchSkin, which reads it when confirm fires; each new preview overwrites it.
    m_selectedIndex = row;

    // Replaces the last pop-up, and its view is added over the chooser's view rather than
    // presented.
    m_currentAlertController = std::make_shared<ZolPopUpSubViewController>(preview);
    m_currentAlertController->setDelegate(
        std::static_pointer_cast<ZolPopUpSubViewControllerDelegate>(chooser));
    view()->addSubview(m_currentAlertController->view());
}

void SkinSwitchController::switchSkin()
{
    // Without application services no skin is applied, but the chooser is still rebuilt and the
    // success panel is still shown.
    closeDialog();
    if (auto services = AppDelegateServices::current()) {
        if (m_selectedIndex == kClassicRow)
            services->testMockData1();
        else
            services->testMockData();
    }
    viewDidLoad();
    view()->addSubview(m_updateSucceedView);
    const ui::Size size = view()->bounds().size;
    view()->setBounds(ui::Rect(0, 0, size.width, size.height));
    // The next pass puts the content back below the top bar, as adding the panel would lay the
    // view out again on the phone; without it the first row would stay under the bar.
    view()->setNeedsLayout();
}

void SkinSwitchController::closeDialog()
{
    // Does nothing when there is no preview yet or its view was never loaded.
    if (m_currentAlertController && m_currentAlertController->isViewLoaded())
        m_currentAlertController->view()->removeFromSuperview();
}

void SkinSwitchController::GoToHome()
{
    // The chooser's stack is popped first, with the tab bar shown, and then the home tab (index 0)
    // is selected.
    returnToRoot(false);
    TabbarHandler::sharedTabbarHandler()->selectIndex(0);
    if (auto services = AppDelegateServices::current())
        services->switchTab();
}

void SkinSwitchController::selectAnother()
{
    if (m_updateSucceedView)
        m_updateSucceedView->removeFromSuperview();
}

void SkinSwitchController::backToPreScreen()
{
    returnToRoot(true);
}

void SkinSwitchController::returnToRoot(bool animated)
{
    auto navigation = navigationController();
    // Without a navigation controller nothing happens, and the tab bar is not shown either.
    if (!navigation)
        return;
    // Only a TabbarNavigationController is told to show its bar; any other navigation controller
    // is just popped.
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
    navigation->popToRootViewControllerAnimated(animated);
}
