/*
 * Fetches the user's past cycle lengths and period lengths, then shows them in one chart with a
 * written overview below it. viewDidLoad either draws at once from the stored current cycle (on
 * the day of registration) or sends two requests in parallel. Each reply fills its own array and
 * then asks for a refresh. The chart is rebuilt only when both arrays hold rows. Each rebuild
 * replaces the chart view entirely and recomputes the overview from the last two rows of each
 * array.
 */
#include "history/MenstruationChartController.h"

#include <utility>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/UITableViewEx.h"
#include "history/HistoryController.h"
#include "history/HistoryRequest.h"
#include "history/charts/ChangduZhouqiChartView.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"

namespace {

const ui::Rect kChartFrame(0, 10, 320, 310);
constexpr double kFailedSeconds = 2;

// The interface file: the overview label under the chart (the screen places it by its text).
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    auto overview = std::make_shared<ui::Label>(ui::Rect(20, 0, 280, 20));
    overview->setBackgroundColor(ui::Color::clearColor());
    // Zero lines with word wrap lets the overview take as many lines as its text needs.
    overview->setNumberOfLines(0);
    overview->setLineBreakMode(ui::LineBreakMode::WordWrap);
    overview->setFont(ui::Font::systemFont(14));
    view->addSubview(overview);
    if (auto screen = std::dynamic_pointer_cast<MenstruationChartController>(owner)) {
        screen->setView(view);
        screen->setOverviewLabel(overview);
    }
    return ui::Nib::Objects{view};
}

[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder("MenstruationChartController", buildInterface), true);

// The rows of "date_and_length", each as a cycle with its start and one length set.
MenArray lengthRows(const ns::Dictionary& reply, bool cycleLengths)
{
    // Each item is expected as a pair of start text and length. A start that is not a string
    // leaves the start date unset, and a nil length leaves the length unset. A reply without the
    // list gives no rows.
    MenArray rows;
    const ns::Value list = reply.get("date_and_length");
    const ns::Array* items = list.ifArray();
    if (!items)
        return rows;
    for (const ns::Value& item : *items) {
        const ns::Array* pair = item.ifArray();
        // A row without both items is no row of the chart.
        if (!pair || pair->size() < 2)
            continue;
        auto cycle = std::make_shared<MenstruationObject>();
        if (const ns::Value& start = (*pair)[0]; start.isString())
            cycle->setStartDate(zol::toDateWithFormat(start.stringValue(), "yyyy-MM-dd"));
        const ns::Value& length = (*pair)[1];
        const MenstruationObject::Number days =
            length.isNil() ? std::nullopt : MenstruationObject::Number(length.integerValue());
        // Each row gets only one length, the cycle or the period, as the flag picks.
        cycleLengths ? cycle->setCycle(days) : cycle->setBloodDuration(days);
        rows.push_back(std::move(cycle));
    }
    return rows;
}

} // namespace

MenstruationChartController::MenstruationChartController()
    : MenstruationChartController(std::string("MenstruationChartController"))
{}

MenstruationChartController::MenstruationChartController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

std::shared_ptr<MenstruationChartController> MenstruationChartController::self() const
{
    return std::static_pointer_cast<MenstruationChartController>(sharedController());
}

void MenstruationChartController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("历史数据"));
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());
    setupBackBarButtonItem();
    if (auto label = overviewLabel())
        label->setText("");
    // Both arrays are emptied here so that refreshChartWhenDataIsReady waits until both fresh
    // replies have arrived.
    m_cycleChartData.clear();
    m_cycleChartData.reserve(2);
    m_periodChartData.clear();
    m_periodChartData.reserve(2);
    m_chartRefreshes = 0;
    // An empty chart shows while the replies are awaited; placeChart swaps it out later.
    m_chartView = std::make_shared<ChangduZhouqiChartView>(kChartFrame);
    view()->addSubview(m_chartView);

    // On the day of registration the server has no history yet: the current cycle stands in.
    const ns::Value lead = RegisterLeadDateSave::getFromSystem().value();
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    if (lead.isDate() && zol::isToday(lead.asDate()) && stored) {
        // The same stored object goes into both arrays, so each array holds one row. With one row,
        // both overview judgements return empty text.
        m_cycleChartData.push_back(stored);
        m_periodChartData.push_back(stored);
        refreshChart();
    } else {
        // Only the cycle request's callbacks dismiss this spinner.
        showMessageWithSpinner("");
        requestServer();
    }
    ns::log("screenshot -once MenstruationChartController.png");
}

void MenstruationChartController::viewDidUnload()
{
    // Releases the label together with the unloaded view; refreshChart skips the overview while it
    // is null.
    m_overviewLabel.reset();
    ZolViewController::viewDidUnload();
}

void MenstruationChartController::backToPreScreen()
{
    // With no presenting controller, nothing happens.
    if (auto presenting = presentingViewController())
        presenting->dismissViewControllerAnimated(true);
}

void MenstruationChartController::requestServer()
{
    const auto screen = self();
    // The two requests are independent and may answer in either order. Only the cycle request
    // dismisses the spinner, on success or failure; a period failure shows the message without
    // touching it.
    history::post<MenstruationChartController>(
        screen, kCycleLengthPath, [](ns::Dictionary&) {}, "cycle length:",
        [](MenstruationChartController& chart, const ns::Value& reply) {
            chart.dismissHud();
            // A reply that history::accepted rejects leaves the array as it was, and the refresh
            // check still runs.
            if (const ns::Dictionary* accepted = history::accepted(reply))
                chart.getCycleData(*accepted);
            chart.refreshChartWhenDataIsReady();
        },
        [](MenstruationChartController& chart, const ns::Error&) {
            chart.dismissHud();
            chart.showLongMessage(zol::localize(kFailedText), kFailedSeconds);
        });
    history::post<MenstruationChartController>(
        screen, kPeriodLengthPath, [](ns::Dictionary&) {}, "period length:",
        [](MenstruationChartController& chart, const ns::Value& reply) {
            if (const ns::Dictionary* accepted = history::accepted(reply))
                chart.getPeriodData(*accepted);
            chart.refreshChartWhenDataIsReady();
        },
        [](MenstruationChartController& chart, const ns::Error&) {
            chart.showLongMessage(zol::localize(kFailedText), kFailedSeconds);
        });
}

void MenstruationChartController::getCycleData(const ns::Dictionary& reply)
{
    m_cycleChartData = lengthRows(reply, true);
}

void MenstruationChartController::getPeriodData(const ns::Dictionary& reply)
{
    m_periodChartData = lengthRows(reply, false);
}

void MenstruationChartController::refreshChartWhenDataIsReady()
{
    // Both replies call this; when both yield rows, whichever arrives second draws. If either
    // reply yields no rows, the chart is not rebuilt.
    if (!m_cycleChartData.empty() && !m_periodChartData.empty())
        refreshChart();
}

void MenstruationChartController::placeChart()
{
    // The old chart is removed before a new one is built from the current arrays, so the chart
    // never holds data from a previous refresh.
    if (m_chartView)
        m_chartView->removeFromSuperview();
    m_chartView = std::make_shared<ChangduZhouqiChartView>(kChartFrame);
    m_chartView->setCycleChartData(m_cycleChartData);
    m_chartView->setPeriodChartData(m_periodChartData);
    view()->addSubview(m_chartView);
}

void MenstruationChartController::refreshChart()
{
    placeChart();
    // Counts every rebuild, including the direct one made on the registration day.
    ++m_chartRefreshes;
    if (auto label = overviewLabel())
        HistoryController::showOverview(
            *label,
            HistoryController::joinedOverview(cycleOverviewBymenstruations(m_cycleChartData),
                                              changduOverviewBymenstruations(m_periodChartData)));
}

std::string MenstruationChartController::cycleOverviewBymenstruations(const MenArray& cycles)
{
    if (cycles.size() < 2)
        return "";
    // Compares the newest row with the one before it, counting a missing cycle length as 0.
    return HistoryController::cycleJudgement(cycles[cycles.size() - 1]->cycle().value_or(0),
                                             cycles[cycles.size() - 2]->cycle().value_or(0));
}

std::string MenstruationChartController::changduOverviewBymenstruations(const MenArray& periods)
{
    if (periods.size() < 2)
        return "";
    // Follows the same rule as the cycle overview, but for period lengths.
    return HistoryController::periodJudgement(
        periods[periods.size() - 1]->bloodDuration().value_or(0),
        periods[periods.size() - 2]->bloodDuration().value_or(0));
}

ns::Array MenstruationChartController::generateChangduTableData() const
{
    ns::Array rows;
    for (size_t i = 0; i < m_periodChartData.size(); ++i) {
        const auto& period = m_periodChartData[i];
        ns::Dictionary row;
        // X_VAL is the row's index and Y_VAL the period length, or null when it is unknown.
        // Date_VAL is the start as unpadded month/day text, or empty text when there is no start.
        row.set("X_VAL", static_cast<int64_t>(i));
        row.set("Y_VAL", period->bloodDuration() ? ns::Value(*period->bloodDuration()) : ns::null);
        row.set("Date_VAL", period->startDate()
                                ? ns::Value(zol::formatTo(*period->startDate(), "M/d"))
                                : ns::Value(""));
        rows.push_back(std::move(row));
    }
    return rows;
}
