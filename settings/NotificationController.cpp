#include "settings/NotificationController.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "framework/UITableViewEx.h"
#include "settings/CesuanNotificationController.h"
#include "settings/SettingsNavigation.h"
#include "settings/SwitchTowelNotificationController.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "MyCell";
constexpr int kTowelSection = 0;

// The interface file: the table screens' one, the menu the table's data source and delegate and
// its tv.
ui::Nib::Objects buildMenu(const std::shared_ptr<ns::Object>& owner)
{
    return ui::Nib::loadNibNamed(ZolTableViewController::kNibName, owner);
}

[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(NotificationController::kNibName, buildMenu), true);

} // namespace

NotificationController::NotificationController() : NotificationController(std::string(kNibName)) {}

NotificationController::NotificationController(std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{}

void NotificationController::viewDidLoad()
{
    ZolTableViewController::viewDidLoad();
    setNavigationTitle(zol::localize("提醒"));
    ns::log("screenshot -once NotificationController.png");
}

void NotificationController::viewWillAppear(bool animated)
{
    ZolTableViewController::viewWillAppear(animated);
    if (auto table = tv())
        table->setBackgroundColor(
            UITableViewEx::skinBackgroundColor().value_or(ui::Color::whiteColor()));
}

int NotificationController::numberOfSectionsInTableView(ui::TableView&)
{
    return 2;
}

int NotificationController::numberOfRowsInSection(ui::TableView&, int)
{
    return 1;
}

std::shared_ptr<ui::TableViewCell>
NotificationController::cellForRowAtIndexPath(ui::TableView& tableView,
                                              const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->textLabel()->setText(
        zol::localize(indexPath.section == kTowelSection ? "更换卫生巾" : "排卵期测算"));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

std::optional<std::string> NotificationController::titleForFooterInSection(ui::TableView&,
                                                                           int section)
{
    if (section == kTowelSection)
        return zol::localize("量多时提醒，防漏，防止细菌大量滋生");
    return zol::localize("通过基础体温，宫颈粘液等体征测算排卵起，准确率95%");
}

std::optional<double> NotificationController::heightForHeaderInSection(ui::TableView&, int)
{
    return kHeaderHeight;
}

void NotificationController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath)
{
    if (indexPath.section == kTowelSection)
        switchTowel();
    else
        ceSuan();
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void NotificationController::switchTowel()
{
    settings::hideTabbarAndPush(
        *this, ZolViewController::controllerInstance<SwitchTowelNotificationController>());
}

void NotificationController::ceSuan()
{
    settings::hideTabbarAndPush(
        *this, ZolViewController::controllerInstance<CesuanNotificationController>());
}
