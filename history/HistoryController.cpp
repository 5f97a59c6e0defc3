/*
 * Runs the cycle-history screen: a segmented control in the navigation bar swaps the calendar
 * page, the length chart with its stability overview, and the period list in and out of one view.
 * viewDidLoad builds all three. Each time the screen appears it first draws the cached history,
 * then downloads it again, at once or after a timer when the editor has just returned. A reply is
 * parsed into m_mensArray, newest first. That array is archived into the user defaults, reversed
 * for the calendar's month view and the chart, and read by the overview. Redraws are queued on the
 * main thread behind weak pointers, so a screen that has gone away is never touched.
 */
#include "history/HistoryController.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/Perform.h"
#include "foundation/Timer.h"
#include "framework/CustomTabBar.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/TabbarHandler.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "history/CalendarViewControllerInterface.h"
#include "history/ChangduZhouqiChartViewInterface.h"
#include "history/CustomSegmentedControl.h"
#include "history/HistoryEditCover.h"
#include "history/HistoryRequest.h"
#include "history/LogViewCover.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"

namespace {

constexpr double kWidth = 320;
constexpr int kSegmentCount = 3;
const ui::Size kSegmentSize{70, 30};
constexpr double kSegmentLeft = 55;
constexpr double kSegmentTop = 8;
constexpr double kStatusBarHeight = 20;
const ui::Rect kChartFrame(0, 10, 320, 310);
const ui::Rect kOverviewFrame(20, 0, 280, 20);
// The overview's bottom sits this far above the bottom of the screen area.
constexpr int32_t kOverviewBottomGap = 59;
constexpr double kFlipDuration = 0.5;

constexpr const char* kChartTitle = "月经周期";
constexpr const char* kDownloadFailedText = "网络无法访问，请检查网络环境。";
constexpr double kDownloadFailedSeconds = 3;
constexpr int32_t kDownloadFailedFontSize = 19;

// The stability overview's texts.
constexpr const char* kCycleUnstable = "最近2个月，您的月经周期不稳定，";
constexpr const char* kCycleLong = "最近2个月，您的月经周期都偏长，";
constexpr const char* kCycleShort = "最近2个月，您的月经周期都偏短，";
constexpr const char* kCycleStable = "最近2个月，您的月经周期稳定，";
constexpr const char* kPeriodUnstable = "月经长度不稳定";
constexpr const char* kPeriodLong = "月经长度都偏长";
constexpr const char* kPeriodShort = "月经长度都偏短";
constexpr const char* kPeriodStable = "月经长度稳定";

// Title and background image names for one segment button; the normal image is for rest and the
// chosen image for the selected and highlighted states.
struct SegmentLook {
    const char* title;
    const char* normal;
    const char* chosen;
};

// The rows are indexed by segment number, so their order must match kCalendarSegment,
// kChartSegment and kListSegment (0, 1, 2).
constexpr SegmentLook kSegmentLooks[kSegmentCount] = {
    {"日历", "h_button_left_off", "h_button_left_on"},
    {"柱状图", "h_button_among_off", "h_button_among_on"},
    {"数据", "h_button_right_off", "h_button_right_on"},
};

// A number of the reply as the reply gives it; none for an absent or null value.
MenstruationObject::Number replyNumber(const ns::Value& value)
{
    if (value.isNil())
        return std::nullopt;
    return value.integerValue();
}

std::optional<ns::Date> replyDate(const ns::Value& value)
{
    // Reads the same day format that dayText writes, so a downloaded start date and the stored one
    // compare by day.
    return zol::toDateWithFormat(value.stringValue(), "yyyy-MM-dd");
}

std::string dayText(const std::optional<ns::Date>& date)
{
    // A missing date gives an empty string, so in parseHistoryList two missing start dates count
    // as a match.
    return date ? zol::formatTo(*date, "yyyy-MM-dd") : std::string();
}

MenArray oldestFirst(const MenArray& newestFirst)
{
    // The reply and the cache hold periods newest first, while the calendar and the chart take
    // them oldest first, so this returns a reversed copy and leaves the source as it is.
    return MenArray(newestFirst.rbegin(), newestFirst.rend());
}

// The checks run in order and the gap wins: 40 and 33 (gap 7) read unstable. Otherwise both must
// be at least 34 for long or at most 24 for short, so 35 and 30 read stable.
std::string cycleText(int64_t a, int64_t b)
{
    if (std::abs(a - b) >= 7)
        return zol::localize(kCycleUnstable);
    if (a >= 34 && b >= 34)
        return zol::localize(kCycleLong);
    if (a <= 24 && b <= 24)
        return zol::localize(kCycleShort);
    return zol::localize(kCycleStable);
}

// The same order with period bounds: 8 and 5 (gap 3) read unstable, 9 and 8 read long, 3 and 2
// read short.
std::string periodText(int64_t a, int64_t b)
{
    if (std::abs(a - b) >= 3)
        return zol::localize(kPeriodUnstable);
    if (a >= 8 && b >= 8)
        return zol::localize(kPeriodLong);
    if (a <= 3 && b <= 3)
        return zol::localize(kPeriodShort);
    return zol::localize(kPeriodStable);
}

// Accepts null, so callers can pass a view that was never built, or nullptr on purpose to keep a
// view in place.
void removeFromSuperview(const ui::ViewRef& view)
{
    if (view)
        view->removeFromSuperview();
}

} // namespace

HistoryController::HistoryController() = default;

HistoryController::HistoryController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

// The sheet's observers are dropped and a pending delayed download is invalidated before the
// screen goes away.
HistoryController::~HistoryController()
{
    stopObservingSheet();
    if (m_reloadTimer)
        m_reloadTimer->invalidate();
}

// Used wherever the screen hands itself out as a delegate, a target or a weak capture.
std::shared_ptr<HistoryController> HistoryController::self() const
{
    return std::static_pointer_cast<HistoryController>(sharedController());
}

// Building.

void HistoryController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    const auto screen = self();
    // The screen is the control's delegate; buttonFor and touchUpInsideSegmentIndex below answer
    // it.
    m_segment = CustomSegmentedControl::initWithSegmentCount(
        kSegmentCount, kSegmentSize, ui::Image::named("split"), 0,
        std::static_pointer_cast<CustomSegmentedControlDelegate>(screen));

    // The history cover is only built here; viewDidAppear adds it to the navigation view. Its
    // close button switches to the list.
    m_lvc = std::make_shared<LogViewCover>(
        ui::Rect(0, kStatusBarHeight, kWidth, Utility::viewHeight()));
    m_lvc->closeButton()->addTarget(screen, &HistoryController::onLogViewCoverClosed,
                                    ui::kControlEventTouchUpInside);

    setupBackBarButtonItem();
    auto navigation = navigationController();
    if (navigation)
        navigation->setDelegate(std::static_pointer_cast<ui::NavigationControllerDelegate>(screen));
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());

    rz::setLeft(*m_segment, kSegmentLeft);
    rz::setTop(*m_segment, kSegmentTop);
    // The control sits in the navigation bar rather than in this view, so it is hidden on leaving
    // and removed in backToPreScreen.
    if (navigation)
        navigation->navigationBar()->addSubview(m_segment);

    m_mensArray.clear();
    // The starting cycle is the stored cycle's length, or 0 when it has none. parseHistoryList
    // later replaces it from the matching history entry.
    if (auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx())
        m_currentCycle = static_cast<int32_t>(stored->cycle().value_or(0));

    buildChartView();
    buildCalendarView();
    buildEditView();
    // Only the calendar page goes on screen now; showContent swaps in the other contents when a
    // segment is touched.
    if (auto page = calendarPageView())
        view()->addSubview(page);

    m_backFromModifyMens = false;
    // The edit guide is built at full screen height plus the status bar; checkIfShowGuide lays it
    // over the list.
    m_hec = std::make_shared<HistoryEditCover>(
        ui::Rect(0, 0, kWidth, Utility::viewHeight() + kStatusBarHeight));
    m_hec->closeButton()->addTarget(screen, &HistoryController::onCloseButtonClicked,
                                    ui::kControlEventTouchUpInside);
    m_hec->cycleButton()->addTarget(screen, &HistoryController::onCycleButtonClicked,
                                    ui::kControlEventTouchUpInside);
    if (Utility::systemMajorVersion() >= 7)
        setNeedsStatusBarAppearanceUpdate();
    // When the screen opens on the data segment, it does what closing the history cover does: it
    // shows the list and draws that segment's button chosen.
    if (m_initAsDataSegment)
        onLogViewCoverClosed();
}

void HistoryController::buildChartView()
{
    m_chartView = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, Utility::viewHeight()));
    // Made by class name, so this may be null. The title is set only when the view implements the
    // chart interface, and refreshChart replaces this view each time the data changes.
    m_curveChartView = ui::ClassRegistry::make<ui::View>(kLengthChartClass);
    if (m_curveChartView) {
        m_curveChartView->setFrame(kChartFrame);
        if (auto chart =
                std::dynamic_pointer_cast<ChangduZhouqiChartViewInterface>(m_curveChartView))
            chart->setTitle(zol::localize(kChartTitle));
        m_chartView->addSubview(m_curveChartView);
    }
    m_overviewLabel = std::make_shared<ui::Label>(kOverviewFrame);
    // The text stays empty until refreshChart runs. Zero lines and word wrap let showOverview grow
    // the label's height to fit the text.
    m_overviewLabel->setText("");
    m_overviewLabel->setBackgroundColor(ui::Color::clearColor());
    m_overviewLabel->setNumberOfLines(0);
    m_overviewLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_chartView->addSubview(m_overviewLabel);
}

void HistoryController::buildCalendarView()
{
    // May be null when the class is not registered. Every use below goes through calendarPageView
    // or a dynamic cast, so a missing page only leaves its segment empty.
    m_calendarViewController = ui::ClassRegistry::make<ui::ViewController>(kCalendarPageClass);
    if (auto page =
            std::dynamic_pointer_cast<CalendarViewControllerInterface>(m_calendarViewController))
        page->setParent(std::static_pointer_cast<ZolViewController>(self()));
}

ui::ViewRef HistoryController::calendarPageView() const
{
    return m_calendarViewController ? m_calendarViewController->view() : nullptr;
}

// Appearing and leaving.

void HistoryController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    // The cache draws the last history at once, before the download answers. When there is no
    // cache entry, the contents stay as they were.
    if (!Utility::getUD(kCachedMensArrayKey).isAbsent()) {
        m_mensArray = cachedMensArray();
        reloadUIWithMensData();
    }
    // Any earlier delayed download is cancelled, so appearing twice does not queue two downloads.
    if (m_reloadTimer)
        m_reloadTimer->invalidate();
    m_reloadTimer.reset();
    // Coming back from the editor, the download waits 2 s. The timer captures only a weak pointer,
    // so a screen that has closed in the meantime is skipped.
    if (m_backFromModifyMens) {
        std::weak_ptr<HistoryController> weak = self();
        m_reloadTimer = ns::Timer::scheduledTimerWithTimeInterval(
            kReloadAfterEditDelay, ns::Timer::Repeats::No, [weak](ns::Timer&) {
                if (auto screen = weak.lock())
                    screen->requestHistoryMenstruation();
            });
    } else {
        requestHistoryMenstruation();
    }
    toggleSegment(false);
    if (m_histTable)
        m_histTable->reloadData();
}

void HistoryController::viewDidAppear(bool animated)
{
    ZolViewController::viewDidAppear(animated);
    // The history cover shows once: only when its flag is absent and register_ok is 1. The flag is
    // then set, so later appearances skip the cover.
    if (Utility::getUD(kHistoryCoverKey).isAbsent() &&
        Utility::getUD(kRegisterOkKey).integerValue() == 1) {
        if (auto navigation = navigationController())
            navigation->view()->addSubview(m_lvc);
        Utility::setUD(kHistoryCoverKey, 1);
    }
    // The page's view was added to this view directly, so its viewDidAppear is forwarded here,
    // unanimated.
    if (m_calendarViewController)
        m_calendarViewController->viewDidAppear(false);
}

void HistoryController::viewWillDisappear(bool animated)
{
    ZolViewController::viewWillDisappear(animated);
    // Clearing the flag makes a later return that did not come from the editor download at once.
    m_backFromModifyMens = false;
    toggleSegment(true);
}

void HistoryController::toggleSegment(bool hidden)
{
    if (m_segment)
        m_segment->setHidden(hidden);
}

void HistoryController::backToPreScreen()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The pop runs unanimated inside a flip block, so the whole navigation view flips from the
    // right over 0.5 s instead of sliding.
    ui::View::beginAnimations();
    ui::View::setAnimationDuration(kFlipDuration);
    ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseInOut);
    ui::View::setAnimationTransition(ui::ViewAnimationTransition::FlipFromRight, navigation->view(),
                                     true);
    navigation->popViewControllerAnimated(false);
    ui::View::commitAnimations();
    if (const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView())
        bar->setHidden(false);
    // Without this, the control would stay in the navigation bar over the screen below.
    removeFromSuperview(m_segment);
}

// The history.

void HistoryController::requestHistoryMenstruation()
{
    history::post<HistoryController>(
        self(), kHistoryPath, [](ns::Dictionary&) {}, "history menstruation：",
        [](HistoryController& screen, const ns::Value& reply) {
            // The download has no spinner of its own; the editor's message on coming back (3 s
            // after a cancel) outlasts the 2 s the download waits, and keeps its time.
            screen.dismissSpinners();
            // Only a reply that history::accepted turns into a dictionary is parsed; any other
            // reply only clears the spinners.
            if (const ns::Dictionary* dictionary = history::accepted(reply)) {
                screen.parseHistoryList(*dictionary);
                screen.refreshLater();
            }
        },
        [](HistoryController& screen, const ns::Error&) {
            // On a failed request the HUD is dismissed and a network message shows over this view
            // for 3 s in 19-point type.
            screen.dismissHud();
            screen.showMessage(zol::localize(kDownloadFailedText), kDownloadFailedSeconds,
                               screen.view().get(), kDownloadFailedFontSize);
        });
}

void HistoryController::refreshLater()
{
    // Queued without waiting, so refresh runs after the current handler returns, and not at all if
    // the screen has been released.
    std::weak_ptr<HistoryController> weak = self();
    ns::performOnMainThread(
        [weak] {
            if (auto screen = weak.lock())
                screen->refresh();
        },
        ns::WaitUntilDone::No);
}

void HistoryController::parseHistoryList(const ns::Dictionary& reply)
{
    // The history is rebuilt from scratch. Rows that are not dictionaries are skipped, and fields
    // that are absent or null become empty optionals.
    m_mensArray.clear();
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    // A missing or non-array history_list gives an empty history, which is still cached and drawn.
    const ns::Value list = reply.get("history_list");
    if (const ns::Array* rows = list.ifArray()) {
        for (const ns::Value& row : *rows) {
            const ns::Dictionary* fields = row.ifDictionary();
            if (!fields)
                continue;
            auto entry = std::make_shared<MenstruationObject>();
            entry->setState(replyNumber(fields->get("stat")));
            entry->setExpectedCycleEndDate(replyDate(fields->get("expect_cycle_end_date")));
            entry->setBloodDuration(replyNumber(fields->get("period_length")));
            entry->setStartDate(replyDate(fields->get("start_date")));
            entry->setCycle(replyNumber(fields->get("cycle_length")));
            m_mensArray.push_back(std::move(entry));
        }
    }
    // Each entry whose start day equals the stored cycle's sets the current cycle. When several
    // match, the last wins; when none match, the old value stays.
    if (stored) {
        const std::string storedStart = dayText(stored->startDate());
        for (const auto& entry : m_mensArray) {
            if (dayText(entry->startDate()) == storedStart)
                m_currentCycle = static_cast<int32_t>(entry->cycle().value_or(0));
        }
    }
    // Order matters: the cache is written before the redraw, and the cycle button text comes last,
    // after m_currentCycle is set.
    storeMensArray(m_mensArray);
    reloadUIWithMensData();
    refreshCycleButtonText();
}

MenArray HistoryController::cachedMensArray()
{
    MenArray history;
    const ns::Value stored = Utility::getUD(kCachedMensArrayKey);
    const ns::Data* archive = stored.ifData();
    if (!archive)
        return history;
    // Called before unarchiving so that the archive's entries can come back as MenstruationObject.
    MenstruationObject::registerForCoding();
    std::optional<ns::Error> error;
    std::optional<ns::Value> root = ns::KeyedUnarchiver::unarchivedObjectFromData(*archive, &error);
    const ns::Array* entries = root ? root->ifArray() : nullptr;
    if (!entries) {
        // An unreadable cache reads as no history: the download brings it back.
        ns::log("the history under \"%s\" cannot be read", kCachedMensArrayKey);
        return history;
    }
    // Values that are not MenstruationObject are dropped one by one, so the rest of the cache is
    // still kept.
    for (const ns::Value& value : *entries) {
        if (!value.isObject())
            continue;
        if (auto entry = std::dynamic_pointer_cast<MenstruationObject>(value.asObject()))
            history.push_back(entry);
    }
    return history;
}

void HistoryController::storeMensArray(const MenArray& newestFirst)
{
    ns::Array entries;
    for (const auto& entry : newestFirst)
        entries.push_back(ns::Value(std::static_pointer_cast<ns::Object>(entry)));
    // The entries are archived as one array under the cache key in the order given, and
    // cachedMensArray reads them back in that order.
    Utility::setUD(kCachedMensArrayKey,
                   ns::Value(ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(entries))));
}

void HistoryController::reloadUIWithMensData()
{
    auto page =
        std::dynamic_pointer_cast<CalendarViewControllerInterface>(m_calendarViewController);
    // With no calendar page or month view, the calendar step is skipped, but the refresh below
    // still runs.
    if (auto monthView = page ? page->monthView() : nullptr) {
        MenArray cycles = oldestFirst(m_mensArray);
        // The forecast works on the oldest-first copy handed to the month view, so m_mensArray,
        // which the list and the overview read, keeps only downloaded periods.
        MenstruationService::sharedMenstruationService()->forcastMenstruation(cycles);
        monthView->setMenArray(std::move(cycles));
    }
    refreshLater();
}

void HistoryController::refresh()
{
    refreshChart();
    if (m_histTable)
        m_histTable->reloadData();
    auto page =
        std::dynamic_pointer_cast<CalendarViewControllerInterface>(m_calendarViewController);
    if (auto monthView = page ? page->monthView() : nullptr)
        monthView->reload();
}

void HistoryController::refreshChart()
{
    // The old chart is removed and a new one made rather than updated. Both series get the same
    // oldest-first list.
    removeFromSuperview(m_curveChartView);
    m_curveChartView = ui::ClassRegistry::make<ui::View>(kLengthChartClass);
    if (m_curveChartView) {
        m_curveChartView->setFrame(kChartFrame);
        if (auto chart =
                std::dynamic_pointer_cast<ChangduZhouqiChartViewInterface>(m_curveChartView)) {
            const MenArray series = oldestFirst(m_mensArray);
            chart->setCycleChartData(series);
            chart->setPeriodChartData(series);
            chart->setTitle(zol::localize(kChartTitle));
        }
        m_chartView->addSubview(m_curveChartView);
    }

    // Needs buildChartView to have run, because the label is dereferenced here.
    showOverview(*m_overviewLabel, stabilityOverview(m_mensArray));
}

void HistoryController::showOverview(ui::Label& label, const std::string& text)
{
    label.setText(text);
    // A 20×20 scratch label with the same font, wrapping and text is measured at the real label's
    // width, so the real label keeps its frame until its height is set.
    auto scratch = std::make_shared<ui::Label>(ui::Rect(0, 0, 20, 20));
    scratch->setFont(label.font());
    scratch->setLineBreakMode(ui::LineBreakMode::WordWrap);
    scratch->setNumberOfLines(0);
    scratch->setText(label.text());
    const ui::Size fitted =
        Utility::makeLabelAdaptiveSize(scratch.get(), static_cast<int32_t>(rz::width(label)));
    rz::setHeight(label, fitted.height);
    // The height is set before the bottom, so taller text grows upward. With a view height of 460,
    // the bottom sits at 401.
    rz::setBottom(label, Utility::viewHeight() - kOverviewBottomGap);
    ns::log("overview label height : %f string: %@ view height :%d", fitted.height, label.text(),
            Utility::viewHeight());
}

std::string HistoryController::stabilityOverview(const MenArray& newestFirst)
{
    // With 0 or 1 period there is nothing to compare. A missing length counts as 0, so 0 against
    // 28 reads unstable.
    if (newestFirst.size() < 2)
        return " ";
    const MenstruationObject& a = *newestFirst[0];
    const MenstruationObject& b = *newestFirst[1];
    return joinedOverview(cycleText(a.cycle().value_or(0), b.cycle().value_or(0)),
                          periodText(a.bloodDuration().value_or(0), b.bloodDuration().value_or(0)));
}

// Exposes the same rules as the overview, so cycleJudgement(40, 33) gives the unstable text.
std::string HistoryController::cycleJudgement(int64_t latest, int64_t before)
{
    return cycleText(latest, before);
}

std::string HistoryController::periodJudgement(int64_t latest, int64_t before)
{
    return periodText(latest, before);
}

std::string HistoryController::joinedOverview(const std::string& cycle, std::string period)
{
    // The check compares against the localized stable texts, so a stable result needs both inputs
    // exactly as cycleText and periodText produce them. Then one of two suffix formats is chosen.
    // An empty part skips the suffix, but the two parts are still joined by a space.
    if (zol::present(cycle) && zol::present(period)) {
        const bool allStable =
            cycle == zol::localize(kCycleStable) && period == zol::localize(kPeriodStable);
        period = ns::format(zol::localize(allStable ? "%@。" : "%@，请注意调养。"), period);
    }
    return ns::format("%@ %@", cycle, period);
}

// The segmented control.

std::shared_ptr<ui::Button> HistoryController::buttonFor(CustomSegmentedControl&, int atIndex)
{
    auto button = std::make_shared<ui::Button>(
        ui::Rect(0, 0, kSegmentSize.width, kSegmentSize.height), ui::ButtonType::Custom);
    // An out-of-range index still gets a blank button of the segment size, so the control always
    // receives a button.
    if (atIndex < 0 || atIndex >= kSegmentCount)
        return button;
    const SegmentLook& look = kSegmentLooks[atIndex];
    button->setTitle(zol::localize(look.title), ui::kControlStateNormal);
    button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFont(14));
    button->setBackgroundImage(ui::Image::named(look.normal), ui::kControlStateNormal);
    const ui::ImageRef chosen = ui::Image::named(look.chosen);
    // The selected, highlighted and combined states all share the chosen image, so a selected
    // button stays lit while it is touched.
    for (unsigned state :
         {unsigned(ui::kControlStateSelected), unsigned(ui::kControlStateHighlighted),
          unsigned(ui::kControlStateSelected | ui::kControlStateHighlighted)})
        button->setBackgroundImage(chosen, state);
    // The calendar shows first, so its segment looks chosen before any touch.
    if (atIndex == kCalendarSegment)
        button->setHighlighted(true);
    return button;
}

void HistoryController::showContent(int segment)
{
    const ui::ViewRef page = calendarPageView();
    // Every content except the chosen one is removed; passing nullptr keeps the chosen one where
    // it is instead of removing and re-adding it.
    removeFromSuperview(segment == kCalendarSegment ? nullptr : page);
    removeFromSuperview(segment == kChartSegment ? nullptr : m_chartView);
    removeFromSuperview(segment == kListSegment ? nullptr : m_editView);
    // Any index other than the list or the chart falls back to the calendar page.
    const ui::ViewRef shown = segment == kListSegment    ? m_editView
                              : segment == kChartSegment ? m_chartView
                                                         : page;
    // Skipped when the view is null, for example when the page is not registered, and added only
    // when it is not already in this view.
    if (shown && shown->superview() != view())
        view()->addSubview(shown);
}

void HistoryController::touchUpInsideSegmentIndex(int index)
{
    // An open cycle-length sheet is dropped before the switch, so it does not stay over another
    // segment.
    dropSheet();
    showContent(index);
    if (index == kListSegment)
        checkIfShowGuide();
    enfrontHUD();
}

void HistoryController::onLogViewCoverClosed()
{
    showContent(kListSegment);
    // Checked against the button count before indexing; touchDownAction draws the list's button
    // chosen, as a touch would.
    if (m_segment && m_segment->buttons().size() > kListSegment)
        m_segment->touchDownAction(*m_segment->buttons()[kListSegment]);
    checkIfShowGuide();
}
