/*
 * Implements the shared behaviour of the ovulation record screens: the title, the record-succeeded
 * panel, the date row with its picker and sheet, the HUD, and the fetch and save round trips. A
 * subclass calls this viewDidLoad first and then builds its own views. It then calls
 * observePickerSheets so that sheet OK and cancel notifications reach confirmPicker and
 * sheetClosed. The record date starts as the moment the screen is constructed, changes only
 * through takePickedDate, and is what saveRecord sends. Each request callback holds the screen and
 * ends in the failure alert, the handler or, for a save, the panel.
 */
#include "ovulation/OvulationSuperClassViewController.h"

#include <utility>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "framework/ProgressHUD.h"
#include "framework/UIButton+Zol.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/UpdateSucceedView.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulationLook.h"
#include "ovulation/OvulationRecordRequest.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableViewCell.h"

namespace {

// How long, in seconds, a text-only hint stays before the HUD hides itself.
constexpr double kHintSeconds = 2;
// The message of every failure alert: the tools' name for a failed fetch or save.
constexpr const char* kErrorMessage = "网络错误";
// Replies of the makers' server that mean "done": 0, and the cycle statuses from 21000 on.
constexpr int64_t kLastRefusedStatus = 20999;
// The code of a refusal whose reply carries no status at all.
constexpr int64_t kNoStatusCode = -1;
// The sheets sit this much higher than the usable height's bottom: the screen's view begins
// under the status bar and the navigation bar.
constexpr double kStatusBarHeight = 20;
constexpr double kNavigationBarHeight = 44;

} // namespace

// Until a date sheet is confirmed, a save sends the day this screen was created, not the day the
// save happens.
OvulationSuperClassViewController::OvulationSuperClassViewController()
    : m_recordDate(ns::Date::now())
{}

OvulationSuperClassViewController::~OvulationSuperClassViewController() = default;

// Every shared pointer to the screen handed out as target, data source, delegate or observer comes
// from here. It is the framework's own shared pointer, cast to this class.
std::shared_ptr<OvulationSuperClassViewController> OvulationSuperClassViewController::self() const
{
    return std::static_pointer_cast<OvulationSuperClassViewController>(sharedController());
}

void OvulationSuperClassViewController::viewDidLoad()
{
    // The white background is set before the base set-up, so a subclass can recolour the view
    // after calling this, as the strip screen does.
    view()->setBackgroundColor(ui::Color::whiteColor());
    ZolViewController::viewDidLoad();
    setOvulationViewTitle("");
    buildRecordSucceedView();
}

void OvulationSuperClassViewController::buildRecordSucceedView()
{
    // The panel's two buttons are wired once, here. The panel only reaches the view through a
    // successful save.
    m_recordSucceedView = std::make_shared<UpdateSucceedView>("记录成功", "继续记录", "查看图表");
    const std::shared_ptr<OvulationSuperClassViewController> screen = self();
    zol::addTarget(*m_recordSucceedView->recordOther(), screen,
                   &OvulationSuperClassViewController::onRecordOtherClicked);
    zol::addTarget(*m_recordSucceedView->viewCharButton(), screen,
                   &OvulationSuperClassViewController::onViewChartClicked);
}

void OvulationSuperClassViewController::setOvulationViewTitle(std::string_view title)
{
    navigationItem()->setTitleView(ovulation::titleLabel(title, ovulation::naviTextColor()));
}

void OvulationSuperClassViewController::buildRecordNavBar(int cancelTag, int saveTag)
{
    auto cancel = ovulation::skinBarButton("edit_cancel", cancelTag);
    auto save = ovulation::skinBarButton("edit_save", saveTag);
    const std::shared_ptr<OvulationSuperClassViewController> screen = self();
    // Both buttons send returnBack, and the subclass tells them apart only by the tags passed in.
    zol::addTarget(*cancel, screen, &OvulationSuperClassViewController::returnBack);
    zol::addTarget(*save, screen, &OvulationSuperClassViewController::returnBack);
    ovulation::setBarButtons(*navigationItem(), cancel, save);
}

void OvulationSuperClassViewController::leaveScreen()
{
    // The panel may still be on the view after a save, so it is taken off before the pop.
    if (m_recordSucceedView)
        m_recordSucceedView->removeFromSuperview();
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void OvulationSuperClassViewController::onRecordOtherClicked()
{
    leaveScreen();
}

void OvulationSuperClassViewController::onViewChartClicked()
{
    if (m_recordSucceedView)
        m_recordSucceedView->removeFromSuperview();
    // The chart is created by class name through the registry. If nothing is registered under that
    // name, or there is no navigation controller, nothing is pushed, but the panel is still gone.
    auto chart = ui::ClassRegistry::make<ui::ViewController>(kChartClassName);
    if (auto navigation = navigationController(); navigation && chart)
        navigation->pushViewController(chart, true);
}

std::shared_ptr<ui::TableViewCell>
OvulationSuperClassViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&)
{
    // Every row is the date row: label 14 points down, button 4 points down. Each call builds a
    // new cell and points m_dateLb at that cell's label.
    return dateRowCell(14, 4);
}

std::shared_ptr<ui::TableView> OvulationSuperClassViewController::buildDateTable(double height)
{
    auto table =
        std::make_shared<ui::TableView>(ui::Rect(3, 0, 314, height), ui::TableViewStyle::Grouped);
    table->setScrollEnabled(false);
    table->setBackgroundView(nullptr);
    table->setSeparatorColor(MoreFunctionsTool::getColorFromRed(205, 205, 205, 1));
    // The skin's table colour is applied only when the skin has one; otherwise the table keeps its
    // default background.
    if (auto background = UITableViewEx::skinBackgroundColor())
        table->setBackgroundColor(*background);
    const std::shared_ptr<OvulationSuperClassViewController> screen = self();
    // The screen, not the table, answers for the rows, so a subclass changes the rows by
    // overriding the data-source methods.
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    view()->addSubview(table);
    return table;
}

void OvulationSuperClassViewController::observePickerSheets()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    const std::shared_ptr<OvulationSuperClassViewController> screen = self();
    // Both observers take notifications from any sender. sheetClosed then filters to the current
    // sheet, but confirmPicker receives every sheet's OK.
    center.addObserver(screen, &OvulationSuperClassViewController::confirmPicker,
                       std::string(ZolToolbarPickerController::kFormNotification), nullptr);
    center.addObserver(screen, &OvulationSuperClassViewController::sheetClosed,
                       std::string(ZolToolbarPickerController::kCancelledNotification), nullptr);
}

void OvulationSuperClassViewController::sheetClosed(const ns::Notification& notification)
{
    // A sheet closes after its OK too; by then the OK has made the picked day the one shown,
    // so putting the picker back changes nothing. After a cancel it undoes the turned wheels.
    if (!m_currentPickerController || notification.object() != m_currentPickerController)
        return;
    if (m_datePicker)
        m_datePicker->setDate(m_recordDate);
    // The hook runs after the picker has been put back, so an override already sees the shown day
    // in the picker.
    sheetCancelled();
}

void OvulationSuperClassViewController::buildDatePicker(bool pickerBackground)
{
    // The maximum is fixed when the picker is built, so the latest day offered is the day of
    // building.
    const ns::Date now = ns::Date::now();
    m_datePicker = std::make_shared<ui::DatePicker>(ui::Rect(0, 176, 320, 280));
    m_datePicker->setDatePickerMode(ui::DatePickerMode::Date);
    m_datePicker->setMaximumDate(now);
    m_datePicker->setMinimumDate(MoreFunctionsTool::getDateFromThisDateString(kEarliestDate));
    m_datePicker->setDate(m_recordDate, true);
    if (pickerBackground)
        m_datePicker->setBackgroundColor(Utility::pickerBackgroundColor());
}

std::shared_ptr<ui::TableViewCell> OvulationSuperClassViewController::dateRowCell(double labelTop,
                                                                                  double buttonTop)
{
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The label is kept in m_dateLb so that takePickedDate can rewrite it after a date sheet's OK.
    m_dateLb = MoreFunctionsTool::buildLabelWithFrame(ui::Rect(13, labelTop, 140, 18), 18,
                                                      ui::Color::blackColor());
    m_dateLb->setText(dateText(m_recordDate));
    cell->contentView()->addSubview(m_dateLb);
    auto change = MoreFunctionsTool::buildButtonWithFrame(ui::Rect(180, buttonTop, 110, 35),
                                                          "more_button_off", "more_button_on",
                                                          zol::localize("更改日期"), 18);
    // The button calls changeDate, which each subclass implements to open its own date sheet.
    zol::addTarget(*change, self(), &OvulationSuperClassViewController::changeDate);
    cell->contentView()->addSubview(change);
    return cell;
}

void OvulationSuperClassViewController::takePickedDate()
{
    if (!m_datePicker)
        return;
    // The record date changes only here. The label and the next save both follow it.
    m_recordDate = m_datePicker->date();
    const std::string text = dateText(m_recordDate);
    if (m_dateLb)
        m_dateLb->setText(text);
    ns::log("你选择的日期为 : %@", text);
}

std::string OvulationSuperClassViewController::dateText(ns::Date date)
{
    const std::vector<std::string> parts = MoreFunctionsTool::getDateArrayFromThisDate(date);
    // Any split other than exactly three parts gives an empty label text.
    if (parts.size() != 3)
        return {};
    return ns::format(zol::localize("%@年%@月%@日"), parts[0], parts[1], parts[2]);
}

void OvulationSuperClassViewController::openPickerSheet(const ui::ViewRef& content,
                                                        std::string_view title, int32_t tag)
{
    // Only one sheet exists at a time. An open sheet's view is pulled off the screen, without
    // animation, and released before the new one is made.
    if (m_currentPickerController) {
        if (m_currentPickerController->isViewLoaded())
            m_currentPickerController->view()->removeFromSuperview();
        m_currentPickerController.reset();
    }
    m_currentPickerController = ZolToolbarPickerController::initIconToolBarWithContentView(content);
    m_currentPickerController->setTag(tag);
    const ui::ViewRef sheet = m_currentPickerController->view();
    // The sheet is as tall as its content plus its toolbar, and sits 24 points above the usable
    // height's bottom (44 − 20). For example, a 280-high picker with a 44-high toolbar in a
    // 460-high usable area gets height 324 and top 460 − 324 − 24 = 112.
    const double height = rz::height(*content) + rz::height(*m_currentPickerController->toolbar());
    rz::setHeight(*sheet, height);
    rz::setTop(*sheet, Utility::viewHeight() - height + kStatusBarHeight - kNavigationBarHeight);
    m_currentPickerController->relayout();
    m_currentPickerController->setToolbarTitle(zol::localize(title));
    view()->addSubview(sheet);
}

bool OvulationSuperClassViewController::isPickerSheetShown() const
{
    // The sheet counts as shown only while its loaded view has a superview.
    return m_currentPickerController && m_currentPickerController->isViewLoaded() &&
           m_currentPickerController->view()->superview() != nullptr;
}

void OvulationSuperClassViewController::showHUD(std::string_view text)
{
    // One HUD per screen, created on first use at a fixed 60 × 60 frame and reused after that.
    if (!m_hud) {
        m_hud = std::make_shared<ProgressHUD>(ui::Rect(130, 254, 60, 60));
        view()->addSubview(m_hud);
    }
    m_hud->setMode(ProgressHUDMode::Indeterminate);
    m_hud->setLabelText(zol::localize(text));
    m_hud->setHidden(false);
    // The HUD is brought to the front on every call, so views added since, such as a sheet, do not
    // cover it.
    view()->bringSubviewToFront(m_hud.get());
    m_hud->show(true);
}

void OvulationSuperClassViewController::showHint(std::string_view text)
{
    showHUD(text);
    // The hint goes through showHUD and then switches to text mode. It replaces any spinner
    // showing and hides itself after kHintSeconds.
    m_hud->setMode(ProgressHUDMode::Text);
    m_hud->hide(true, kHintSeconds);
}

void OvulationSuperClassViewController::hideHUD()
{
    if (m_hud)
        m_hud->hide(true);
}

void OvulationSuperClassViewController::alertError(const ns::Error& error)
{
    // The platform's description of an error is English and technical; the user reads the
    // tools' own words, and the log keeps what went wrong.
    ns::log("ovulation request failed: %@ (%@ %lld)", error.localizedDescription(), error.domain(),
            static_cast<long long>(error.code()));
    // No delegate: closing the alert leaves the user where she is, with her entries.
    Utility::MessageBox(zol::localize(kErrorMessage), {});
}

void OvulationSuperClassViewController::fetchToday(
    std::string_view type, std::function<void(const ns::Value& reply)> handler)
{
    // The HUD goes up before the request. The callback hides it whether the fetch failed or not.
    showHUD("数据加载中...");
    // The request keeps the screen until its answer is handled, even after the user left it.
    auto screen = self();
    OvulationRecordRequest::fetch(
        type, ns::Date::now(),
        [screen, handler = std::move(handler)](const ns::Dictionary& result) {
            const ns::Value reply = OvulationRecordRequest::replyOf(result);
            const std::optional<ns::Error> error = OvulationRecordRequest::errorOf(result);
            ns::log("%@  %@", reply, error ? error->description() : std::string("(null)"));
            // On an error the alert is raised before the HUD hides, and the handler is still
            // called afterwards, with the absent reply.
            if (error)
                screen->alertError(*error);
            screen->hideHUD();
            if (handler)
                handler(reply);
        });
}

std::optional<ns::Error> OvulationSuperClassViewController::refusalOf(const ns::Value& reply)
{
    // A reply that is not a dictionary, or whose status is not a number, is refused with code −1.
    const ns::Value status =
        reply.isDictionary() ? reply.asDictionary().get("status") : ns::Value();
    if (!status.isNumber())
        return ns::Error(MoreFunctionsTool::kEmptyReplyDomain, kNoStatusCode);
    const int64_t code = status.integerValue();
    // For example, status 0 and status 21000 pass, while status 1 and status 20999 are refused,
    // each with its status as the error code.
    if (code == 0 || code > kLastRefusedStatus)
        return std::nullopt;
    return ns::Error(MoreFunctionsTool::kEmptyReplyDomain, code);
}

void OvulationSuperClassViewController::saveRecord(std::string_view type, std::string_view brands,
                                                   const std::string& value)
{
    showHUD("数据上传中...");
    auto screen = self();
    OvulationRecordRequest::save(
        type, brands, m_recordDate, value, [screen](const ns::Dictionary& result) {
            const ns::Value reply = OvulationRecordRequest::replyOf(result);
            std::optional<ns::Error> error = OvulationRecordRequest::errorOf(result);
            // An error from errorOf (a failed request or an empty reply) takes precedence. Only a
            // result without one has its server status checked.
            if (!error)
                error = refusalOf(reply);
            ns::log("%@  %@", reply, error ? error->description() : std::string("(null)"));
            // Unlike the fetch, the save hides the HUD before showing the alert or the panel.
            screen->hideHUD();
            if (error)
                screen->alertError(*error);
            else
                screen->showRecordSucceedView();
        });
}

void OvulationSuperClassViewController::showRecordSucceedView()
{
    // The superview check keeps the panel from being added twice when two saves succeed.
    if (m_recordSucceedView && !m_recordSucceedView->superview())
        view()->addSubview(m_recordSucceedView);
}
