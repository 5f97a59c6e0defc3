#pragma once

// The base of the screens that show a themed grouped table: controllerInstance builds every
// subclass from the one interface file "ZolTableViewController", whose table (a UITableViewEx,
// bound to tv) has the screen as its data source and delegate. Without overrides the screen
// shows one empty section; the default cell is a plain cell dressed in the table's cell
// colours. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "framework/ZolViewController.h"
#include "uikit/TableView.h"

class ZolTableViewController : public ZolViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
    UI_CLASS(ZolTableViewController)

    /// The interface file every table screen is built from.
    static constexpr const char* kNibName = "ZolTableViewController";
    /// The reuse identifier of the default cells.
    static constexpr const char* kCellIdentifier = "MyCell";

    ZolTableViewController();
    explicit ZolTableViewController(std::optional<std::string> nibName);

    /// A new, not yet loaded screen of class T, made from the interface file
    /// "ZolTableViewController" (T takes the file's name in a constructor of one argument).
    template <class T> static std::shared_ptr<T> controllerInstance()
    {
        static_assert(std::is_base_of_v<ZolTableViewController, T>);
        return std::make_shared<T>(std::optional<std::string>(kNibName));
    }

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    /// A queued "MyCell" cell, or a new default one, dressed by
    /// Utility::makeCommonPropertyCell with the calling table.
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void viewDidUnload() override;

    /// The screen's table (a UITableViewEx when built from the interface file), held weakly.
    std::shared_ptr<ui::TableView> tv() const { return m_tv.lock(); }
    void setTv(std::weak_ptr<ui::TableView> table) { m_tv = std::move(table); }

private:
    std::weak_ptr<ui::TableView> m_tv;
};
