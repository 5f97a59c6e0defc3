#pragma once

// The news module's page of keyword groups: it asks the news server for the groups (a heading
// keyword with its keywords each) and shows one table section per group, headed by the heading
// keyword with a fold button, and under it the keywords as buttons, four to a row. Every group
// starts unfolded at each load. A tap on a keyword goes to the delegate (the module's root),
// which opens that keyword's list. While a load runs the shared HUD spins; a failure shows the
// HUD's error and a retry button across the middle of the page, and keeps the groups shown.
//
// Made by the module's root from the interface file "NewsSearchViewController", whose root view
// holds the table. Main thread only: the server client's answers move to the main queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "news/NewsKeyWordCellDelegate.h"
#include "news/NewsKeyWordHeaderViewDeledate.h"
#include "news/NewsWebServicesDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/TableView.h"
#include "uikit/ViewController.h"

namespace ui {
class Button;
}

class NewsKeyWords;
class NewsSearchViewControllerDelegate;
class NewsWebServices;

class NewsSearchViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public NewsKeyWordCellDelegate,
                                 public NewsWebServicesDelegate,
                                 public NewsKeyWordHeaderViewDeledate {
    UI_CLASS(NewsSearchViewController)

    /// The interface file the root makes the screen from.
    static constexpr const char* kNibName = "NewsSearchViewController";
    static constexpr const char* kCellIdentifier = "NewsKeyWordCellIdentity";
    static constexpr double kRowHeight = 55;
    static constexpr double kHeaderHeight = 40;
    /// The height of the retry button.
    static constexpr double kReloadButtonHeight = 44;

    NewsSearchViewController() : NewsSearchViewController(std::string(kNibName)) {}
    explicit NewsSearchViewController(std::optional<std::string> nibName);

    // Screen events.
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    /// Starts a load: the HUD spins, the retry button goes, the groups are asked for.
    void setUpData();
    /// Builds the table with the retry button above it.
    void setUpSubView();
    /// One row count per group: a row for every four keywords or part of four.
    void setSectionAndRow();
    /// The end of a load, on the main thread.
    void statusHUDloadSuccess(std::vector<std::shared_ptr<NewsKeyWords>> groups);
    void statusHUDError();
    void refreshTableView();

    // The server client (on its request queue).
    void getKeyWordsListSuccess(const std::vector<std::shared_ptr<NewsKeyWords>>& list) override;
    void getKeyWordsListFailed(const ns::Error& error) override;

    // A header's fold button, a row's keyword button.
    void mainKeyWordButtonClick(ui::Button& button) override;
    void keyWordButtonClik(ui::Button& button) override;

    // The table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override
    {
        return kRowHeight;
    }
    std::optional<double> heightForHeaderInSection(ui::TableView&, int) override
    {
        return kHeaderHeight;
    }
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;

    /// The groups, in the server's order.
    const std::vector<std::shared_ptr<NewsKeyWords>>& keyWordsObj() const { return m_keyWordsObj; }
    /// Per group: its rows are shown.
    const std::vector<bool>& isUnfolds() const { return m_isUnfolds; }
    /// Per group: its number of button rows.
    const std::vector<int>& sectionRows() const { return m_sectionRows; }
    std::shared_ptr<NewsSearchViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NewsSearchViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }
    /// Made on first use.
    const std::shared_ptr<ui::Button>& reLoadButton();

private:
    std::shared_ptr<NewsSearchViewController> self();
    NewsWebServices& webService();

    std::vector<std::string> m_cellKeyWords;
    std::vector<std::shared_ptr<NewsKeyWords>> m_keyWordsObj;
    std::vector<bool> m_isUnfolds;
    std::shared_ptr<NewsWebServices> m_webService;
    std::shared_ptr<ui::Button> m_reLoadButton;
    std::vector<int> m_sectionRows;
    std::weak_ptr<NewsSearchViewControllerDelegate> m_delegate;
    std::shared_ptr<ui::TableView> m_tableView;
};
