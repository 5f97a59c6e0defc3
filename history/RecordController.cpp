/*
 * Drives the record tab's two pages, body features and intimacy, switched by the segmented
 * control. Each page keeps its own month date, which the arrows step, and refresh shows the
 * current page's container and fetches its month. Replies pass through requestMonth into
 * handleHasSex, handleTemperature or handleCervicalMucus. These fill the date and value arrays
 * from which the refresh*Chart methods draw, using cycle phases from
 * menstruationDetailsRangeByDate. A help cover sits over a page until its saved flag is set by the
 * first reply for that page that holds records. The edit item opens a day picker sheet, and its OK
 * notification pushes the day entry with this screen as its delegate.
 */
#include "history/RecordController.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/CalendarPickerView.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIButton+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "history/HistoryRequest.h"
#include "history/NewRecordController.h"
#include "history/RecordHelpCover.h"
#include "history/charts/HasSexChartView.h"
#include "history/charts/NianYeChartView.h"
#include "history/charts/TemperatureChartView.h"
#include "settings/HelpController.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"

namespace {

// The temperature and intimacy charts share the top 150 points of their page; the mucus chart
// takes the 150 below it.
const ui::Rect kChartFrame(0, 0, 320, 150);
const ui::Rect kNianYeFrame(0, 150, 320, 150);
const ui::Point kHelpCoverOrigin{0, 39};
constexpr double kCurlSeconds = 0.5;
// Day lengths are added as fixed seconds.
constexpr double kDaySeconds = 86400;
// The ovulation window: from 19 days before the cycle's end, 9 days and 1 second long.
constexpr int64_t kOvulationBeforeEnd = 19;
constexpr double kOvulationSeconds = 777601;

constexpr const char* kSexCoverText = "这里将显示过往亲密时刻的日期，及其所处的阶段（经期、排卵期、"
                                      "普通期）。想怀孕的朋友，应该尽量选择"
                                      "在排卵期；想避孕的朋友，应该尽量选择在普通期。但普通期只是不"
                                      "易怀孕，绝不等同于避孕套，尤其是在临"
                                      "近排卵期的普通期边缘，需要特别慎重。";
constexpr const char* kBodyCoverText =
    "与避孕、怀孕相关的体征，包括“基础体温”和“宫颈粘液”。在一次月经结束至下一次月经到来的每一天测量"
    "并记录这些体征，可以准确知道你的排卵日，进而推算出易孕期和不易孕期（普通期）。";
constexpr const char* kTemperatureLine = "“基础体温”需要早上刚醒来时记录，点击左上角设置提醒";
constexpr const char* kNianYeLine = "“宫颈粘液”需要晚上记录，点击左上角设置提醒";

// The interface file: the month under the page switch between its two arrows, and the two page
// containers (placed by the screen).
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    // The root view spans the screen's height. The page containers are built here but not added:
    // refresh adds whichever page is shown.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    auto dateLabel = std::make_shared<ui::Label>(ui::Rect(80, 38, 160, 30));
    dateLabel->setTextAlignment(ui::TextAlignment::Center);
    dateLabel->setBackgroundColor(ui::Color::clearColor());
    dateLabel->setFont(ui::Font::boldSystemFont(17));
    auto previous = std::make_shared<ui::Button>(ui::Rect(20, 36, 48, 34), ui::ButtonType::Custom);
    previous->setTitle("◀", ui::kControlStateNormal);
    auto next = std::make_shared<ui::Button>(ui::Rect(252, 36, 48, 34), ui::ButtonType::Custom);
    next->setTitle("▶", ui::kControlStateNormal);
    for (const auto& arrow : {previous, next})
        arrow->setTitleColor(ui::Color::white(0.3), ui::kControlStateNormal);
    auto sexMoment = std::make_shared<ui::View>(ui::Rect(0, 70, 320, 300));
    auto bodyFeature = std::make_shared<ui::View>(ui::Rect(0, 70, 320, 300));
    for (const auto& container : {sexMoment, bodyFeature})
        container->setBackgroundColor(ui::Color::clearColor());
    view->addSubview(dateLabel);
    view->addSubview(previous);
    view->addSubview(next);
    // Only a RecordController owner gets wired up. It receives the root view, the label and both
    // containers, and the arrows target its month methods. For any other owner, the views are only
    // returned.
    if (auto screen = std::dynamic_pointer_cast<RecordController>(owner)) {
        screen->setView(view);
        screen->setDateLabel(dateLabel);
        screen->setSexMomentView(sexMoment);
        screen->setBodyFeatureView(bodyFeature);
        previous->addTarget(screen, &RecordController::previousMonth,
                            ui::kControlEventTouchUpInside);
        next->addTarget(screen, &RecordController::nextMonth, ui::kControlEventTouchUpInside);
    }
    return ui::Nib::Objects{view};
}

// The comma expression runs the registration while this file's globals are initialized and yields
// true to fill the variable.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder("RecordController", buildInterface), true);

// The pairs of "symptom_date": a date, then its value, and so on; pairs that do not read are
// skipped.
std::vector<std::pair<ns::Date, ns::Value>> datedValues(const ns::Dictionary& reply)
{
    // Walks the array two items at a time. A date that is not a string, or not in yyyy-MM-dd form,
    // drops its pair, and a trailing date with no value is ignored. For example, [d1, v1, 7, v2]
    // keeps only the first pair.
    std::vector<std::pair<ns::Date, ns::Value>> pairs;
    const ns::Value list = reply.get("symptom_date");
    const ns::Array* items = list.ifArray();
    if (!items)
        return pairs;
    for (size_t i = 0; i + 1 < items->size(); i += 2) {
        const ns::Value& text = (*items)[i];
        if (!text.isString())
            continue;
        if (auto date = zol::toDateWithFormat(text.stringValue(), "yyyy-MM-dd"))
            pairs.emplace_back(*date, (*items)[i + 1]);
    }
    return pairs;
}

// Any non-empty list counts, even if none of its pairs read.
bool hasRecords(const ns::Dictionary& reply)
{
    const ns::Value list = reply.get("symptom_date");
    const ns::Array* items = list.ifArray();
    return items && !items->empty();
}

// The key is only the day of the month as text, such as "7", so a dictionary keyed this way covers
// one month.
std::string dayKey(ns::Date date)
{
    return std::to_string(zol::dayValue(date));
}

} // namespace

RecordController::RecordController() : RecordController(std::string("RecordController")) {}

// Both pages start on the current month.
RecordController::RecordController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName)), m_sexMomentDate(ns::Date::now()),
      m_bodyFeatureDate(ns::Date::now())
{}

// Both observers are removed here. Their callbacks also hold the screen only weakly.
RecordController::~RecordController()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    center.removeObserver(m_pickerObserver);
    center.removeObserver(m_sheetClosedObserver);
}

std::shared_ptr<RecordController> RecordController::self() const
{
    return std::static_pointer_cast<RecordController>(sharedController());
}

// Until viewDidLoad builds the segmented control, the body page is assumed.
int64_t RecordController::page() const
{
    return m_subjectSegmentedControl ? m_subjectSegmentedControl->selectedSegmentIndex()
                                     : kBodyPage;
}

// Life cycle.

void RecordController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("记录"));
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());
    additions::addLeftBarButtonItem(
        *navigationItem(),
        barItemWithFrontImage("bar_button_notification",
                              action<RecordController>(&RecordController::goToNotification)));
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithFrontImage("bar_button_edit",
                              action<RecordController>(&RecordController::newRecord)));
    const auto screen = self();
    m_subjectSegmentedControl = std::make_shared<BrimolaSegmentedControl>(
        ui::Rect(0, 0, 320, 35),
        std::vector<std::string>{zol::localize("体征"), zol::localize("亲密时刻")});
    m_subjectSegmentedControl->addShadow();
    m_subjectSegmentedControl->setDelegate(
        std::static_pointer_cast<BrimolaSegmentedControlDelegate>(screen));
    view()->addSubview(m_subjectSegmentedControl);
    // Containers from the interface file are kept. Missing ones are made here at the origin, and
    // both are then moved to subViewOrigin.
    if (!m_bodyFeatureView)
        m_bodyFeatureView = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 300));
    if (!m_sexMomentView)
        m_sexMomentView = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 300));
    // The temperature chart is made once and redrawn in place. The other two charts are rebuilt on
    // each reply.
    m_temperatureChartView = std::make_shared<TemperatureChartView>(kChartFrame);
    m_bodyFeatureView->addSubview(m_temperatureChartView);
    rz::setOrigin(*m_bodyFeatureView, subViewOrigin());
    rz::setOrigin(*m_sexMomentView, subViewOrigin());
    ns::log("screenshot -once RecordController.png");
    refresh();
}

void RecordController::viewDidUnload()
{
    m_sexMomentView.reset();
    m_bodyFeatureView.reset();
    m_dateLabel.reset();
    ZolViewController::viewDidUnload();
}

// Months and pages.

void RecordController::previousMonth(ui::Control&)
{
    // Each arrow moves only the shown page's month, to the first day of the neighbouring month,
    // then fetches it again.
    ns::Date& date = page() == kSexPage ? m_sexMomentDate : m_bodyFeatureDate;
    date = zol::firstDayOfPreviousMonth(date);
    refresh();
}

void RecordController::nextMonth(ui::Control&)
{
    ns::Date& date = page() == kSexPage ? m_sexMomentDate : m_bodyFeatureDate;
    date = zol::firstDayOfNextMonth(date);
    refresh();
}

void RecordController::showMonthOf(ns::Date date)
{
    if (auto label = dateLabel())
        label->setText(zol::formatTo(date, zol::localize("yyyy/MM")));
}

void RecordController::refresh()
{
    // Before the view loads this does nothing, so a delegate refresh from the day entry has no
    // effect then.
    if (!isViewLoaded())
        return;
    if (page() == kSexPage) {
        // The other page's container is not removed here. Only refreshWithAnimaiton removes it.
        if (!m_sexMomentView->superview())
            view()->addSubview(m_sexMomentView);
        addOrRemoveSexHelpCover();
        requestForHasSex();
        showMonthOf(m_sexMomentDate);
    } else {
        if (!m_bodyFeatureView->superview())
            view()->addSubview(m_bodyFeatureView);
        addOrRemoveBodyFeaturehelpCover();
        requestForTemperature();
        requestForCervicalMucus();
        showMonthOf(m_bodyFeatureDate);
    }
}

void RecordController::refreshWithAnimaiton()
{
    // The curl transitions run only once both help flags are set. While either cover may still
    // show, the page switches plainly and refresh adds or removes the cover.
    if (!BodyFetureHelpIsShown::getFromSystem().boolValue() ||
        !SexHelpIsShown::getFromSystem().boolValue()) {
        // A help cover may still show: the plain page change puts it right.
        if (page() == kSexPage)
            m_bodyFeatureView->removeFromSuperview();
        else
            m_sexMomentView->removeFromSuperview();
        refresh();
        return;
    }
    // The sex-page curl leaves the body page at alpha 0, and the body branch fades it from 0, so
    // both start at 1 here.
    m_bodyFeatureView->setAlpha(1);
    m_sexMomentView->setAlpha(1);
    std::weak_ptr<RecordController> weak = self();
    if (page() == kSexPage) {
        requestForHasSex();
        // Both directions animate the sex container. Curling down brings it over the body page,
        // which leaves the hierarchy in the completion. Curling up uncovers the body page, and the
        // completion removes the sex container.
        ui::View::transitionWithView(
            m_sexMomentView, kCurlSeconds,
            ui::kViewAnimationOptionTransitionCurlDown | ui::kViewAnimationOptionLayoutSubviews,
            [weak] {
                auto screen = weak.lock();
                if (!screen)
                    return;
                screen->m_bodyFeatureView->setAlpha(0);
                // The sex page goes under the now-transparent body page, which the completion then
                // removes.
                screen->view()->insertSubviewBelow(screen->m_sexMomentView,
                                                   screen->m_bodyFeatureView.get());
                screen->showMonthOf(screen->m_sexMomentDate);
            },
            [weak](bool) {
                if (auto screen = weak.lock())
                    screen->m_bodyFeatureView->removeFromSuperview();
            });
    } else {
        // The body page's two fetches start before the curl, and the page is added transparent so
        // the animation can fade it in.
        requestForTemperature();
        requestForCervicalMucus();
        m_bodyFeatureView->setAlpha(0);
        view()->addSubview(m_bodyFeatureView);
        ui::View::transitionWithView(
            m_sexMomentView, kCurlSeconds,
            ui::kViewAnimationOptionTransitionCurlUp | ui::kViewAnimationOptionLayoutSubviews,
            [weak] {
                auto screen = weak.lock();
                if (!screen)
                    return;
                screen->m_bodyFeatureView->setAlpha(1);
                screen->showMonthOf(screen->m_bodyFeatureDate);
            },
            [weak](bool) {
                if (auto screen = weak.lock())
                    screen->m_sexMomentView->removeFromSuperview();
            });
    }
}

void RecordController::brimolaSegmentedControlValueChanged(BrimolaSegmentedControl&)
{
    refreshWithAnimaiton();
}

// Month requests.

void RecordController::requestMonth(const char* symptom, const std::string& cacheKey,
                                    ns::Date month,
                                    void (RecordController::*handle)(const ns::Dictionary& reply))
{
    // All three month fetches go through here. An accepted reply is handed to the given member
    // handler, a refused one does nothing, and a failure shows an alert. The mucus cache key uses
    // dashes and the others underscores; each key includes the symptom, year and month.
    const int year = zol::yearValue(month);
    const int monthNumber = zol::monthValue(month);
    std::weak_ptr<RecordController> weak = self();
    history::postCached(
        weak, kMonthPath, cacheKey,
        [year, monthNumber, symptom](ns::Dictionary& parameters) {
            history::addMonth(parameters, year, monthNumber);
            parameters.set("symptom", std::string(symptom));
        },
        symptom,
        [weak, handle](const ns::Value& reply) {
            auto screen = weak.lock();
            const ns::Dictionary* accepted = history::accepted(reply);
            // Nothing happens if the screen is gone or the reply is refused.
            if (screen && accepted)
                ((*screen).*handle)(*accepted);
        },
        [weak](const ns::Error&) {
            if (auto screen = weak.lock())
                screen->alertWithMsg(zol::localize(kFailedText));
        });
}

void RecordController::requestForHasSex()
{
    requestMonth("has_sex",
                 ns::format("has_sex_%d_%d", zol::yearValue(m_sexMomentDate),
                            zol::monthValue(m_sexMomentDate)),
                 m_sexMomentDate, &RecordController::handleHasSex);
}

void RecordController::requestForTemperature()
{
    requestMonth("temperature",
                 ns::format("temperature_%d_%d", zol::yearValue(m_bodyFeatureDate),
                            zol::monthValue(m_bodyFeatureDate)),
                 m_bodyFeatureDate, &RecordController::handleTemperature);
}

void RecordController::requestForCervicalMucus()
{
    requestMonth("cervical_mucus",
                 ns::format("cervical_mucus-%d-%d", zol::yearValue(m_bodyFeatureDate),
                            zol::monthValue(m_bodyFeatureDate)),
                 m_bodyFeatureDate, &RecordController::handleCervicalMucus);
}

// Sorts a stored intimacy value into a chart list. 4 or more goes to the medicine list (3) and
// exactly 3 to the condom list (2). Other odd values, negative ones too, go to the plain list (1),
// and even values below 3 go nowhere. For example, 5 gives 3, 3 gives 2, 1 and -1 give 1, and 2
// gives 0.
int RecordController::intimacyListOf(int64_t value)
{
    if (value >= 4)
        return 3;
    if (value == 3)
        return 2;
    return value % 2 != 0 ? 1 : 0;
}

void RecordController::handleHasSex(const ns::Dictionary& reply)
{
    // Intimacy and temperature replies both write m_menstruationArray. The mucus reply keeps its
    // cycles apart in m_nianYeMenstruationArray.
    m_menstruationArray = request::parseMenstruation(reply);
    m_hasSexDateArray.clear();
    m_condomDateArray.clear();
    m_medicineDateArray.clear();
    for (const auto& [date, value] : datedValues(reply)) {
        switch (intimacyListOf(value.integerValue())) {
        case 1: m_hasSexDateArray.push_back(date); break;
        case 2: m_condomDateArray.push_back(date); break;
        case 3: m_medicineDateArray.push_back(date); break;
        default: break;
        }
    }
    refreshHasSexChart();
    markHelpShown(true, reply);
}

void RecordController::handleTemperature(const ns::Dictionary& reply)
{
    m_menstruationArray = request::parseMenstruation(reply);
    m_temperatureDateArray.clear();
    m_temperatureArray.clear();
    for (const auto& [date, value] : datedValues(reply)) {
        // Days with a nil value are left out of both arrays, so each date stays at the same index
        // as its value.
        if (value.isNil())
            continue;
        m_temperatureDateArray.push_back(date);
        m_temperatureArray.push_back(value.doubleValue());
    }
    refreshTemperatureChart();
    markHelpShown(false, reply);
}

void RecordController::handleCervicalMucus(const ns::Dictionary& reply)
{
    m_nianYeMenstruationArray = request::parseMenstruation(reply);
    m_nianYeDateArray.clear();
    m_nianYeArray.clear();
    for (const auto& [date, value] : datedValues(reply)) {
        if (value.isNil())
            continue;
        m_nianYeDateArray.push_back(date);
        m_nianYeArray.push_back(value.doubleValue());
    }
    refreshNianYeChart();
    markHelpShown(false, reply);
}

// Only a reply that holds records sets the page's flag, and only the first time; setting it
// removes the cover at once. Either body reply can set the body flag.
void RecordController::markHelpShown(bool sexPage, const ns::Dictionary& reply)
{
    if (!hasRecords(reply))
        return;
    if (sexPage) {
        auto flag = SexHelpIsShown::getFromSystem();
        if (flag.boolValue())
            return;
        flag.setYes();
    } else {
        auto flag = BodyFetureHelpIsShown::getFromSystem();
        if (flag.boolValue())
            return;
        flag.setYes();
    }
    removeHelpCover();
}

// Charts.

void RecordController::refreshHasSexChart()
{
    // The chart is rebuilt rather than updated. The old one comes off first, so one chart stays in
    // the container.
    if (m_hasSexChartView)
        m_hasSexChartView->removeFromSuperview();
    m_hasSexChartView = std::make_shared<HasSexChartView>(kChartFrame);
    m_hasSexChartView->setTitle(zol::localize("亲密时刻"));
    m_hasSexChartView->setMenstruationDict(
        menstruationDetailsRangeByDate(m_sexMomentDate, m_menstruationArray));
    m_hasSexChartView->setDayNum(
        zol::dayNumInYear(zol::yearValue(m_sexMomentDate), zol::monthValue(m_sexMomentDate)));
    m_hasSexChartView->setHasSexDateArray(m_hasSexDateArray);
    m_hasSexChartView->setCondomDateArray(m_condomDateArray);
    m_hasSexChartView->setMedicineDateArray(m_medicineDateArray);
    // With no container, as after viewDidUnload, the new chart is kept but not shown.
    if (m_sexMomentView)
        m_sexMomentView->addSubview(m_hasSexChartView);
}

void RecordController::refreshNianYeChart()
{
    if (m_nianYeChartView)
        m_nianYeChartView->removeFromSuperview();
    m_nianYeChartView = std::make_shared<NianYeChartView>(kNianYeFrame);
    m_nianYeChartView->setAutoresizingMask(ui::kAutoresizingNone);
    m_nianYeChartView->setTitle(zol::localize("宫颈粘液"));
    m_nianYeChartView->setMenstruationDict(
        menstruationDetailsRangeByDate(m_bodyFeatureDate, m_nianYeMenstruationArray));
    m_nianYeChartView->setDayNum(
        zol::dayNumInYear(zol::yearValue(m_bodyFeatureDate), zol::monthValue(m_bodyFeatureDate)));
    m_nianYeChartView->setNianYeArray(m_nianYeArray);
    m_nianYeChartView->setNianYeDateArray(m_nianYeDateArray);
    if (m_bodyFeatureView)
        m_bodyFeatureView->addSubview(m_nianYeChartView);
}

// Spreads the axis one degree beyond the rounded lowest and highest readings. An empty list, or an
// extreme below 1, falls back to 36 or 37. For example, 36.2 to 37.6 rounds to 36 and 38, giving
// 35 to 39; no readings give 35 to 38.
std::pair<int32_t, int32_t> RecordController::degreeRange(const std::vector<double>& temperatures)
{
    double lo = 0;
    double hi = 0;
    if (!temperatures.empty()) {
        lo = *std::min_element(temperatures.begin(), temperatures.end());
        hi = *std::max_element(temperatures.begin(), temperatures.end());
    }
    // std::round takes a value halfway to the whole number further from zero.
    const auto low = lo < 1 ? 36 : static_cast<int32_t>(std::round(lo));
    const auto high = hi < 1 ? 37 : static_cast<int32_t>(std::round(hi));
    return {low - 1, high + 1};
}

void RecordController::refreshTemperatureChart()
{
    if (!m_temperatureChartView)
        return;
    // The count from the shown year and month sets how many points the line gets.
    const int days =
        zol::dayNumInYear(zol::yearValue(m_bodyFeatureDate), zol::monthValue(m_bodyFeatureDate));
    // Each day looks its value up, so that pairs out of date order are drawn all the same; only
    // the pairs of the shown month count.
    std::map<int, double> byDay;
    // Pairs are read up to the shorter array's length. A second reading for the same day does not
    // replace the first, because emplace keeps an existing key.
    for (size_t i = 0; i < m_temperatureDateArray.size() && i < m_temperatureArray.size(); ++i) {
        const ns::Date date = m_temperatureDateArray[i];
        if (zol::yearValue(date) == zol::yearValue(m_bodyFeatureDate) &&
            zol::monthValue(date) == zol::monthValue(m_bodyFeatureDate))
            byDay.emplace(zol::dayValue(date), m_temperatureArray[i]);
    }
    std::vector<ZolChartView2::LineValue> points;
    for (int day = 1; day <= days; ++day) {
        const auto found = byDay.find(day);
        // Days with no reading get an empty LineValue, so every later day keeps its own position.
        points.push_back(found == byDay.end() ? ZolChartView2::LineValue()
                                              : ZolChartView2::LineValue(found->second));
    }
    // The axis range comes from every reading in the reply, including any outside the shown month.
    const auto [minValue, maxValue] = degreeRange(m_temperatureArray);
    m_temperatureChartView->setMinValue(minValue);
    m_temperatureChartView->setMaxValue(maxValue);
    m_temperatureChartView->setPoints(std::move(points));
    m_temperatureChartView->setDayNum(days);
    m_temperatureChartView->setMenstruationDict(
        menstruationDetailsRangeByDate(m_bodyFeatureDate, m_menstruationArray));
    m_temperatureChartView->setTitle(zol::localize("基础体温"));
    m_temperatureChartView->setNeedsDisplay();
}

ns::Dictionary RecordController::menstruationDetailsRangeByDate(ns::Date date,
                                                                const MenArray& cycles)
{
    // For each cycle with start s, bleeding length p and cycle length c, up to four points are
    // placed in the shown month: the period end at s+p days (code 1), the ovulation start at
    // s+c−19 days (code 3), its end 9 days and 1 second later (code 2), and the cycle end at s+c
    // days plus 1 second (code 3). Points strictly between the month's first and last moments go
    // in, keyed by their day. Points before the month are skipped.
    const ns::Date first = zol::firstDayOfCurrentMonth(date);
    const ns::Date last = zol::lastDayOfCurrentMonth(date);
    ns::Dictionary result;
    auto inside = [&](ns::Date x) {
        return zol::isLaterThan(x, first) && zol::isEarlierThan(x, last);
    };
    auto atOrAfterLast = [&](ns::Date x) { return zol::isLaterOrEqual(x, last); };
    for (const auto& cycle : cycles) {
        if (!cycle || !cycle->startDate())
            continue;
        // Worked example in a 30-day month: a cycle from day 3 with p 5 and c 25 gives {"3":0,
        // "8":1, "9":3, "18":2, "28":3}.
        const ns::Date s = *cycle->startDate();
        const auto p = static_cast<double>(cycle->bloodDuration().value_or(0));
        const auto c = static_cast<double>(cycle->cycle().value_or(0));
        const ns::Date pe = s.addingTimeInterval(p * kDaySeconds);
        const ns::Date os =
            s.addingTimeInterval((c - static_cast<double>(kOvulationBeforeEnd)) * kDaySeconds);
        const ns::Date oe = os.addingTimeInterval(kOvulationSeconds);
        const ns::Date ce = s.addingTimeInterval(c * kDaySeconds + 1);
        // Code 0 marks a cycle's start only while the dictionary is still empty and the start lies
        // after the month's first moment.
        if (zol::isLaterThan(s, first) && result.empty())
            result.set(dayKey(s), 0);
        // m holds the period end's day, so an ovulation start on or before that day does not
        // overwrite it.
        int m = 0;
        if (inside(pe)) {
            result.set(dayKey(pe), 1);
            m = zol::dayValue(pe);
        } else if (atOrAfterLast(pe)) {
            result.set(dayKey(last), 1);
            return result;
        }
        if (inside(os)) {
            if (zol::dayValue(os) > m)
                result.set(dayKey(os), 3);
        } else if (atOrAfterLast(os)) {
            result.set(dayKey(last), 3);
            return result;
        }
        if (inside(oe)) {
            result.set(dayKey(oe), 2);
        } else if (atOrAfterLast(oe)) {
            result.set(dayKey(last), 2);
            return result;
        }
        if (inside(ce)) {
            result.set(dayKey(ce), 3);
        } else if (atOrAfterLast(ce)) {
            result.set(dayKey(last), 3);
            return result;
        }
    }
    return result;
}

// Help covers.

void RecordController::removeHelpCover()
{
    // Drops the cover entirely, so the next add call loads a fresh one from its nib.
    if (m_helpCoverView && m_helpCoverView->superview())
        m_helpCoverView->removeFromSuperview();
    m_helpCoverView.reset();
}

void RecordController::addOrRemoveSexHelpCover()
{
    if (SexHelpIsShown::getFromSystem().boolValue())
        removeHelpCover();
    else
        addSexHelpCover();
}

void RecordController::addOrRemoveBodyFeaturehelpCover()
{
    if (BodyFetureHelpIsShown::getFromSystem().boolValue())
        removeHelpCover();
    else
        addBodyFeatureHelpCover();
}

namespace {

void placeCover(const std::shared_ptr<RecordHelpCover>& cover, ui::View& screenView)
{
    if (cover->superview())
        cover->removeFromSuperview();
    rz::setOrigin(*cover, kHelpCoverOrigin);
    // Down to the screen's bottom, also when the screen's view is sized later: the whole page is
    // under it, none of it blank below.
    rz::setHeight(*cover, rz::height(screenView) - kHelpCoverOrigin.y);
    cover->setAutoresizingMask(ui::kAutoresizingFlexibleHeight);
    screenView.addSubview(cover);
}

// Sets the localized text, then resizes the label's height to fit its current width. A missing
// label is left alone.
void fitText(const std::shared_ptr<ui::Label>& label, const char* text)
{
    if (!label)
        return;
    label->setText(zol::localize(text));
    const ui::Size fitted =
        Utility::makeLabelAdaptiveSize(label.get(), static_cast<int32_t>(rz::width(*label)));
    rz::setHeight(*label, fitted.height);
}

} // namespace

void RecordController::addSexHelpCover()
{
    // One cover instance serves both pages; each add call rewrites its text and button targets.
    if (!m_helpCoverView)
        m_helpCoverView = rz::instanceFromNib<RecordHelpCover>();
    if (!m_helpCoverView)
        return;
    placeCover(m_helpCoverView, *view());
    fitText(m_helpCoverView->overviewLabel(), kSexCoverText);
    // The intimacy cover uses only the overview and the first button.
    m_helpCoverView->hide2ndSection();
    if (auto button = m_helpCoverView->button1()) {
        // Old actions are cleared first because the same cover may have been set up for the other
        // page.
        zol::removeAllActions(*button);
        button->addTarget(self(), &RecordController::hasSexHelp, ui::kControlEventTouchUpInside);
    }
}

void RecordController::addBodyFeatureHelpCover()
{
    if (!m_helpCoverView)
        m_helpCoverView = rz::instanceFromNib<RecordHelpCover>();
    if (!m_helpCoverView)
        return;
    placeCover(m_helpCoverView, *view());
    fitText(m_helpCoverView->overviewLabel(), kBodyCoverText);
    if (auto label = m_helpCoverView->label1())
        label->setText(zol::localize(kTemperatureLine));
    if (auto label = m_helpCoverView->label2())
        label->setText(zol::localize(kNianYeLine));
    const auto screen = self();
    if (auto button = m_helpCoverView->button1()) {
        zol::removeAllActions(*button);
        button->addTarget(screen, &RecordController::temperatureHelp,
                          ui::kControlEventTouchUpInside);
    }
    if (auto button = m_helpCoverView->button2()) {
        zol::removeAllActions(*button);
        button->addTarget(screen, &RecordController::nianYeHelp, ui::kControlEventTouchUpInside);
    }
    m_helpCoverView->show2ndSection();
}

// The day picker.

void RecordController::newRecord()
{
    const auto screen = self();
    // Each tap of the edit item makes a new picker that starts at today. Any earlier sheet's view
    // is taken off before the new one is added.
    m_monthView = CalendarPickerView::create(
        true, std::static_pointer_cast<MCCalendarMonthViewDelegate>(screen), std::nullopt,
        ns::Date::now());
    if (m_pickerSheet && m_pickerSheet->isViewLoaded())
        m_pickerSheet->view()->removeFromSuperview();
    m_pickerSheet = ZolToolbarPickerController::initIconToolBarWithContentView(m_monthView);
    view()->addSubview(m_pickerSheet->view());
    coverTabBarWhileSheetShows();
    m_pickerSheet->setToolbarTitle(zol::localize("选择纪录日期"));
    m_monthView->reload();
    if (auto today = CalendarPickerView::toCalendarDate(ns::Date::now()))
        m_monthView->selectDate(*today);
    // Only this sheet's OK counts from now on.
    auto& center = ns::NotificationCenter::defaultCenter();
    center.removeObserver(m_pickerObserver);
    std::weak_ptr<RecordController> weak = screen;
    // Listens only to this sheet's notifications and calls confirmPicker through a weak pointer.
    m_pickerObserver =
        center.addObserver(std::string(ZolToolbarPickerController::kFormNotification),
                           m_pickerSheet, [weak](const ns::Notification& notification) {
                               if (auto locked = weak.lock())
                                   locked->confirmPicker(notification);
                           });
}

// The tab bar is hidden for the sheet if it was showing, or if an earlier sheet already covered
// it, and m_tabBarCovered records this. A cancel from this sheet shows the bar again, but only
// while this screen is on top of the stack.
void RecordController::coverTabBarWhileSheetShows()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    center.removeObserver(m_sheetClosedObserver);
    m_sheetClosedObserver = {};
    auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigationController());
    const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    // A sheet opened again over one that covers the bar covers it as well.
    const bool shown = bar && (!bar->isHidden() || m_tabBarCovered);
    m_tabBarCovered = tab && shown;
    if (!m_tabBarCovered)
        return;
    tab->hideTabbar();
    // The bar comes back when the sheet went without opening the day entry.
    std::weak_ptr<RecordController> weak = self();
    m_sheetClosedObserver =
        center.addObserver(std::string(ZolToolbarPickerController::kCancelledNotification),
                           m_pickerSheet, [weak](const ns::Notification&) {
                               auto locked = weak.lock();
                               if (!locked)
                                   return;
                               locked->m_tabBarCovered = false;
                               auto stack = locked->navigationController();
                               auto tabs =
                                   std::dynamic_pointer_cast<TabbarNavigationController>(stack);
                               if (tabs && stack->topViewController() == locked)
                                   tabs->showTabbar();
                           });
}

bool RecordController::implements(Method method) const
{
    // Only the select and month-change callbacks report true.
    return method == Method::DidSelectDate || method == Method::MonthDidChange;
}

void RecordController::calendarMonthViewDidSelectDate(MCCalendarMonthView& monthView, ns::Date date)
{
    // A tap outside the picker's minimum or maximum date is moved back to that bound.
    if (monthView.minDate() && zol::isEarlierThan(date, *monthView.minDate()))
        monthView.selectDate(*monthView.minDate());
    else if (monthView.maxDate() && zol::isLaterThan(date, *monthView.maxDate()))
        monthView.selectDate(*monthView.maxDate());
}

void RecordController::calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date, bool)
{
    // The sheet is laid out again, with animation, after each month change.
    if (m_pickerSheet)
        m_pickerSheet->relayoutWithAnimation();
}

void RecordController::confirmPicker(const ns::Notification&)
{
    if (!m_monthView)
        return;
    // The picker's calendar date is turned back into a normal date for the entry screen.
    // pushByName has already hidden the tab bar, and if the build fails nothing is pushed.
    const auto date = CalendarPickerView::toNormalDate(m_monthView->dateSelected());
    auto entry = std::dynamic_pointer_cast<NewRecordController>(pushByName(kEntryClass));
    if (!entry)
        return;
    // The entry reaches back through NewRecordControllerDelegate, whose refresh reloads the shown
    // page.
    entry->setDelegate(std::static_pointer_cast<NewRecordControllerDelegate>(self()));
    entry->setDate(date);
    navigationController()->pushViewController(entry, true);
}

// Other screens.

std::shared_ptr<ui::ViewController> RecordController::pushByName(const char* className)
{
    // Builds a screen by class name and hides the tab bar, but leaves the push to the caller. With
    // no stack or no screen it returns null, and the bar stays as it was.
    auto navigation = navigationController();
    auto screen = ZolViewController::controllerInstance(className);
    if (!navigation || !screen)
        return nullptr;
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->hideTabbar();
    return screen;
}

void RecordController::goToNotification()
{
    if (auto screen = pushByName(kReminderClass))
        navigationController()->pushViewController(screen, true);
}

void RecordController::goHelpScreenWithIndex(int64_t index)
{
    auto screen = pushByName(kHelpClass);
    if (!screen)
        return;
    if (auto help = std::dynamic_pointer_cast<HelpController>(screen))
        help->setDetailContentIndex(index);
    navigationController()->pushViewController(screen, true);
}

void RecordController::temperatureHelp()
{
    // Help indexes: 1 for temperature, 2 for mucus and 3 for intimacy.
    goHelpScreenWithIndex(1);
}

void RecordController::nianYeHelp()
{
    goHelpScreenWithIndex(2);
}

void RecordController::hasSexHelp(ui::Control&)
{
    goHelpScreenWithIndex(3);
}
