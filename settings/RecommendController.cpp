#include "settings/RecommendController.h"

#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"
#include "uikit/SegmentedControl.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "MyCell";
constexpr const char* kEntryImage = "close_green.png";
constexpr const char* kBackgroundPattern = "stripe_bg";
constexpr double kScreenWidth = 320;
// The switch above the list, and the list under it.
const ui::Rect kSegmentFrame(60, 8, 200, 30);
constexpr double kListTop = 46;

// The interface file: a view of the screen's size with the free/paid switch at the top and a
// grouped themed table under it, the page its data source, delegate and owner of both outlets.
ui::Nib::Objects buildRecommendPage(const std::shared_ptr<ns::Object>& owner)
{
    const double height = static_cast<double>(Utility::viewHeight());
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, kScreenWidth, height));
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    auto segment = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{zol::localize("免费"), zol::localize("付费")});
    segment->setFrame(kSegmentFrame);
    segment->setSelectedSegmentIndex(0);
    view->addSubview(segment);
    auto table = std::make_shared<UITableViewEx>(
        ui::Rect(0, kListTop, kScreenWidth, height - kListTop), ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    view->addSubview(table);
    if (auto page = std::dynamic_pointer_cast<RecommendController>(owner)) {
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(page));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(page));
        page->setTv(table);
        page->setFreePaidSegment(segment);
        page->setView(view);
    }
    return ui::Nib::Objects{view};
}

[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(RecommendController::kNibName, buildRecommendPage), true);

} // namespace

RecommendController::RecommendController() = default;

RecommendController::RecommendController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

void RecommendController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setupBackBarButtonItem();
    setNavigationTitle(zol::localize("应用推荐"));
    view()->setBackgroundColor(ui::Color::pattern(ui::Image::named(kBackgroundPattern)));
    ns::log("screenshot -once RecommendController.png");
}

void RecommendController::viewDidUnload()
{
    m_freePaidSegment.reset();
    m_tv.reset();
    ZolViewController::viewDidUnload();
}

void RecommendController::backToPreScreen()
{
    auto navigation = navigationController();
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
    if (navigation)
        navigation->popViewControllerAnimated(true);
}

int RecommendController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int RecommendController::numberOfRowsInSection(ui::TableView&, int)
{
    return kEntryCount;
}

std::shared_ptr<ui::TableViewCell>
RecommendController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    cell->textLabel()->setText(ns::format("app %d", indexPath.row));
    cell->detailTextLabel()->setText(ns::format("detail for app %d", indexPath.row));
    cell->imageView()->setImage(ui::Image::named(kEntryImage));
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}
