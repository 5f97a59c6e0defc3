#pragma once

// The skin chooser: a two-row list (the makeup skin, the classic skin). A tap on a row previews
// that skin in a pop-up panel; confirming puts the skin in force through the application
// delegate (every tab root rebuilds itself in it), builds the chooser again in the new skin and
// shows a success panel, whose buttons lead to the home tab or back to the list. The plug-ins
// grid pushes it with the tab bar hidden; leaving shows the bar again. Main thread only.

#include <cstdint>
#include <memory>

#include "framework/ZolPopUpSubViewControllerDelegate.h"
#include "framework/ZolViewController.h"
#include "uikit/TableView.h"

class UITableViewEx;
class UpdateSucceedView;
class ZolPopUpSubViewController;

class SkinSwitchController : public ZolViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ZolPopUpSubViewControllerDelegate {
    UI_CLASS(SkinSwitchController)

    /// The rows, which are also the values of selectedIndex.
    static constexpr int32_t kMakeupRow = 0;
    static constexpr int32_t kClassicRow = 1;
    /// The usage events of a preview.
    static constexpr const char* kMakeupEvent = "GSTMMakeup";
    static constexpr const char* kClassicEvent = "GSTMClassical";

    SkinSwitchController();

    /// The screen base's set-up, the title, then a new table and a new (not yet shown) success
    /// panel in place of the ones before.
    void viewDidLoad() override;
    void viewWillAppear(bool) override {}
    void viewDidAppear(bool) override {}
    void viewDidUnload() override {}

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// Previews the skin of the row; the row stays selected.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    /// Reports the preview, then shows the skin's picture in a pop-up panel whose confirm button
    /// runs switchSkin and whose cancel button runs closeDialog.
    void showPreviewAlert(int32_t row);
    /// Puts the previewed skin in force, builds the chooser again and shows the success panel.
    void switchSkin();
    /// Takes the preview away.
    void closeDialog();
    /// The success panel's first button: the tab bar back, the stack popped, the home tab shown.
    void GoToHome();
    /// The success panel's second button: back to the list.
    void selectAnother();
    /// The back button: the tab bar back, and the stack popped with animation.
    void backToPreScreen() override;
    void closeAnimationFinished() override {}

    const std::shared_ptr<UITableViewEx>& tv() const { return m_tv; }
    void setTv(std::shared_ptr<UITableViewEx> table) { m_tv = std::move(table); }
    /// The row last previewed.
    int32_t selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int32_t index) { m_selectedIndex = index; }
    const std::shared_ptr<UpdateSucceedView>& updateSucceedView() const
    {
        return m_updateSucceedView;
    }
    void setUpdateSucceedView(std::shared_ptr<UpdateSucceedView> view)
    {
        m_updateSucceedView = std::move(view);
    }
    /// The preview's pop-up panel, the last one shown.
    const std::shared_ptr<ZolPopUpSubViewController>& currentAlertController() const
    {
        return m_currentAlertController;
    }
    void setCurrentAlertController(std::shared_ptr<ZolPopUpSubViewController> controller)
    {
        m_currentAlertController = std::move(controller);
    }

private:
    std::shared_ptr<SkinSwitchController> self() const;
    /// Shows the tab bar of the tab the chooser was pushed in and pops back to its root.
    void returnToRoot(bool animated);

    std::shared_ptr<UITableViewEx> m_tv;
    int32_t m_selectedIndex = 0;
    std::shared_ptr<UpdateSucceedView> m_updateSucceedView;
    std::shared_ptr<ZolPopUpSubViewController> m_currentAlertController;
};
