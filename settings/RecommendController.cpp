/*
 * Registers a builder for the page's interface file. The builder loads the shared table nib with
 * the page as owner, then adds the free/paid switch and moves the table below it. The page itself
 * sets its title and background in viewDidLoad and fills eight sample cells whose texts come from
 * the row index.
 */
#include "settings/RecommendController.h"

#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "settings/SettingsNavigation.h"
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
// The switch above the list, and the list under it.
const ui::Rect kSegmentFrame(60, 8, 200, 30);
constexpr double kListTop = 46;

// The interface file: the table screens' one, its table moved under the free/paid switch, the
// page the table's data source and delegate and the owner of both outlets.
ui::Nib::Objects buildRecommendPage(const std::shared_ptr<ns::Object>& owner)
{
    ui::Nib::Objects objects = ui::Nib::loadNibNamed(ZolTableViewController::kNibName, owner);
    auto page = std::dynamic_pointer_cast<RecommendController>(owner);
    // If the owner is not a RecommendController, or the nib gave it no table, the objects come
    // back with no switch and the table where the nib put it.
    if (!page || !page->tv())
        return objects;
    auto segment = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{zol::localize("免费"), zol::localize("付费")});
    segment->setFrame(kSegmentFrame);
    // The switch starts on its first segment, and nothing here reacts to changes.
    segment->setSelectedSegmentIndex(0);
    page->view()->addSubview(segment);
    page->setFreePaidSegment(segment);
    const auto table = page->tv();
    ui::Rect frame = table->frame();
    // The table moves down 46 points and loses 46 of height, so its bottom stays put: a 416-point
    // table at y 0 becomes 370 points at y 46.
    frame.origin.y = kListTop;
    frame.size.height -= kListTop;
    table->setFrame(frame);
    return objects;
}

// The comma expression runs the registration during static initialization; the flag itself is
// never read.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(RecommendController::kNibName, buildRecommendPage), true);

} // namespace

RecommendController::RecommendController() = default;

RecommendController::RecommendController(std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{}

void RecommendController::viewDidLoad()
{
    ZolTableViewController::viewDidLoad();
    setupBackBarButtonItem();
    setNavigationTitle(zol::localize("应用推荐"));
    view()->setBackgroundColor(ui::Color::pattern(ui::Image::named(kBackgroundPattern)));
    ns::log("screenshot -once RecommendController.png");
}

void RecommendController::viewDidUnload()
{
    // Drops the weak reference before the base class unloads the view.
    m_freePaidSegment.reset();
    ZolTableViewController::viewDidUnload();
}

void RecommendController::backToPreScreen()
{
    settings::showTabbarAndPop(*this, settings::PopTo::Previous);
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
    // Cells share one identifier and are made in Subtitle style only when none is free, so the
    // detail label used below exists.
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
