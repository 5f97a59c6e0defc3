/*
 * Runs one record item's month calendar. viewDidLoad builds the month view with this screen as its
 * delegate and data source, then fetches the visible month; the reply stores the cycles and merges
 * the server's day values into m_historyDict. The month view gets its marks through
 * calendarMonthView, which reads each day's value from that map. A tap edits the map in place: it
 * toggles between 0 and 1, or for intimacy it clears a set value or opens the pop-up, whose choice
 * becomes the value. Nothing is sent until next(), which uploads the whole map; m_monthChanged
 * blocks taps while the month is scrolling.
 */
#include "history/RecordCalendarController.h"

#include <string>
#include <utility>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "history/CalendarReloadTimer.h"
#include "history/DayMarks.h"
#include "history/HistoryRequest.h"
#include "history/IntimacyPopUp.h"
#include "history/RecordGraphControllerInterface.h"
#include "history/RecordListViewController.h"
#include "home/UpdateSucceedView.h"
#include "uikit/Button.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

namespace {

constexpr const char* kOfflineText = "网络出错、联网失败，无法修改数据";
constexpr const char* kDownloadFailedText = "网络出错、联网失败，无法下载最新月经数据";
constexpr const char* kFutureText = "未来日期，不能记录";
constexpr const char* kNoCycleText = "无月经周期，不能记录";
constexpr const char* kRemovedText = "已经移除，再次点击记录";
constexpr const char* kCancelledText = "取消记录";
constexpr const char* kRefusedText = "通信失败，请重试";
// How long each short message stays up, in seconds; every toast in this file uses it.
constexpr double kMessageSeconds = 2;
// The pop-up's middle: the middle of the screen area below the navigation bar.
constexpr int32_t kBarHeight = 44;

} // namespace

RecordCalendarController::RecordCalendarController() = default;

RecordCalendarController::RecordCalendarController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

RecordCalendarController::~RecordCalendarController() = default;

// The controller's own shared pointer. It is needed to hand this screen to the month view and the
// request helpers, and to callbacks that hold it weakly.
std::shared_ptr<RecordCalendarController> RecordCalendarController::self() const
{
    return std::static_pointer_cast<RecordCalendarController>(sharedController());
}

// Compares against the localized form of the key, so m_symptomName must hold the localized name;
// any other string makes this a yes/no item.
bool RecordCalendarController::isIntimacy() const
{
    return m_symptomName == zol::localize(kIntimacyKey);
}

// Life cycle.

void RecordCalendarController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(ns::format(zol::localize("%@"), m_pageTitle));
    const auto screen = self();
    m_monthView = MCCalendarMonthView::create(true);
    m_monthView->setMenstruationCalendar(true);
    m_monthView->setDelegate(std::static_pointer_cast<MCCalendarMonthViewDelegate>(screen));
    m_monthView->setDataSource(std::static_pointer_cast<MCCalendarMonthViewDataSource>(screen));
    // Intimacy gets an empty image name. Every other item uses the image named S_ followed by its
    // name.
    m_monthView->setSelectedImageName(isIntimacy() ? std::string()
                                                   : ns::format("S_%@", m_symptomName));
    additions::addLeftBarButtonItem(
        *navigationItem(),
        barItemWithFrontImage("edit_cancel", action<RecordCalendarController>(
                                                 &RecordCalendarController::backToPreScreen)));
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());
    // Index 1 puts the calendar above whatever subview is at index 0 and below any later ones.
    view()->insertSubview(m_monthView, 1);
    m_monthView->reload();
    // The spinner ends when the month reply's reload timer fires, or when the request is refused
    // or fails.
    showMessageWithSpinner("");
    requestForMonth(ns::Date::now());
    buildPopView();
    buildRecordSucceedView();
    m_historyDict.clear();
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithFrontImage("edit_save",
                              action<RecordCalendarController>(&RecordCalendarController::next)));
}

void RecordCalendarController::backToPreScreen()
{
    // The message goes to the list screen because this screen is about to be popped. With no list
    // alive, the screen only pops.
    if (auto list = m_delegate.lock())
        list->showMessage(zol::localize(kCancelledText), kMessageSeconds);
    backToPresScreenWithoutMessage();
}

void RecordCalendarController::backToPresScreenWithoutMessage()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void RecordCalendarController::onRecordOtherClicked()
{
    backToPresScreenWithoutMessage();
}

void RecordCalendarController::onViewChartClicked()
{
    // The panel comes off before the graph is pushed. The calendar stays disabled, as
    // showSucceedView left it.
    if (m_recordSucceedView)
        m_recordSucceedView->removeFromSuperview();
    // The graph screen is built by class name through the registry. If no screen is built, or
    // there is no navigation stack, nothing is pushed, but the panel is already gone.
    auto graph = ui::ClassRegistry::make<ui::ViewController>(RecordListViewController::kGraphClass);
    auto navigation = navigationController();
    if (!graph || !navigation)
        return;
    // Only a screen that implements the graph interface gets the list delegate and the row tag;
    // any other class is pushed without them.
    if (auto typed = std::dynamic_pointer_cast<RecordGraphControllerInterface>(graph)) {
        typed->setDelegate(m_delegate);
        typed->setTag(m_tag);
    }
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->hideTabbar();
    navigation->pushViewController(graph, true);
}

// Values.

int RecordCalendarController::valueOf(const std::string& key) const
{
    // A day with no entry counts as 0.
    auto found = m_historyDict.find(key);
    if (found == m_historyDict.end())
        return 0;
    const int64_t value = found->second.integerValue();
    // Intimacy values run from 0 to IntimacyPopUp::kPill, and other items use 0 or 1. For example,
    // a stored 5 on a yes/no item reads as 0.
    const int64_t highest = isIntimacy() ? IntimacyPopUp::kPill : 1;
    // A value of another set (the day entry's bit set) shows no mark rather than a wrong one.
    return value >= 0 && value <= highest ? static_cast<int>(value) : 0;
}

bool RecordCalendarController::isDateInCycle(ns::Date date) const
{
    // The day's type comes from the shared menstruation service. It looks up the local day's year
    // and month against the calendar's current cycle list, which is empty before the first month
    // reply. The day number, as a string, is the key.
    const ns::Date local = daymarks::localDay(date);
    const ns::Dictionary types = MenstruationService::sharedMenstruationService()->dataForYear(
        zol::yearValue(local), zol::monthValue(local),
        m_monthView ? m_monthView->menArray() : MenArray());
    const int64_t type = types.get(std::to_string(zol::dayValue(local))).integerValue();
    // Only types from kPeriodDay through kSafeDay, in MenstruationObject's order, count as inside
    // a cycle.
    return type >= MenstruationObject::kPeriodDay && type <= MenstruationObject::kSafeDay;
}

// The month calendar.

std::vector<int> RecordCalendarController::calendarMonthView(MCCalendarMonthView&,
                                                             ns::Date marksFromDate, ns::Date)
{
    // Only the start of the requested range is used. daymarks turns the value stored for each day
    // key into that day's mark.
    return daymarks::marksFrom(marksFromDate,
                               [this](const std::string& key) { return valueOf(key); });
}

void RecordCalendarController::calendarMonthViewMonthWillChange(MCCalendarMonthView&, ns::Date,
                                                                bool)
{
    // Stays set between the will-change and did-change callbacks, so
    // calendarMonthViewDidSelectDate ignores a tap that lands mid-scroll.
    m_monthChanged = true;
    ns::log("month will change");
}

void RecordCalendarController::calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date date,
                                                               bool)
{
    m_monthChanged = false;
    showMessageWithSpinner("");
    // Values gathered for other months stay in m_historyDict. The new reply writes its days over
    // any entries with the same key.
    requestForMonth(daymarks::localDay(date));
    ns::log("month did change");
}

void RecordCalendarController::calendarMonthViewDidSelectDate(MCCalendarMonthView&, ns::Date date)
{
    // The edit runs inside networkReachable's callback, with the offline text passed along. The
    // weak pointer lets the tap do nothing if the screen has already been popped.
    std::weak_ptr<RecordCalendarController> weak = self();
    networkReachable(
        [weak, date] {
            auto screen = weak.lock();
            if (!screen || screen->m_monthChanged)
                return;
            const auto& calendar = screen->m_monthView;
            // The tapped date is kept for the pop-up's choice, which arrives later in
            // onPopButtonClicked.
            screen->m_selectedDate = date;
            const ns::Date local = daymarks::localDay(date);
            const std::string key = daymarks::dayKey(date);
            calendar->selectDate(date);
            auto say = [&screen](const char* text) {
                screen->showMessage(zol::localize(text), kMessageSeconds, screen->view().get());
            };
            // The cutoff is one second before tomorrow's midnight. Any moment of today passes;
            // tomorrow and later count as future.
            if (zol::isLaterThan(local, zol::tomorrowMidnight().addingTimeInterval(-1))) {
                say(kFutureText);
                calendar->reload();
                return;
            }
            if (!screen->isDateInCycle(date)) {
                say(kNoCycleText);
                calendar->reload();
                return;
            }
            if (screen->isIntimacy()) {
                // A day that already holds an intimacy value is cleared with one tap instead of
                // reopening the pop-up. The 0 stays in the map and is sent at save.
                if (screen->valueOf(key) != 0) {
                    screen->m_historyDict[key] = 0;
                    calendar->reload();
                    say(kRemovedText);
                    return;
                }
                // The pop-up shows the day as month and day. The calendar takes no taps until
                // onCancelClicked enables it again after a choice or a cancel.
                screen->setShadowText(zol::formatTo(local, zol::localize("M月d日")));
                screen->m_popUp->showIn(*screen->view());
                calendar->setUserInteractionEnabled(false);
                return;
            }
            // Other items toggle: 0 becomes 1 and 1 becomes 0. A value outside the set reads as 0,
            // so it becomes 1.
            screen->m_historyDict[key] = (screen->valueOf(key) + 1) % 2;
            calendar->reload();
        },
        zol::localize(kOfflineText));
}

// Requests.

void RecordCalendarController::requestForMonth(ns::Date date)
{
    // Year and month are read from the date as given, so callers pass a local date.
    const int month = zol::monthValue(date);
    const int year = zol::yearValue(date);
    // The item name is copied so the parameter lambda does not reach into the screen when it runs.
    const std::string key = m_symptomName;
    history::post<RecordCalendarController>(
        self(), kMonthPath,
        [month, year, key](ns::Dictionary& parameters) {
            history::addMonth(parameters, year, month);
            parameters.set("symptom", key);
        },
        "menstruation",
        [](RecordCalendarController& screen, const ns::Value& reply) {
            // A reply that history::accepted rejects only ends the spinner. The calendar keeps its
            // earlier cycles and values.
            const ns::Dictionary* dictionary = history::accepted(reply);
            if (!dictionary) {
                screen.dismissHud();
                return;
            }
            // The cycles go both to the field and to the month view, where isDateInCycle reads
            // them through menArray().
            screen.m_menstruationArray = request::parseMenstruation(*dictionary);
            screen.m_monthView->setMenArray(screen.m_menstruationArray);
            const ns::Value days = dictionary->get("symptom_date");
            if (const ns::Array* pairs = days.ifArray()) {
                // Day, value, day, value…: an odd last entry has no value and is dropped.
                for (size_t i = 0; i + 1 < pairs->size(); i += 2)
                    screen.m_historyDict[(*pairs)[i].stringValue()] = (*pairs)[i + 1];
            }
            std::weak_ptr<RecordCalendarController> weak = screen.self();
            // The reload and the end of the spinner wait for the timer armed on the month view. If
            // the screen is gone by then, the weak pointer makes the callback do nothing.
            calendarreload::armReloadTimer(screen.m_monthView, [weak] {
                if (auto later = weak.lock())
                    later->onReloadTimer();
            });
        },
        [](RecordCalendarController& screen, const ns::Error&) {
            screen.dismissHud();
            screen.showLongMessage(zol::localize(kDownloadFailedText), kMessageSeconds);
        });
}

void RecordCalendarController::onReloadTimer()
{
    dismissHud();
    if (m_monthView)
        m_monthView->reload();
}

void RecordCalendarController::next()
{
    // An open pop-up closes before the save without storing a choice.
    if (m_popUp)
        m_popUp->hide();
    showMessageWithSpinner("");
    uploadSymptom();
}

void RecordCalendarController::uploadSymptom()
{
    // With nothing gathered, the save sends no request and goes straight to the success panel.
    if (m_historyDict.empty()) {
        dismissHud();
        showSucceedView();
        return;
    }
    // Every day gathered, unchanged ones too, in date order; both lists pair by position.
    std::string dates;
    std::string values;
    // std::map walks its keys in order, so both strings come out in the same order. For example,
    // days A < B holding 1 and 0 give record_date "A,B" and symptom_value "1,0".
    for (const auto& [key, value] : m_historyDict) {
        dates += (dates.empty() ? "" : ",") + key;
        values += (values.empty() ? "" : ",") + ns::format("%@", value.stringValue());
    }
    const std::string key = m_symptomName;
    history::post<RecordCalendarController>(
        self(), kUploadPath,
        [dates, values, key](ns::Dictionary& parameters) {
            parameters.set("record_date", dates);
            parameters.set("symptom_value", values);
            parameters.set("symptom", key);
        },
        "upload symptom",
        [](RecordCalendarController& screen, const ns::Value& reply) {
            screen.dismissHud();
            if (!history::accepted(reply)) {
                // Not saved: the marks stay for another try.
                screen.showMessage(zol::localize(kRefusedText), kMessageSeconds);
                return;
            }
            screen.showSucceedView();
        },
        [](RecordCalendarController& screen, const ns::Error&) { screen.dismissHud(); });
}

void RecordCalendarController::showSucceedView()
{
    // The panel goes over the calendar and the calendar stops taking taps. The panel's two buttons
    // lead away from this screen.
    view()->addSubview(m_recordSucceedView);
    m_monthView->setUserInteractionEnabled(false);
}

// The pop-up and the panel.

void RecordCalendarController::buildPopView()
{
    std::weak_ptr<RecordCalendarController> weak = self();
    // The pop-up's centre is half the height left below the bar. Both callbacks hold the screen
    // weakly because the screen owns the pop-up, so strong captures would keep each other alive.
    m_popUp = std::make_shared<IntimacyPopUp>((Utility::viewHeight() - kBarHeight) / 2,
                                              [weak](int tag) {
                                                  if (auto screen = weak.lock())
                                                      screen->onPopButtonClicked(tag);
                                              },
                                              [weak] {
                                                  if (auto screen = weak.lock())
                                                      screen->onCancelClicked();
                                              });
}

void RecordCalendarController::setShadowText(std::string_view text)
{
    if (m_popUp)
        m_popUp->setShadowText(text);
}

void RecordCalendarController::onPopButtonClicked(int tag)
{
    // The button's tag becomes the day's value as is; valueOf reads it back only if it lies
    // between 0 and kPill. With no tapped date, nothing is stored but the pop-up still closes.
    if (m_selectedDate)
        m_historyDict[daymarks::dayKey(*m_selectedDate)] = tag;
    m_monthView->reload();
    onCancelClicked();
}

void RecordCalendarController::onCancelClicked()
{
    if (m_popUp)
        m_popUp->hide();
    // The calendar redraws and takes taps again after a choice or a cancel.
    m_monthView->reload();
    m_monthView->setUserInteractionEnabled(true);
}

void RecordCalendarController::buildRecordSucceedView()
{
    // The shared screen is the target of both panel buttons.
    m_recordSucceedView = std::make_shared<UpdateSucceedView>("记录成功", "继续记录", "查看图表");
    const auto screen = self();
    m_recordSucceedView->recordOther()->addTarget(
        screen, &RecordCalendarController::onRecordOtherClicked, ui::kControlEventTouchUpInside);
    m_recordSucceedView->viewCharButton()->addTarget(
        screen, &RecordCalendarController::onViewChartClicked, ui::kControlEventTouchUpInside);
}
