#include "settings/GeneralSettingController.h"

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeAnalytics.h"
#include "runtime/Messaging.h"
#include "settings/AppStorePage.h"
#include "settings/LatestVersion.h"
#include "settings/SettingsCells.h"
#include "settings/SettingsNavigation.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/TableViewCell.h"

namespace {

using settings::Preference;

constexpr double kListWidth = 320;
// The tab bar and the navigation bar take this much of the view's height from the list.
constexpr double kBarsHeight = 93;
// The list scrolls this much further than its height.
constexpr double kExtraScroll = 50;
constexpr double kVersionFontSize = 13;
// The subtitle cells' detail font, which a reused version cell gets back.
constexpr double kDetailFontSize = 12;
// The dots: the account row's at (285 - its width, 5), the others at (310 - the version dot's
// width, 0). They carry tags so that a reused cell sheds them.
constexpr double kAccountDotRight = 285;
constexpr double kAccountDotTop = 5;
constexpr double kFlagDotRight = 310;
constexpr int kDotTag = 1;
constexpr const char* kLatestText = "最新版";
constexpr const char* kUpdateText = "需要更新。升级体验新功能！";
constexpr const char* kNewMessagesKey = "newmessages";

std::shared_ptr<ui::ImageView> dot(const char* imageName)
{
    auto view = std::make_shared<ui::ImageView>(ui::Image::named(zol::localize(imageName)));
    view->setTag(kDotTag);
    return view;
}

} // namespace

GeneralSettingController::GeneralSettingController() : GeneralSettingController(std::nullopt) {}

GeneralSettingController::GeneralSettingController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

GeneralSettingController::~GeneralSettingController()
{
    ns::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<GeneralSettingController> GeneralSettingController::self() const
{
    return std::static_pointer_cast<GeneralSettingController>(sharedController());
}

void GeneralSettingController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("个人"));
    if (const auto background = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*background);
    if (m_tv)
        m_tv->removeFromSuperview();
    if (!m_uploadSettingService)
        m_uploadSettingService = std::make_shared<UploadSettingService>(self());
    const double height = Utility::viewHeight();
    m_tv = std::make_shared<UITableViewEx>(ui::Rect(0, 0, kListWidth, height - kBarsHeight),
                                           ui::TableViewStyle::Grouped);
    m_tv->setScrollEnabled(true);
    m_tv->setContentSize(ui::Size{kListWidth, height + kExtraScroll});
    m_tv->setDelegate(self());
    m_tv->setDataSource(self());
    view()->addSubview(m_tv);

    m_badge = dot("badge");
    m_badge2 = dot("flag_badge");
    m_badge3 = dot("flag_badge");
    m_badgeForFunctionFeedback = dot("flag_badge");
    m_badgeForFunctionSkin = dot("flag_badge");
    m_badgeForFunctionNews = dot("flag_badge");
    rz::setOrigin(*m_badge, ui::Point{kAccountDotRight - rz::width(*m_badge), kAccountDotTop});
    const ui::Size flagSize = rz::size(*m_badge2);
    for (const auto& flag : {m_badge2, m_badge3, m_badgeForFunctionFeedback, m_badgeForFunctionSkin,
                             m_badgeForFunctionNews})
        flag->setFrame(
            ui::Rect(kFlagDotRight - flagSize.width, 0, flagSize.width, flagSize.height));
    m_isLatest = true;
    refreshUpdatedText();
}

void GeneralSettingController::rateApp()
{
    settings::openStorePage();
}

void GeneralSettingController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    reloadTable();
    requestLatestVersion();
    requestUnreadMessage();
    ns::log("screenshot -once SettingController.png");
}

void GeneralSettingController::reloadTable()
{
    if (m_tv)
        m_tv->reloadData();
}

void GeneralSettingController::refreshUpdatedText()
{
    m_updatedText = zol::localize(m_isLatest ? kLatestText : kUpdateText);
}

void GeneralSettingController::checkIfShowFunctionBadge(ui::View& view, int64_t withRowIndex)
{
    std::shared_ptr<ui::ImageView> functionDot;
    switch (withRowIndex) {
    case kFeedbackFunction: functionDot = m_badgeForFunctionFeedback; break;
    case kSkinFunction: functionDot = m_badgeForFunctionSkin; break;
    case kNewsFunction: functionDot = m_badgeForFunctionNews; break;
    default: return;
    }
    if (!functionDot)
        return;
    const std::string key = ns::format(kFunctionOpenedKeyFormat, static_cast<int>(withRowIndex));
    if (!Utility::getUD(key).isAbsent())
        functionDot->removeFromSuperview();
    else
        view.addSubview(functionDot);
}

// The table.

int GeneralSettingController::numberOfSectionsInTableView(ui::TableView&)
{
    return kSectionCount;
}

int GeneralSettingController::numberOfRowsInSection(ui::TableView&, int section)
{
    return section == kSettingsSection ? kSettingsRowCount : 1;
}

std::shared_ptr<ui::TableViewCell>
GeneralSettingController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell = settings::subtitleCell(tableView);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->detailTextLabel()->setFont(ui::Font::systemFont(kDetailFontSize));
    if (indexPath.section == kSettingsSection) {
        switch (indexPath.row) {
        case kAccountRow:
            cell->textLabel()->setText(zol::localize("账号"));
            cell->detailTextLabel()->setText(zol::localize("邮箱，手机"));
            if (Utility::getUD(zol::localize(kRegisterOkKey)).integerValue() != 1)
                cell->contentView()->addSubview(m_badge);
            break;
        case kGoalRow:
            cell->textLabel()->setText(zol::localize("目标"));
            cell->detailTextLabel()->setText(settings::subtitleOf(Preference::Goal));
            break;
        case kRegularityRow:
            cell->textLabel()->setText(zol::localize("月经规律与否"));
            cell->detailTextLabel()->setText(settings::subtitleOf(Preference::Regularity));
            break;
        default: break;
        }
    } else {
        cell->textLabel()->setText(zol::localize("版本"));
        cell->detailTextLabel()->setText(
            ns::format("%@. %@", settings::installedVersion(), m_updatedText));
        cell->detailTextLabel()->setFont(ui::Font::systemFont(kVersionFontSize));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        if (!m_isLatest)
            cell->contentView()->addSubview(m_badge2);
    }
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void GeneralSettingController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                       const ui::IndexPath& indexPath)
{
    if (indexPath.section == kSettingsSection) {
        switch (indexPath.row) {
        case kAccountRow: {
            homeEvent("GSAccount");
            auto account = ZolViewController::controllerInstance(kAccountClass);
            // The account screen lives in another library: it is told where it came from by
            // message.
            if (account)
                rt::sendIfResponds(account, rt::Selector("setFrom:"), int32_t{0});
            settings::hideTabbarAndPush(*this, account);
            break;
        }
        case kGoalRow: showGoalPicker(); break;
        case kRegularityRow: showGuiLvPicker(); break;
        default: break;
        }
    } else {
        homeEvent("GSVersion");
        if (!m_isLatest)
            settings::openStorePage();
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}

// The sheets.

void GeneralSettingController::showSheet(Preference preference,
                                         std::shared_ptr<ui::PickerView>& picker)
{
    m_goalPicker.reset();
    m_guilvPicker.reset();
    m_currentSheet = settings::showPreferenceSheet(preference, *view(), picker, self(), self());
    // Only the open sheet's OK is heard.
    auto& center = ns::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.addObserver(self(), &GeneralSettingController::confirmPicker,
                       std::string(ZolToolbarPickerController::kFormNotification), m_currentSheet);
}

void GeneralSettingController::showGoalPicker()
{
    showSheet(Preference::Goal, m_goalPicker);
}

void GeneralSettingController::showGuiLvPicker()
{
    showSheet(Preference::Regularity, m_guilvPicker);
}

std::optional<Preference> GeneralSettingController::preferenceOf(const ui::PickerView& picker) const
{
    if (&picker == m_goalPicker.get())
        return Preference::Goal;
    if (&picker == m_guilvPicker.get())
        return Preference::Regularity;
    return std::nullopt;
}

void GeneralSettingController::confirmPicker(const ns::Notification&)
{
    const char* message = nullptr;
    if (m_goalPicker) {
        settings::storeValue(Preference::Goal, m_goalPicker->selectedRowInComponent(0));
        message = "目标，修改成功";
    } else if (m_guilvPicker) {
        settings::storeValue(Preference::Regularity, m_guilvPicker->selectedRowInComponent(0));
        message = "月经是否规律，修改成功";
    } else {
        return;
    }
    reloadTable();
    m_uploadSettingService->upload();
    showMessage(zol::localize(message), kMessageSeconds, view().get());
}

void GeneralSettingController::uploadService(UploadSettingService*, const ns::Error&)
{
    alertWithMsg(zol::localize("联网失败，请检查网络设置"));
}

// The server.

void GeneralSettingController::requestLatestVersion()
{
    std::weak_ptr<GeneralSettingController> weak = self();
    settings::requestLatestVersion(zol::localize("get latest version"), [weak](bool latest) {
        if (auto screen = weak.lock()) {
            screen->m_isLatest = latest;
            screen->refreshUpdatedText();
            screen->reloadTable();
        }
    });
}

void GeneralSettingController::requestUnreadMessage()
{
    std::weak_ptr<GeneralSettingController> weak = self();
    ZolHTTPClient::instance()->postPath(
        kUnreadMessagePath, [](ns::Dictionary&) {},
        [weak](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            Utility::printResponse(responseObject, zol::localize("get unread message"));
            auto screen = weak.lock();
            if (!screen)
                return;
            const ns::Data* bytes = responseObject.ifData();
            const ns::Value reply = bytes ? nsdata_jsonparsing::JSONValue(*bytes) : ns::Value();
            if (request::requestSucceed(reply)) {
                // A null count is no unread message, as 0 is.
                screen->m_isNewMessage =
                    reply.asDictionary().get(kNewMessagesKey).integerValue() != 0;
            }
            screen->reloadTable();
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {});
}

void GeneralSettingController::backButtonClick(ui::Button&)
{
    settings::showTabbarAndPop(*this, settings::PopTo::Root);
}
