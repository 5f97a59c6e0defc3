#pragma once

// The reminder menu, "提醒": two rows, the pad-change reminders and the measuring-time reminders,
// each with a footer that says what it is for, each opening its screen with the tab bar hidden.
// Built from its interface file (the table screens' themed table as `tv`); no screen of the app
// opens it, so it is reached by class name. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "framework/ZolTableViewController.h"

class NotificationController : public ZolTableViewController {
    UI_CLASS(NotificationController)

    /// The interface file of the menu.
    static constexpr const char* kNibName = "NotificationController";
    /// The height of the sections' headers.
    static constexpr double kHeaderHeight = 20;

    /// From the menu's interface file.
    NotificationController();
    explicit NotificationController(std::optional<std::string> nibName);

    void viewDidLoad() override;
    /// The table takes the skin's background.
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<std::string> titleForFooterInSection(ui::TableView& tableView,
                                                       int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    /// Section 0 opens the pad-change reminders, any other the measuring-time reminders.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    /// Pushes the pad-change reminder screen.
    void switchTowel();
    /// Pushes the measuring-time reminder screen.
    void ceSuan();
};
