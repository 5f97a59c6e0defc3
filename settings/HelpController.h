#pragma once

// The help page: five topics on predicting ovulation, listed as rows that open in place (one at
// a time) to show the topic's text. Built from its interface file (the table screens' themed
// table as `tv`); made with controllerInstance, or by class name, and pushed with the tab bar
// hidden. A topic chosen before the page shows (setDetailContentIndex) is open at first. Main
// thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/ZolTableViewController.h"

class HelpController : public ZolTableViewController {
    UI_CLASS(HelpController)

    /// The interface file of the page.
    static constexpr const char* kNibName = "HelpController";
    /// detailContentIndex while no topic is open.
    static constexpr int64_t kNoTopic = -1;
    /// The height of a closed row, and what an open row adds to its text's height.
    static constexpr double kClosedRowHeight = 44;
    static constexpr double kOpenRowMargin = 50;

    /// The topics' titles and texts in the current language; no topic open.
    HelpController();
    explicit HelpController(std::optional<std::string> nibName);

    /// Hides the back button and puts the close button on the right.
    void viewDidLoad() override;
    /// The tab bar back, and the page popped.
    void backToPreScreen() override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// The open row: its text's height in the 14-point system font within 300 points, plus 50;
    /// the others 44.
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    /// Opens the tapped topic (closing the one open), or closes it when it is the open one.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::string>& titles() const { return m_titles; }
    void setTitles(std::vector<std::string> titles) { m_titles = std::move(titles); }
    const std::vector<std::string>& contents() const { return m_contents; }
    void setContents(std::vector<std::string> contents) { m_contents = std::move(contents); }
    /// The row of the open topic, or kNoTopic.
    int64_t detailContentIndex() const { return m_detailContentIndex; }
    void setDetailContentIndex(int64_t index) { m_detailContentIndex = index; }

private:
    std::vector<std::string> m_titles;
    std::vector<std::string> m_contents;
    int64_t m_detailContentIndex = kNoTopic;
};
