/*
 * Registers the builder of the shared table interface file and gives table screens their default
 * data-source and delegate answers. Loading a screen whose nib name is kNibName runs
 * buildTableScreen with the screen as owner. That call wires the table to the screen and sets both
 * its view and tv. With no overrides the screen answers one section with no rows, and each cell
 * comes from the reuse queue or is made new, then dressed by Utility. viewDidUnload forgets the
 * table before the base class handles the unload.
 */
#include "framework/ZolTableViewController.h"

#include "core/Utility.h"
#include "framework/UITableViewEx.h"
#include "uikit/Nib.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr double kScreenWidth = 320;

// The interface file: a view of the screen's size holding a grouped themed table that fills
// it, with the owner as the table's data source and delegate and its tv.
ui::Nib::Objects buildTableScreen(const std::shared_ptr<ns::Object>& owner)
{
    // The view is 320 wide and Utility::viewHeight() tall; the masks on it and on the table let
    // both follow the host's size.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, kScreenWidth, Utility::viewHeight()));
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    // The table takes the view's bounds, so it fills the view from the start.
    auto table = std::make_shared<UITableViewEx>(view->bounds(), ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    view->addSubview(table);
    // An owner that is null or not a ZolTableViewController still gets the view back, but no table
    // is wired or bound to it.
    if (auto screen = std::dynamic_pointer_cast<ZolTableViewController>(owner)) {
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
        screen->setTv(table);
        screen->setView(view);
    }
    return ui::Nib::Objects{view};
}

// Registration runs during static initialization of this file, so the builder is in place before
// any screen loads kNibName; the bool exists only to make the call.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(ZolTableViewController::kNibName, buildTableScreen), true);

} // namespace

ZolTableViewController::ZolTableViewController() = default;

ZolTableViewController::ZolTableViewController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

int ZolTableViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int ZolTableViewController::numberOfRowsInSection(ui::TableView&, int)
{
    return 0;
}

std::shared_ptr<ui::TableViewCell>
ZolTableViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                              const ui::IndexPath& indexPath)
{
    // Cells made here carry the "MyCell" identifier, so the table queues them again under it for
    // reuse.
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    }
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void ZolTableViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {}

void ZolTableViewController::viewDidUnload()
{
    // m_tv is weak; resetting it makes tv() give null until the view is built again and setTv is
    // called anew.
    m_tv.reset();
    ZolViewController::viewDidUnload();
}
