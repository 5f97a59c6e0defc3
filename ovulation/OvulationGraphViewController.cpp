/*
 * Screen controller for the ovulation chart. viewDidLoad fetches the current record and requests
 * its cycle, then builds the title box and the chart view. The arrow buttons repeat the request
 * with "pre" or "post" relative to the record's start date. A reply passes through the callback
 * into parseGraphData. That method first applies any returned cycle (clearing markers, laying out
 * and retitling), then splits the symptom rows into per-kind columns for the chart. m_curMens is
 * the shared state: requests read its start date and successful replies overwrite it.
 */
#include "ovulation/OvulationGraphViewController.h"

#include <algorithm>
#include <vector>

#include "core/BrimolaToken.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIImage+MCCategory.h"
#include "framework/UIImage+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationGraphView.h"
#include "ovulation/OvulationLook.h"
#include "ovulation/OvulationRecordRequest.h"
#include "ovulation/customCycleView.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"

namespace {

using Band = OvulationGraphView::Band;

// Replies of the makers' server that mean "done": 0, and the cycle statuses from 21000 on.
constexpr int64_t kLastRefusedStatus = 20999;
// Duration in seconds for every message this screen shows.
constexpr double kMessageSeconds = 2;
// A row holds the day and four values up to position 5; longer rows carry more than the chart
// reads.
constexpr size_t kShortestRow = 6;
// The positions of a reply row: the day, then temperature, mucus, LH and (after one the chart
// does not read) saliva.
constexpr size_t kDayPosition = 0;
constexpr size_t kTemperaturePosition = 1;
constexpr size_t kMucusPosition = 2;
constexpr size_t kStripPosition = 3;
constexpr size_t kSalivaPosition = 5;

} // namespace

OvulationGraphViewController::OvulationGraphViewController() = default;

OvulationGraphViewController::~OvulationGraphViewController() = default;

std::shared_ptr<OvulationGraphViewController> OvulationGraphViewController::self() const
{
    return std::static_pointer_cast<OvulationGraphViewController>(sharedController());
}

void OvulationGraphViewController::viewDidLoad()
{
    // The bar is styled only when the screen sits in a navigation controller.
    if (navigationController())
        buildNavBar();
    view()->setBackgroundColor(ui::Color::whiteColor());
    ZolViewController::viewDidLoad();
    m_recordOvulationArr = ns::Array();
    // This record's start date anchors every request, so the first request must follow it.
    m_curMens = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    // The request goes out before the title box and chart exist. refreshTitle and parseGraphData
    // both check for those, so handling a reply early skips them instead of failing.
    getOvulationGraphDataWithType(kCurrent);
    buildTitleBox();

    auto separator = std::make_shared<ui::Label>(ui::Rect(10, 44, 300, 1));
    separator->setBackgroundColor(ui::Color::grayColor());
    view()->addSubview(separator);

    // The chart fills the screen below the title area minus 108 points; on a 568-point screen that
    // gives 460.
    const double height = ui::Screen::mainScreen()->bounds().size.height;
    m_ovuGraphView =
        std::make_shared<OvulationGraphView>(ui::Rect(0, 44, 320, height - 20 - 44 - 44));
    view()->addSubview(m_ovuGraphView);
}

void OvulationGraphViewController::buildNavBar()
{
    auto navigation = navigationController();
    ui::ImageRef bar = zol::tImageNamed("tool_bar");
    // The bar background is the tiled tool_bar image, or clear if that image is missing, at
    // 320×44.
    navigation->navigationBar()->setBackgroundImage(
        zol::imageWithColor(bar ? ui::Color::pattern(bar) : ui::Color::clearColor(),
                            ui::Size{320, 44}),
        ui::BarMetrics::Default);

    auto title = std::make_shared<ui::Label>(ui::Rect(60, 0, 200, 22));
    title->setText(zol::localize("图表"));
    title->setFont(ui::Font::boldSystemFont(20));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setTextColor(ovulation::naviTextColor());
    title->setBackgroundColor(ui::Color::clearColor());
    title->setShadowColor(MoreFunctionsTool::getColorFromRed(63, 13, 16, 1));
    title->setShadowOffset(ui::Size{0, 0});
    navigationItem()->setTitleView(title);

    auto back = ovulation::backBarButton();
    // self() returns the shared owner, so the target can reach this controller.
    zol::addTarget(*back, self(), &OvulationGraphViewController::returnBack);
    additions::addLeftBarButtonItem(*navigationItem(), ui::BarButtonItem::withCustomView(back));
}

void OvulationGraphViewController::buildTitleBox()
{
    m_titleBox = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 37));
    view()->addSubview(m_titleBox);
    // Both arrows target the shared controller, one per direction.
    const std::shared_ptr<OvulationGraphViewController> chart = self();

    m_titleLeft = std::make_shared<ui::Button>(ui::Rect(0, 0, 48, 38), ui::ButtonType::Custom);
    m_titleLeft->setImage(mccategory::imageNamedMC(zol::localize(
                              "MonthKit.bundle/Images/calendar/Month Calendar Left Arrow")),
                          ui::kControlStateNormal);
    zol::addTarget(*m_titleLeft, chart, &OvulationGraphViewController::onPreMensClicked);

    m_titleRight = std::make_shared<ui::Button>(ui::Rect(276, 0, 48, 38), ui::ButtonType::Custom);
    m_titleRight->setImage(mccategory::imageNamedMC(zol::localize(
                               "MonthKit.bundle/Images/calendar/Month Calendar Right Arrow")),
                           ui::kControlStateNormal);
    zol::addTarget(*m_titleRight, chart, &OvulationGraphViewController::onNextMensClicked);

    m_titleDate = std::make_shared<ui::Label>(ui::Rect(95, 0, 200, 44));
    m_titleDate->setBackgroundColor(ui::Color::clearColor());
    m_titleDate->setFont(ui::Font::systemFont(14));
    m_titleDate->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_titleDate->setNumberOfLines(0);
    // Called before the label is added, which is fine because refreshTitle needs only m_titleDate
    // to exist.
    refreshTitle();

    m_titleBox->addSubview(m_titleLeft);
    m_titleBox->addSubview(m_titleRight);
    m_titleBox->addSubview(m_titleDate);
}

void OvulationGraphViewController::refreshTitle()
{
    if (!m_titleDate)
        return;
    if (!m_curMens || !m_curMens->startDate()) {
        m_titleDate->setText("");
        return;
    }
    const std::string format = zol::localize("yyyy年MM月dd日");
    // With a nonzero cycle the end is calculated from it; with cycle 0 the period's end is used. A
    // missing end leaves the second line empty.
    const std::optional<ns::Date> end = m_curMens->cycle().value_or(0) != 0
                                            ? m_curMens->calculatedEndDate()
                                            : m_curMens->bloodEndDate();
    m_titleDate->setText(ns::format(zol::localize("周期：%@~\r\n%@"),
                                    zol::formatTo(*m_curMens->startDate(), format),
                                    end ? zol::formatTo(*end, format) : std::string()));
}

void OvulationGraphViewController::onPreMensClicked()
{
    getOvulationGraphDataWithType(kPrevious);
}

void OvulationGraphViewController::onNextMensClicked()
{
    getOvulationGraphDataWithType(kNext);
}

void OvulationGraphViewController::getOvulationGraphDataWithType(std::string_view type)
{
    // Without a cycle on screen there is no day to ask about.
    if (!m_curMens || !m_curMens->startDate())
        return;
    // The start date is split into year, month and day strings. Anything other than three parts
    // sends nothing and shows no spinner.
    const std::vector<std::string> date =
        MoreFunctionsTool::getDateArrayFromThisDate(*m_curMens->startDate());
    if (date.size() != 3)
        return;
    showMessageWithSpinner("");
    ns::Dictionary fields;
    // The token field is sent only if a token is stored.
    if (auto token = BrimolaToken::getFromSystem().value())
        fields.set(OvulationRecordRequest::kTokenField, *token);
    fields.set("year", date[0]);
    fields.set("month", date[1]);
    fields.set("date", date[2]);
    fields.set(OvulationRecordRequest::kTypeField, std::string(type));
    // The request keeps the screen until its answer is handled: the spinner it shows sits on
    // the navigation controller's view and only the answer takes it away.
    auto chart = self();
    // The callback holds a shared pointer to the controller and a copy of the type, so both
    // outlive this call.
    MoreFunctionsTool::postMessageDic(
        fields, MoreFunctionsTool::getGraphViewUrl(),
        [chart, type = std::string(type)](const ns::Dictionary& result) {
            // The spinner goes away on every reply, error or not.
            chart->dismissHud();
            const ns::Value reply = OvulationRecordRequest::replyOf(result);
            const std::optional<ns::Error> error = OvulationRecordRequest::errorOf(result);
            ns::log("%@  %@", reply, error ? error->description() : std::string("(null)"));
            // On a network error the chart keeps showing the previous cycle.
            if (error) {
                chart->showLongMessage(zol::localize("网络出错、联网失败，无法下载最新月经数据"),
                                       kMessageSeconds);
                return;
            }
            chart->parseGraphData(reply, type);
        });
}

bool OvulationGraphViewController::checkIsRequestSuccess(const ns::Value& reply)
{
    // A reply that is not a dictionary, or has no status, counts as refused. For example, status
    // 21003 passes and 20000 fails.
    if (!reply.isDictionary())
        return false;
    const ns::Value status = reply.asDictionary().get("status");
    if (status.isAbsent())
        return false;
    const int64_t code = status.integerValue();
    return code == 0 || code > kLastRefusedStatus;
}

bool OvulationGraphViewController::takeCycle(const ns::Dictionary& menstruation)
{
    const ns::Value start = menstruation.get("start_date");
    const ns::Value cycle = menstruation.get("cycle_length");
    const ns::Value period = menstruation.get("period_length");
    // All three keys must be present, and the start must be a string that parses to a date.
    // Otherwise the record is left untouched.
    if (!start.isString() || cycle.isAbsent() || period.isAbsent())
        return false;
    auto startDate = MoreFunctionsTool::getDateFromThisDateString(start.asString());
    if (!startDate)
        return false;
    // If no stored record existed, one is made here, so a later request has a start date.
    if (!m_curMens)
        m_curMens = std::make_shared<MenstruationObject>();
    // Fields are overwritten in place on the existing object, which the chart view also holds.
    m_curMens->setStartDate(*startDate);
    m_curMens->setCycle(cycle.integerValue());
    m_curMens->setBloodDuration(period.integerValue());
    return true;
}

void OvulationGraphViewController::removeMarkers()
{
    for (Band band : {Band::Temperature, Band::Mucus, Band::Strip, Band::Saliva}) {
        // markers returns a reference, so clearing it here empties the view's own list.
        // refreshDateByData then starts from day 0.
        auto& markers = m_ovuGraphView->markers(band);
        for (const auto& marker : markers)
            marker->removeFromSuperview();
        markers.clear();
    }
}

void OvulationGraphViewController::plotRows(const ns::Array& rows)
{
    // All rows are kept, including ones skipped below.
    m_recordOvulationArr = rows;
    std::vector<ns::Value> days, temperatures, mucus, strips, saliva;
    for (auto* column : {&days, &temperatures, &mucus, &strips, &saliva})
        column->reserve(100);
    for (const ns::Value& row : rows) {
        const ns::Array* values = row.ifArray();
        // A row that is not an array or has fewer than 6 entries is skipped entirely. This keeps
        // the five columns the same length and index-aligned with days.
        if (!values || values->size() < kShortestRow)
            continue;
        days.push_back((*values)[kDayPosition]);
        temperatures.push_back((*values)[kTemperaturePosition]);
        mucus.push_back((*values)[kMucusPosition]);
        strips.push_back((*values)[kStripPosition]);
        saliva.push_back((*values)[kSalivaPosition]);
    }
    // The temperature call must come first among these, because it redraws the line from scratch.
    m_ovuGraphView->refreshTemperatureGraphByData(temperatures, days);
    m_ovuGraphView->refreshCervixGraphByData(mucus, days);
    m_ovuGraphView->refreshProgesteroneByData(strips, days);
    m_ovuGraphView->refreshSpitByData(saliva, days);
}

void OvulationGraphViewController::parseGraphData(const ns::Value& reply, std::string_view andType)
{
    if (!checkIsRequestSuccess(reply)) {
        // Only the arrow requests explain a refusal; a refused "cur" request is silent.
        const char* refusal = andType == kPrevious ? "过往月经周期，无记录数据"
                              : andType == kNext   ? "不能查看未来周期"
                                                   : nullptr;
        if (refusal)
            showMessage(zol::localize(refusal), kMessageSeconds, view().get());
        return;
    }
    const ns::Dictionary& answer = reply.asDictionary();
    const ns::Value cycle = answer.get("menstruation");
    const ns::Value symptoms = answer.get("symptoms");
    // The cycle is applied before the rows, so symptoms are plotted against the new layout. If no
    // valid cycle arrives, the rows plot on the previous layout.
    if (const ns::Dictionary* menstruation = cycle.ifDictionary()) {
        if (m_ovuGraphView && takeCycle(*menstruation)) {
            // Old markers must be removed before the new layout, because refreshDateByData only
            // appends.
            removeMarkers();
            m_ovuGraphView->refreshDateByData(m_curMens);
            refreshTitle();
        }
    }
    if (const ns::Array* rows = symptoms.ifArray(); rows && m_ovuGraphView)
        plotRows(*rows);
}

void OvulationGraphViewController::returnBack()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // If the hub is anywhere in the stack, the pop goes straight to it. Otherwise only one screen
    // is popped.
    auto hub = OvulateGuessViewController::shared();
    const auto& stack = navigation->viewControllers();
    if (hub && std::find(stack.begin(), stack.end(), hub) != stack.end())
        navigation->popToViewController(hub, true);
    else
        navigation->popViewControllerAnimated(true);
}
