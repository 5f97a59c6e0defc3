#pragma once

// The about screen, "关于": the app's icon and version, and two rows: rate the app in the app
// store, and recommend it to a friend by text message or mail (ShareFeature). Each row wears a
// badge until it has been used once ("rated_app", "shared_app", which the plug-ins grid's about
// icon reads too). Every time it comes on screen it asks the server for the latest version.
// Opened by class name from the plug-ins grid and pushed with the tab bar hidden. Main thread
// only.

#include <memory>
#include <optional>
#include <string>

#include "framework/ZolViewController.h"
#include "settings/SMSShareDelegate.h"
#include "uikit/TableView.h"

namespace ui {
class ImageView;
class Label;
} // namespace ui

class ShareFeature;
class UITableViewEx;

class AboutViewController : public ZolViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public SMSShareDelegate {
    UI_CLASS(AboutViewController)

    /// The flags of the two rows, stored once the row was used.
    static constexpr const char* kRatedAppKey = "rated_app";
    static constexpr const char* kSharedAppKey = "shared_app";
    enum Section : int { kRatingSection, kSharingSection, kSectionCount };
    /// The icon's frame, and the gap between it and the version line.
    static constexpr double kIconLeft = 117;
    static constexpr double kIconTop = 25;
    static constexpr double kIconSize = 87;
    static constexpr double kVersionGap = 21;
    static constexpr double kTableTop = 130;
    /// The first section's empty header: it starts the first row below the version line.
    static constexpr double kFirstHeaderHeight = 30;
    /// Where a row's icon and badge sit: their centres on the middle of a 44-point row.
    static constexpr double kRowMiddle = 22;
    static constexpr double kRowIconLeft = 10;
    static constexpr double kBadgeLeft = 250;

    AboutViewController();
    explicit AboutViewController(std::optional<std::string> nibName);
    ~AboutViewController() override;

    /// The back item, the screen and its rows.
    void viewDidLoad() override;
    /// Asks for the latest version (nothing of the base's).
    void viewWillAppear(bool animated) override;
    /// Builds the screen, taking away an earlier icon and table.
    void buildUI();
    /// The tab bar back, and the stack popped to its root.
    void backToPreScreen() override;
    void refreshUpdatedText();
    /// Reloads the rows (their badges follow the flags), then refreshUpdatedText.
    void reloadUI();
    /// Opens the app's store page and stores "rated_app".
    void rateApp();
    /// The version check: isLatest and the rows follow the server's answer.
    void requestLatestVersion();

    // SMSShareDelegate.
    std::shared_ptr<ZolViewController> controller() override;
    void sentSucceed() override;
    void userCancelled1() override;

    // The table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// Rates, or shares by text message (mail where the device cannot send texts).
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;

    // Fields.
    bool isLatest() const { return m_isLatest; }
    void setIsLatest(bool latest) { m_isLatest = latest; }
    const std::string& updatedText() const { return m_updatedText; }
    const std::shared_ptr<UITableViewEx>& tv() const { return m_tv; }
    const std::shared_ptr<ui::ImageView>& appsIcon() const { return m_appsIcon; }
    const std::shared_ptr<ui::ImageView>& rating() const { return m_rating; }
    const std::shared_ptr<ui::ImageView>& sharing() const { return m_sharing; }
    /// The sharing object of the last tap on the sharing row.
    const std::shared_ptr<ShareFeature>& smshare() const { return m_smshare; }
    const std::shared_ptr<ui::ImageView>& badgeForRating() const { return m_badgeForRating; }
    const std::shared_ptr<ui::ImageView>& badgeForShared() const { return m_badgeForShared; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return m_infoLabel; }

private:
    std::shared_ptr<AboutViewController> self() const;

    bool m_isLatest = true;
    std::shared_ptr<UITableViewEx> m_tv;
    std::shared_ptr<ui::ImageView> m_appsIcon;
    std::string m_updatedText;
    std::shared_ptr<ui::ImageView> m_rating;
    std::shared_ptr<ui::ImageView> m_sharing;
    std::shared_ptr<ShareFeature> m_smshare;
    std::shared_ptr<ui::ImageView> m_badgeForRating;
    std::shared_ptr<ui::ImageView> m_badgeForShared;
    std::shared_ptr<ui::Label> m_infoLabel;
};
