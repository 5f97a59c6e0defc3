#pragma once

// The recommendation page, titled "应用推荐": a fixed list of eight sample entries over the
// striped background, under a free/paid switch that the page leaves alone. Built from its
// interface file (the table screens' themed table as `tv`, under the switch
// `freePaidSegment`); made with controllerInstance, or by class name, and pushed with the tab bar
// hidden. Taps on the entries do nothing. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "framework/ZolTableViewController.h"

namespace ui {
class SegmentedControl;
} // namespace ui

class RecommendController : public ZolTableViewController {
    UI_CLASS(RecommendController)

    /// The interface file of the page.
    static constexpr const char* kNibName = "RecommendController";
    /// The number of sample entries.
    static constexpr int kEntryCount = 8;

    RecommendController();
    explicit RecommendController(std::optional<std::string> nibName);

    /// The back button, the title and the striped background.
    void viewDidLoad() override;
    void viewDidUnload() override;
    /// The tab bar back, and the page popped.
    void backToPreScreen() override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    /// "app %d" over "detail for app %d", with the green icon.
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {}

    /// The switch from the interface file (held weakly: the view holds it).
    std::shared_ptr<ui::SegmentedControl> freePaidSegment() const
    {
        return m_freePaidSegment.lock();
    }
    void setFreePaidSegment(std::weak_ptr<ui::SegmentedControl> segment)
    {
        m_freePaidSegment = std::move(segment);
    }

private:
    std::weak_ptr<ui::SegmentedControl> m_freePaidSegment;
};
