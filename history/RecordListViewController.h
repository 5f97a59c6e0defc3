#pragma once

// The record list ("记录"): the 28 things a user records day by day, intimacy first, then 27
// symptoms, each row with a button to mark the item's days in a month calendar
// (RecordCalendarController) and one to see every item per cycle (the graph, made by class
// name: "RecordGraphController"). Four empty rows follow the items. The plug-ins grid makes it by
// class name ("RecordListViewController", as controllerInstance does) and pushes it with the
// tab bar hidden; leaving shows the tab bar again. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/ZolViewController.h"
#include "uikit/TableView.h"

namespace ui {
class Control;
} // namespace ui

class UITableViewEx;

class RecordListViewController : public ZolViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
    UI_CLASS(RecordListViewController)

    /// The graph's class, made by name.
    static constexpr const char* kGraphClass = "RecordGraphController";
    /// The empty rows after the items.
    static constexpr int kEmptyRows = 4;
    /// The seconds between a button's tap and the screen it opens.
    static constexpr double kOpenDelay = 0.1;

    RecordListViewController();
    explicit RecordListViewController(std::optional<std::string> nibName);

    /// The titles and keys, then a new list in place of the one before.
    void viewDidLoad() override;
    /// The tab bar back, and the screen popped.
    void backToPreScreen() override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    /// A row's calendar button (tag: the row): the item's calendar, a moment later.
    void onEditClicked(ui::Control& sender);
    /// A row's graph button: the graph on the row's item, a moment later.
    void onGraphClicked(ui::Control& sender);
    void editFunc(int32_t tag);
    void graphFunc(int32_t tag);

    /// The titles, translated, in row order.
    const std::vector<std::string>& symptomArray() const { return m_symptomArray; }
    /// The keys sent to the server, in row order.
    const std::vector<std::string>& symptomNames() const { return m_symptomNames; }
    const std::shared_ptr<UITableViewEx>& tv() const { return m_tv; }

private:
    std::shared_ptr<RecordListViewController> self() const;
    /// Hides the tab bar and pushes the screen.
    void push(const std::shared_ptr<ui::ViewController>& screen);

    std::vector<std::string> m_symptomArray;
    std::vector<std::string> m_symptomNames;
    std::shared_ptr<UITableViewEx> m_tv;
};
