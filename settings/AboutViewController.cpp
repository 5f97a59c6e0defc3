/*
 * Builds the about screen's views by hand and serves its two-section table (one row each) as its
 * own data source and delegate. viewDidLoad builds the views once and reloads. Each viewWillAppear
 * starts a version request whose answer sets m_isLatest and reloads again. Rows borrow the shared
 * icon and badge views, and a row's badge goes away once that row's flag is stored in user
 * defaults; selecting a row stores the flag. The ShareFeature made on a share tap reports back
 * through the SMSShareDelegate methods, which reload the rows.
 */
#include "settings/AboutViewController.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "messageui/MessageComposeViewController.h"
#include "settings/AppStorePage.h"
#include "settings/LatestVersion.h"
#include "settings/SettingsCells.h"
#include "settings/SettingsNavigation.h"
#include "settings/ShareFeature.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr double kScreenWidth = 320;
constexpr double kIconCornerRadius = 20;
constexpr double kVersionFontSize = 14;
constexpr const char* kLatestText = "最新版";
constexpr const char* kUpdateText = "需要更新。升级体验新功能！";
constexpr const char* kRowTextFormat = "     %@";

// A flag counts as set when any value at all is stored under the key.
bool flagStored(const char* key)
{
    return !Utility::getUD(key).isAbsent();
}

// Each call makes a new view, so the two rows never share one badge. The badge is centred on
// kRowMiddle using its image's own height.
std::shared_ptr<ui::ImageView> badgeView()
{
    auto badge = std::make_shared<ui::ImageView>(ui::Image::named("badge_1"));
    rz::setLeft(*badge, AboutViewController::kBadgeLeft);
    rz::setTop(*badge, AboutViewController::kRowMiddle - rz::height(*badge) / 2);
    return badge;
}

} // namespace

AboutViewController::AboutViewController() : AboutViewController(std::nullopt) {}

AboutViewController::AboutViewController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

AboutViewController::~AboutViewController() = default;

std::shared_ptr<AboutViewController> AboutViewController::self() const
{
    // The shared pointer to this screen, used as the table's delegate and data source, the
    // sharer's owner and the weak capture of the version request.
    return std::static_pointer_cast<AboutViewController>(sharedController());
}

void AboutViewController::viewDidLoad()
{
    // buildUI runs before reloadUI so that m_tv exists when reloadData is called.
    ZolViewController::viewDidLoad();
    setupBackBarButtonItem();
    buildUI();
    reloadUI();
}

void AboutViewController::viewWillAppear(bool)
{
    requestLatestVersion();
}

void AboutViewController::buildUI()
{
    // Takes away views of an earlier build so repeated calls do not stack copies.
    if (m_appsIcon)
        m_appsIcon->removeFromSuperview();
    if (m_tv)
        m_tv->removeFromSuperview();
    if (m_infoLabel)
        m_infoLabel->removeFromSuperview();
    setNavigationTitle(zol::localize("关于"));
    if (const auto background = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*background);

    m_tv = std::make_shared<UITableViewEx>(
        ui::Rect(0, kTableTop, kScreenWidth, Utility::viewHeight()), ui::TableViewStyle::Grouped);
    m_tv->setDelegate(self());
    m_tv->setDataSource(self());
    view()->addSubview(m_tv);
    // Assumed current until the server's answer arrives through requestLatestVersion.
    m_isLatest = true;

    m_appsIcon =
        std::make_shared<ui::ImageView>(ui::Rect(kIconLeft, kIconTop, kIconSize, kIconSize));
    m_appsIcon->setImage(ui::Image::named("newicon512"));
    m_appsIcon->layer()->setCornerRadius(kIconCornerRadius);
    m_appsIcon->setClipsToBounds(true);
    view()->addSubview(m_appsIcon);

    m_rating = std::make_shared<ui::ImageView>(ui::Image::named("rating_new"));
    m_sharing = std::make_shared<ui::ImageView>(ui::Image::named("sharing_new"));
    for (const auto& icon : {m_rating, m_sharing}) {
        rz::setLeft(*icon, kRowIconLeft);
        rz::setTop(*icon, kRowMiddle - rz::height(*icon) / 2);
    }
    m_badgeForRating = badgeView();
    m_badgeForShared = badgeView();

    const std::string version =
        ns::format(zol::localize("Pelloquin 版本 %@"), settings::installedVersion());
    // Placed kVersionGap below the icon's bottom edge; it is centred only after being added, once
    // it has a superview.
    m_infoLabel = Utility::simpleLabel(version, 0,
                                       static_cast<int32_t>(rz::bottom(*m_appsIcon) + kVersionGap),
                                       ui::Font::systemFont(kVersionFontSize));
    m_infoLabel->setTextColor(ui::Color::grayColor());
    view()->addSubview(m_infoLabel);
    rz::horizontalCenterInSuperview(*m_infoLabel);
}

void AboutViewController::backToPreScreen()
{
    settings::showTabbarAndPop(*this, settings::PopTo::Root);
}

void AboutViewController::refreshUpdatedText()
{
    m_updatedText = zol::localize(m_isLatest ? kLatestText : kUpdateText);
}

void AboutViewController::reloadUI()
{
    // Without a table yet, the reload is skipped but the text is still refreshed.
    if (m_tv)
        m_tv->reloadData();
    refreshUpdatedText();
}

void AboutViewController::rateApp()
{
    settings::openStorePage();
    // The flag is stored as soon as the store page is opened, whether or not a rating follows.
    Utility::setUD(kRatedAppKey, 1);
}

void AboutViewController::requestLatestVersion()
{
    // Held weakly so a pending request does not keep a closed screen alive; an answer for a screen
    // already gone is dropped.
    std::weak_ptr<AboutViewController> weak = self();
    settings::requestLatestVersion(std::nullopt, [weak](bool latest) {
        if (auto screen = weak.lock()) {
            screen->m_isLatest = latest;
            screen->reloadUI();
        }
    });
}

// Sharing.

std::shared_ptr<ZolViewController> AboutViewController::controller()
{
    return self();
}

void AboutViewController::sentSucceed()
{
    reloadUI();
}

void AboutViewController::userCancelled1()
{
    reloadUI();
}

// The table.

int AboutViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return kSectionCount;
}

int AboutViewController::numberOfRowsInSection(ui::TableView&, int)
{
    return 1;
}

std::shared_ptr<ui::TableViewCell>
AboutViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell = settings::subtitleCell(tableView);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    const bool rating = indexPath.section == kRatingSection;
    // The icons and badges are single views: adding one to this cell takes it from a cell it
    // was in before.
    cell->contentView()->addSubview(rating ? m_rating : m_sharing);
    cell->textLabel()->setText(
        ns::format(kRowTextFormat, zol::localize(rating ? "给5星好评" : "和闺蜜分享Pelloquin~！")));
    const auto& badge = rating ? m_badgeForRating : m_badgeForShared;
    // Removing the badge matters because the view may still sit in an earlier cell that is being
    // reused.
    if (flagStored(rating ? kRatedAppKey : kSharedAppKey))
        badge->removeFromSuperview();
    else
        cell->contentView()->addSubview(badge);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

std::optional<double> AboutViewController::heightForHeaderInSection(ui::TableView&, int section)
{
    // The version line lies over the table's top; the first row starts under it.
    if (section == kRatingSection)
        return kFirstHeaderHeight;
    return std::nullopt;
}

void AboutViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath)
{
    if (indexPath.section == kRatingSection) {
        rateApp();
    } else if (indexPath.section == kSharingSection) {
        // A new sharer on each tap, kept in m_smshare so it outlives this call while its composer
        // is shown.
        m_smshare = std::make_shared<ShareFeature>(self());
        if (mf::MessageComposeViewController::canSendText())
            m_smshare->smsShare();
        else
            m_smshare->emailShare();
        // Stored before the composer's result is known: the row was used.
        Utility::setUD(kSharedAppKey, 1);
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}
