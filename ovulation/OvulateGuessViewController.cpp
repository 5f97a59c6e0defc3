/*
 * Runs the ovulation hub: a scroller with four panels, one per entry of kMethods, each with a
 * title, a help link, a reminder button and a record button. viewDidLoad sets the layout frames,
 * builds the panels and bar buttons, and then registers the hub for notifications. Reminder-time
 * notifications are written to user defaults, and the schedule notification is forwarded to the
 * home screen. Button tags index kMethods and choose which screen to push; the help link opens an
 * overlay over the navigation view. The newest hub is kept in a static strong pointer that
 * shared() answers.
 */
#include "ovulation/OvulateGuessViewController.h"

// The hub opens the record screens and the chart by class name; including their headers here
// registers them in every program the hub is part of.
#include "core/AppDelegateServices.h"
#include "core/HomeScreenServices.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIButton+Extensions.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIImage+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UIView+RZ.h"
#include "ovulation/BaseTemperatureViewController.h"
#include "ovulation/CervixViewController.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulationGraphViewController.h"
#include "ovulation/OvulationLook.h"
#include "ovulation/ProgesteroneViewController.h"
#include "ovulation/RemindViewController.h"
#include "ovulation/SpitViewController.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/ScrollView.h"

namespace {

// Sizes kMethods and bounds every tag check below.
constexpr int kMethodCount = 4;
// The layout assumes a screen 320 points wide; only the height is read from the screen.
constexpr double kScreenWidth = 320;
constexpr double kStatusBarHeight = 20;
// The help panel's top inside the veil.
constexpr double kHelpTop = 10;
// The wrap width for measuring help texts, and the width of the second and third headings.
constexpr double kHelpTextWidth = 272;
constexpr double kHeadingFontSize = 17;
constexpr double kTextFontSize = 15;
// The gaps between a heading and its text, and between a text and the next heading.
constexpr double kHeadingGap = 13;
constexpr double kSectionGap = 26;
// The help scroller's content is 1.3 times its height, so it can always scroll by 0.3 of a panel.
constexpr double kHelpContentFactor = 1.3;
constexpr double kHelpAlpha = 0.7;

// One panel's data: localization keys for the title, the help link text and the six help texts,
// all passed through zol::localize before they are shown.
struct Method {
    const char* title;
    const char* helpLink;
    std::array<const char*, 6> help;
};

// The four methods in panel order, with their help: heading, text, heading, text, heading, text.
constexpr std::array<Method, kMethodCount> kMethods{{
    {"基础体温",
     "如何选温度计?",
     {"什么是基本体温：", "就是人体一昼夜中的最低体温。", "与排卵日的关系：",
      "排卵日前后体温最低。排卵前约两周为低温期，排卵后约两周为高温期。", "测量时间和方法：",
      "每天早晨睡足6小时以上、醒来后不做任何动作时测量。测量前把体温计甩到35.5度以下。熬夜、"
      "饮酒、生病或服药都会影响测量结果。"}},
    {"宫颈黏液",
     "如何取样?",
     {"什么是宫颈黏液", "是阴道分泌物的一种。", "与排卵日的关系：",
      "越接近排卵日，宫颈黏液越稀薄、越有弹性，清澈如蛋清，可拉丝长达10厘米；排卵后黏液变得黏"
      "稠浑浊，只能拉丝1至2厘米。",
      "测试时间和方法：",
      "起床站立30分钟后取样。刚开始时每天练习观察四次，熟练后每天一次，至少坚持3个月经周期。"}},
    {"促黄体生成激素(LH)",
     "如何测量和读取?",
     {"什么是促黄体生成激素(LH)", "是由脑垂体分泌的，作用于成熟的卵胞，能引起排卵。",
      "与排卵日的关系：",
      "排卵前体内促黄体生成激素会急剧升高，这个高峰持续26至48小时，排卵通常发生在高峰开始后的2"
      "4至48小时内。",
      "测量时间和方法：",
      "每天在同一时间用排卵试纸检测尿液，不要用晨起第一次尿液。检测前2小时内不要大量饮水。"}},
    {"唾液结晶",
     "如何测量和读取?",
     {"什么是唾液结晶", "在高倍显微镜下观察唾液晾干之后的形态。", "与排卵日的关系：",
      "排卵前2至3天，唾液中开始出现蕨类叶子状的结晶，排卵当天最为明显，排卵后又变回斑点状。",
      "测量时间和方法：",
      "去早晨未洗漱前的无泡沫唾液，涂在“排卵检测仪”的载玻片上。等唾液晾干之后，观察其形态。"}},
}};

// The hub most recently made; strong, so that the chart can always return to it.
std::shared_ptr<OvulateGuessViewController>& sharedHub()
{
    // Never cleared here; each make() replaces it, so an earlier hub is freed only when nothing
    // else holds it.
    static std::shared_ptr<OvulateGuessViewController> hub;
    return hub;
}

// The class registry makes hubs through make(), so that a hub opened by name becomes the shared
// one. This runs after the class's own registration in this file, and so replaces it.
[[maybe_unused]] const bool kRegisteredMaker = [] {
    ui::ClassRegistry::registerClass("OvulateGuessViewController", [] {
        return std::static_pointer_cast<ns::Object>(OvulateGuessViewController::make());
    });
    return true;
}();

// Read on every call, so each overlay follows the current screen bounds.
double screenHeight()
{
    return ui::Screen::mainScreen()->bounds().size.height;
}

// Writes the time of the notification's user info under the key; "" or none removes it.
void writeRemindTime(const ns::Notification& notification, const char* infoKey, const char* timeKey)
{
    // A notification without user info is treated as an empty value.
    const ns::Value time =
        notification.userInfo() ? notification.userInfo()->get(infoKey) : ns::Value();
    ns::log("%@: %@", timeKey, time);
    // Only a non-empty string is stored; a number, an empty string or a missing entry writes an
    // empty value instead.
    if (time.isString() && !time.asString().empty())
        Utility::setUD(timeKey, time);
    else
        Utility::setUD(timeKey, ns::Value());
}

} // namespace

OvulateGuessViewController::OvulateGuessViewController() : ui::ViewController(std::nullopt) {}

OvulateGuessViewController::~OvulateGuessViewController() = default;

// Stores each new hub in the static before answering it, so shared() answers the newest hub even
// after that hub is popped.
std::shared_ptr<OvulateGuessViewController> OvulateGuessViewController::make()
{
    auto hub = std::make_shared<OvulateGuessViewController>();
    sharedHub() = hub;
    return hub;
}

std::shared_ptr<OvulateGuessViewController> OvulateGuessViewController::shared()
{
    return sharedHub();
}

std::shared_ptr<OvulateGuessViewController> OvulateGuessViewController::self() const
{
    // The targets and observers below are given this shared pointer rather than the raw this.
    return std::static_pointer_cast<OvulateGuessViewController>(sharedController());
}

void OvulateGuessViewController::viewDidLoad()
{
    navigationItem()->setTitleView(ovulation::titleLabel("排卵日测算", ovulation::naviTextColor()));
    view()->setBackgroundColor(ovulation::screenBackgroundColor());
    ui::ViewController::viewDidLoad();
    // Fills the frames that buildBaseView and buildHelpViewWithData read, so it must run before
    // them.
    initBaseViewData();
    buildBaseView();
    buildNewNavBar();
    setNotificationWithOvulationRemind();
}

void OvulateGuessViewController::viewDidLayoutSubviews()
{
    // Null until buildBaseView has made it.
    if (m_scroller)
        ovulation::insetBelowTopBars(*this, *m_scroller);
}

void OvulateGuessViewController::viewDidUnload()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    for (const char* name : {kTemperatureNotification, kCervixNotification,
                             kProgesteroneNotification, kSpitNotification})
        center.removeObserver(this, std::string(name), nullptr);
    ui::ViewController::viewDidUnload();
}

void OvulateGuessViewController::initBaseViewData()
{
    // Frames in panel coordinates: title, divider line, help link and the two square buttons; the
    // last two values size the help overlay.
    m_titleFrame = ui::Rect(14, 23, 200, 18);
    m_lineFrame = ui::Rect(14, 64, 279, 1);
    m_helpLinkFrame = ui::Rect(11, 76, 250, 13);
    // The remind and record buttons are 45 points square and sit 12 points apart: 189 + 45 + 12 =
    // 246.
    m_remindButtonFrame = ui::Rect(189, 10, 45, 45);
    m_recordButtonFrame = ui::Rect(246, 10, 45, 45);
    m_helpPanelWidth = 290;
    m_firstHeadingFrame = ui::Rect(9, 15, 260, 17);
}

void OvulateGuessViewController::buildNewNavBar()
{
    const std::shared_ptr<OvulateGuessViewController> hub = self();
    auto back = ovulation::backBarButton();
    zol::addTarget(*back, hub, &OvulateGuessViewController::returnBack);
    additions::addLeftBarButtonItem(*navigationItem(), ui::BarButtonItem::withCustomView(back));

    // Uses the same skin image for normal and highlighted, with no title.
    auto chart = MoreFunctionsTool::buildButtonWithFrameEx(
        ui::Rect(0, 0, 48, 44), "more_right_button", "more_right_button", "", 0);
    zol::addTarget(*chart, hub, &OvulateGuessViewController::viewGraph);
    additions::addRightBarButtonItem(*navigationItem(), ui::BarButtonItem::withCustomView(chart));
}

void OvulateGuessViewController::returnBack()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Only a tab-bar navigation controller gets its tab bar shown before the pop; any other
    // controller just pops.
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
    navigation->popViewControllerAnimated(true);
}

void OvulateGuessViewController::setNotificationWithOvulationRemind()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    const std::shared_ptr<OvulateGuessViewController> hub = self();
    // Five observers: one per reminder kind, plus one that asks the app core to rebuild all
    // reminders.
    center.addObserver(hub, &OvulateGuessViewController::tempRemind,
                       std::string(kTemperatureNotification), nullptr);
    center.addObserver(hub, &OvulateGuessViewController::cervRemind,
                       std::string(kCervixNotification), nullptr);
    center.addObserver(hub, &OvulateGuessViewController::progRemind,
                       std::string(kProgesteroneNotification), nullptr);
    center.addObserver(hub, &OvulateGuessViewController::spitRemind, std::string(kSpitNotification),
                       nullptr);
    center.addObserver(hub, &OvulateGuessViewController::scheduleNotification,
                       std::string(kScheduleNotification), nullptr);
}

void OvulateGuessViewController::tempRemind(const ns::Notification& notification)
{
    writeRemindTime(notification, kTemperatureInfoKey, kTemperatureTimeKey);
}

void OvulateGuessViewController::cervRemind(const ns::Notification& notification)
{
    writeRemindTime(notification, kCervixInfoKey, kCervixTimeKey);
}

void OvulateGuessViewController::progRemind(const ns::Notification& notification)
{
    writeRemindTime(notification, kProgesteroneInfoKey, kProgesteroneTimeKey);
}

void OvulateGuessViewController::spitRemind(const ns::Notification& notification)
{
    writeRemindTime(notification, kSpitInfoKey, kSpitTimeKey);
}

void OvulateGuessViewController::scheduleNotification(const ns::Notification&)
{
    // With no app services or no home screen, the notification is ignored.
    auto services = AppDelegateServices::current();
    if (auto home = services ? services->homeViewController() : nullptr)
        home->scheduleNotification();
}

void OvulateGuessViewController::viewGraph()
{
    // Made by class name, so the chart's class must be registered; push ignores a null result.
    push(ui::ClassRegistry::make<ui::ViewController>(kChartClassName));
}

void OvulateGuessViewController::push(const std::shared_ptr<ui::ViewController>& screen)
{
    auto navigation = navigationController();
    // Does nothing when the registry could not make the screen or the hub is not in a navigation
    // stack.
    if (screen && navigation)
        navigation->pushViewController(screen, true);
}

void OvulateGuessViewController::buildBaseView()
{
    const std::shared_ptr<OvulateGuessViewController> hub = self();
    // Full screen width; the height is the screen's minus the status bar.
    m_scroller = std::make_shared<ui::ScrollView>(
        ui::Rect(0, 0, kScreenWidth, screenHeight() - kStatusBarHeight));
    m_scroller->setScrollEnabled(true);
    view()->addSubview(m_scroller);

    const ui::Color grey = MoreFunctionsTool::getColorFromRed(129, 129, 129, 1);
    for (int k = 0; k < kMethodCount; ++k) {
        const Method& method = kMethods[static_cast<size_t>(k)];
        // Panel k's top is kPanelMargin × (k + 1) + kPanelHeight × k, which leaves one margin
        // above each panel.
        auto panel = MoreFunctionsTool::buildViewWithFrame(ui::Rect(
            kPanelMargin, kPanelMargin * (k + 1) + kPanelHeight * k, kPanelWidth, kPanelHeight));
        m_scroller->addSubview(panel);

        auto title =
            MoreFunctionsTool::buildLabelWithFrame(m_titleFrame, 18, ui::Color::blackColor());
        title->setText(zol::localize(method.title));
        panel->addSubview(title);

        auto line = std::make_shared<ui::ImageView>(ui::Image::named("more_line"));
        line->setFrame(m_lineFrame);
        panel->addSubview(line);

        // No images, only the localized link text, shown in grey and left-aligned below.
        auto help = MoreFunctionsTool::buildButtonWithFrame(m_helpLinkFrame, "", "",
                                                            zol::localize(method.helpLink), 13);
        help->setTitleColor(grey, ui::kControlStateNormal);
        help->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
        // The help tag is the method index that QueryToDetail uses to pick from kMethods.
        help->setTag(k);
        // Negative insets widen the tap area by 10 points above and below the 13-point-high link.
        extensions::setHitTestEdgeInsets(*help, ui::EdgeInsets{-10, 0, -10, 0});
        zol::addTarget(*help, hub, &OvulateGuessViewController::QueryToDetail);
        panel->addSubview(help);

        auto remind = MoreFunctionsTool::buildButtonWithFrame(
            m_remindButtonFrame, "more_remind_off", "more_remind_on", "", 13);
        // Tags 2k and 2k + 1 let one handler tell both the kind and the method: method 2 gives 4
        // for remind and 5 for record.
        remind->setTag(2 * k);
        zol::addTarget(*remind, hub, &OvulateGuessViewController::clickToDetailView);
        panel->addSubview(remind);

        auto record = MoreFunctionsTool::buildButtonWithFrame(
            m_recordButtonFrame, "more_redact_off", "more_redact_on", "", 13);
        record->setTag(2 * k + 1);
        zol::addTarget(*record, hub, &OvulateGuessViewController::clickToDetailView);
        panel->addSubview(record);
    }
    // The content height is the stacked panels plus one extra margin below the last panel.
    m_scroller->setContentSize(
        ui::Size{kScreenWidth, kPanelMargin * (kMethodCount + 1) + kPanelHeight * kMethodCount});
}

void OvulateGuessViewController::QueryToDetail(ui::Control& sender)
{
    const int tag = sender.tag();
    // The range check keeps the kMethods index valid whatever tag reaches here.
    if (tag < 0 || tag >= kMethodCount)
        return;
    std::array<std::string, 6> texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = kMethods[static_cast<size_t>(tag)].help[i];
    buildHelpViewWithData(texts);
}

void OvulateGuessViewController::buildHelpViewWithData(const std::array<std::string, 6>& texts)
{
    // Any open overlay is removed first, so repeated taps never stack overlays.
    closeHelpView();
    auto navigation = navigationController();
    // Attached to the navigation view when there is one, so the veil covers the navigation bar
    // too; otherwise attached to the hub's own view.
    ui::ViewRef host = navigation ? navigation->view() : view();
    const double height = screenHeight() - kStatusBarHeight;

    m_helpView = std::make_shared<ui::View>(ui::Rect(0, kStatusBarHeight, kScreenWidth, height));
    // The veil is translucent black; the panel on it stays opaque.
    m_helpView->setBackgroundColor(ui::Color::rgb(0, 0, 0, kHelpAlpha));
    host->addSubview(m_helpView);

    // Inside a veil of screen height minus 20, a top of 10 and this height leave 10 points below
    // as well.
    const double panelHeight = screenHeight() - 40;
    // The panel is centred: (320 − 290) / 2 = 15.
    m_infoView = MoreFunctionsTool::buildScrollerWithFrame(
        ui::Rect((kScreenWidth - m_helpPanelWidth) / 2, kHelpTop, m_helpPanelWidth, panelHeight));
    m_infoView->setBackgroundColor(ui::Color::whiteColor());
    m_infoView->setScrollEnabled(true);
    m_infoView->setContentSize(ui::Size{m_helpPanelWidth, kHelpContentFactor * panelHeight});
    m_helpView->addSubview(m_infoView);

    const ui::Color headingColour = MoreFunctionsTool::getColorFromRed(139, 182, 15, 1);
    // Each section stacks a heading, its text and a gap; top carries the running y from one
    // section to the next.
    double top = m_firstHeadingFrame.origin.y;
    for (size_t section = 0; section < 3; ++section) {
        // Only the first heading uses the frame's width of 260; the others use the text width of
        // 272.
        const double width = section == 0 ? m_firstHeadingFrame.size.width : kHelpTextWidth;
        auto heading = MoreFunctionsTool::buildLabelWithFrame(
            ui::Rect(m_firstHeadingFrame.origin.x, top, width, m_firstHeadingFrame.size.height),
            kHeadingFontSize, headingColour);
        heading->setText(zol::localize(texts[2 * section]));
        m_infoView->addSubview(heading);

        const std::string text = zol::localize(texts[2 * section + 1]);
        // The text's height comes from measuring at the wrap width, so the next section starts
        // below however many lines this text takes.
        const ui::Size size =
            MoreFunctionsTool::getSizeFromString(text, kHelpTextWidth, kTextFontSize);
        auto body = MoreFunctionsTool::buildLabelWithFrame(
            ui::Rect(m_firstHeadingFrame.origin.x, rz::bottom(*heading) + kHeadingGap, size.width,
                     size.height),
            kTextFontSize, ui::Color::blackColor());
        body->setText(text);
        m_infoView->addSubview(body);
        // The next heading starts 26 points below this text: a text ending at y = 120 puts it at
        // 146.
        top = rz::bottom(*body) + kSectionGap;
    }

    // The cross sits near the right edge of the 290-wide panel, 4 points from the top.
    auto close = MoreFunctionsTool::buildButtonWithFrame(ui::Rect(261, 4, 25, 25), "more_cross_off",
                                                         "more_cross_on", "", 13);
    zol::addTarget(*close, self(), &OvulateGuessViewController::closeHelpView);
    // Easy to hit: the panel's whole top strip to the left of the cross closes it too.
    extensions::setHitTestEdgeInsets(*close, ui::EdgeInsets{-20, -210, -20, -20});
    m_infoView->addSubview(close);
}

void OvulateGuessViewController::closeHelpView()
{
    // Only detaches the veil; m_helpView and m_infoView keep the old views until the next overlay
    // replaces them.
    if (m_helpView)
        m_helpView->removeFromSuperview();
}

void OvulateGuessViewController::clickToDetailView(ui::Control& sender)
{
    const int tag = sender.tag();
    // The check keeps tag / 2 between 0 and 3.
    if (tag < 0 || tag >= 2 * kMethodCount)
        return;
    // Even tags open a new reminder screen, whichever the method; odd tags open the record screen
    // named at tag / 2, so 5 opens kRecordClassNames[2].
    if (tag % 2 == 0)
        push(std::make_shared<RemindViewController>());
    else
        push(ui::ClassRegistry::make<ui::ViewController>(kRecordClassNames[tag / 2]));
}
