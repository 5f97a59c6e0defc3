#include "core/CycleNotification.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/TowelNotificationSetting.h"
#include "core/Utility.h"
#include "core/ZolAppDelegate.h"
#include "dispatch/Queue.h"
#include "foundation/Calendar.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/TimeZone.h"
#include "uikit/Application.h"

namespace {

// Times of day, in seconds after a day's start.
constexpr double kOvulationTime = 44400;     // 12:20
constexpr double kUpdateTime = 76800;        // 21:20
constexpr double kTooLateTime = 51000;       // 14:10
constexpr double kPregnancyTime = 41400;     // 11:30, added to one second before midnight
constexpr double kOneWeekBeforeTime = 43800; // 12:10
constexpr double k50DaysTime = 43260;        // 12:01
constexpr double kSecondsPerHour = 3600;
constexpr double kSecondsPerMinute = 60;

constexpr int64_t kBadgeNumber = 1;
constexpr const char* kTowelEventId = "event id";
constexpr const char* kTowelSound = "jingqi2.wav";
// The period's first day and the two after it get pad-change reminders.
constexpr int kTowelDays = 3;
// Measuring reminders cover today and the nine days after it.
constexpr int kMeasuringDays = 10;
// End-date prompts: the expected end and the four days after it.
constexpr int kEndDatePrompts = 5;
// Overdue prompts: ten, ten days apart.
constexpr int kTooLatePrompts = 10;
constexpr int kTooLateStep = 10;
// The 50-day prompts: from 50 days after the start, every three days up to 27 days later.
constexpr int k50DaysFirstOffset = 50;
constexpr int k50DaysStep = 3;
constexpr int k50DaysLastOffset = 27;
// The week-before prompt: seven days before the expected next period.
constexpr int kOneWeekBeforeDays = 7;

constexpr const char* kStartDateText = "月经来了吗？记得更新哦~";
constexpr const char* kEndDateText = "月经结束了吗？记得更新哦~";
constexpr const char* kTooLateText = "月经还没来吗？";
constexpr const char* kTowelText = "更换卫生巾的时间到了！";
constexpr const char* kPregnancyText = "怀孕期间，要补充叶酸（蔬菜）和铁（牛肉）。";
constexpr const char* kOneWeekBeforeText =
    "您的月经预计将在7天后到来，这几天请勤洗头，购买好卫生巾";
constexpr const char* k50DaysText =
    "了解自己的身体规律，需要持之以恒。您已经连续50天没有更新月经了，"
    "请更新下最近一次的月经吧";

struct OvulationDay {
    int daysFromCycleEnd;
    const char* text;
};
constexpr std::array<OvulationDay, 4> kOvulationDays{{
    {-19, "今天排卵期开始了，还有10天，易受孕，请小心"},
    {-18, "今天是排卵期的第2天，还有9天，易受孕，请小心"},
    {-17, "今天是排卵期的第3天，还有8天，易受孕，请小心"},
    {-9, "今天排卵期结束了，不易受孕"},
}};

struct MeasuringKind {
    const char* timeKey;
    const char* text;
};
constexpr std::array<MeasuringKind, 4> kMeasuringKinds{{
    {"temp_remind_time", "基础温度提醒"},
    {"cerv_remind_time", "宫颈粘液提醒"},
    {"prog_remind_time", "排卵试纸提醒"},
    {"spit_remind_time", "唾液结晶提醒"},
}};

// What the regularity level sets: the start-date prompts' step and last offset, and the
// overdue prompts' first offset, in days from the expected period start.
struct Regularity {
    int startDateStep;
    int startDateLastOffset;
    int tooLateFirstOffset;
};

Regularity regularityForLevel(int64_t level)
{
    switch (level) {
    case 1: return {1, 18, 19};
    case 2: return {2, 35, 36};
    default: return {1, 9, 10};
    }
}

// Rebuilds and the other whole-schedule changes hold the mutex for their cancel-and-schedule;
// each takes a ticket when it starts, and one whose ticket is no longer the latest when it gets
// the mutex has been overtaken and does nothing (the later one writes the whole set anyway).
struct RebuildState {
    std::mutex mutex;
    std::atomic<uint64_t> latestTicket{0};
    std::mutex observerMutex;
    std::function<void()> waitObserver;
};

RebuildState& rebuildState()
{
    static ns::NoDestructor<RebuildState> state;
    return *state;
}

// Where the main thread's whole-schedule changes run, so that it never waits for a rebuild.
const dispatch::QueuePtr& reminderQueue()
{
    static ns::NoDestructor<dispatch::QueuePtr> queue(
        dispatch::makeSerialQueue("CycleNotification"));
    return *queue;
}

// Takes the rebuilds' mutex, telling the test observer when another change holds it.
std::unique_lock<std::mutex> lockRebuilds()
{
    RebuildState& state = rebuildState();
    std::unique_lock lock(state.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::function<void()> observer;
        {
            std::lock_guard observerLock(state.observerMutex);
            observer = state.waitObserver;
        }
        if (observer)
            observer();
        lock.lock();
    }
    return lock;
}

uint64_t startRebuild()
{
    return ++rebuildState().latestTicket;
}

void runUnlessOvertaken(uint64_t ticket, const std::function<void()>& change)
{
    auto lock = lockRebuilds();
    if (ticket != rebuildState().latestTicket.load()) {
        NS_TRACE("a later change of the reminders has started; this one is dropped");
        return;
    }
    change();
}

// The delegate that schedules; none when the application has no ZolAppDelegate. Off the main
// thread, the reference handed out is let go on the main thread: the application may drop its
// own while a rebuild runs (as the process ends), and the worker must never be the one that
// ends the delegate, whose windows and screens can only be taken down on the main thread.
std::shared_ptr<ZolAppDelegate> scheduler()
{
    auto delegate = std::dynamic_pointer_cast<ZolAppDelegate>(Utility::appDelegate());
    if (!delegate) {
        ns::log("CycleNotification: the application has no ZolAppDelegate to schedule the "
                "reminders with; the reminders stay as they are");
        return delegate;
    }
    if (ns::isMainThread())
        return delegate;
    ZolAppDelegate* scheduling = delegate.get();
    return std::shared_ptr<ZolAppDelegate>(
        scheduling, [held = std::move(delegate)](ZolAppDelegate*) mutable {
            auto box = std::make_shared<std::shared_ptr<ZolAppDelegate>>(std::move(held));
            dispatch::async(dispatch::mainQueue(), [box] { box->reset(); });
            if (box.use_count() == 1) {
                // The main loop took nothing: the process is ending. The delegate stays to the
                // end rather than being taken down here.
                static ns::NoDestructor<std::mutex> mutex;
                static ns::NoDestructor<std::vector<std::shared_ptr<ZolAppDelegate>>> keptToTheEnd;
                std::lock_guard lock(*mutex);
                keptToTheEnd->push_back(std::move(*box));
            }
        });
}

std::shared_ptr<MenstruationObject> storedRecord()
{
    return MenstruationService::sharedMenstruationService()->getSystemMenEx();
}

// 00:00 of the date's day. The record's dates are calendar dates, but a record made on the
// device starts at the moment it was made; every time of day counts from the day's start.
ns::Date dayOf(ns::Date date)
{
    return ns::Calendar(ns::TimeZone::defaultTimeZone()).startOfDayForDate(date);
}

std::optional<ns::Date> dayOf(const std::optional<ns::Date>& date)
{
    return date ? std::optional(dayOf(*date)) : std::nullopt;
}

std::optional<ns::Date> addingDays(const std::optional<ns::Date>& day, int64_t days)
{
    if (!day)
        return std::nullopt;
    return zol::dateByAddingDay(*day, static_cast<int>(days));
}

// The wall-clock time `secondsIntoDay` after the day's midnight: on a day whose clocks change,
// 12:20 stays 12:20 (adding the seconds would give 13:20 or 11:20). A time the change skips
// falls back to the plain sum.
ns::Date atTimeOfDay(ns::Date day, double secondsIntoDay)
{
    ns::Calendar calendar(ns::TimeZone::defaultTimeZone());
    ns::DateComponents components = calendar.components(
        ns::CalendarUnit::year | ns::CalendarUnit::month | ns::CalendarUnit::day, day);
    const auto seconds = static_cast<int64_t>(secondsIntoDay);
    components.hour = static_cast<int>(seconds / 3600);
    components.minute = static_cast<int>(seconds / 60 % 60);
    components.second = static_cast<int>(seconds % 60);
    return calendar.dateFromComponents(components).value_or(day.addingTimeInterval(secondsIntoDay));
}

void remind(const ZolAppDelegate& delegate, ns::Date instant, std::string_view text)
{
    delegate.setNotification(instant, zol::localize(text), kBadgeNumber);
}

// The reminder at `time` on the day, when the day is tomorrow or later.
void remindOnDay(const ZolAppDelegate& delegate, const std::optional<ns::Date>& day, double time,
                 std::string_view text)
{
    if (CycleNotification::validDate(day))
        remind(delegate, atTimeOfDay(*day, time), text);
}

void ovulation(const ZolAppDelegate& delegate, const MenstruationObject& record)
{
    auto cycleEnd = addingDays(dayOf(record.startDate()), record.cycle().value_or(0));
    for (const OvulationDay& day : kOvulationDays)
        remindOnDay(delegate, addingDays(cycleEnd, day.daysFromCycleEnd), kOvulationTime, day.text);
}

void updateStartDate(const ZolAppDelegate& delegate, const MenstruationObject& record)
{
    Regularity regularity = regularityForLevel(MenstruationGuiLv::getFromSystem().value());
    auto expected = dayOf(record.expectedCycleEndDate());
    for (int offset = 0; offset <= regularity.startDateLastOffset;
         offset += regularity.startDateStep)
        remindOnDay(delegate, addingDays(expected, offset), kUpdateTime, kStartDateText);
}

void updateEndDate(const ZolAppDelegate& delegate, const MenstruationObject& record)
{
    auto expected = dayOf(record.expectedPeriodEndDate());
    for (int offset = 0; offset < kEndDatePrompts; ++offset)
        remindOnDay(delegate, addingDays(expected, offset), kUpdateTime, kEndDateText);
}

void towelChangeInDate(const ZolAppDelegate& delegate, ns::Date day,
                       const TowelNotificationSetting& setting)
{
    int64_t interval = setting.intervalInHour();
    // The hour loop needs a positive step; the settings screen never stores less than 2 hours.
    if (interval <= 0) {
        ns::log("CycleNotification: the pad-change interval %lld is not positive; no pad-change "
                "reminders",
                static_cast<long long>(interval));
        return;
    }
    for (int64_t hour = setting.startTimeInHour(); hour <= setting.endTimeInHour();
         hour += interval) {
        ns::Date instant = atTimeOfDay(day, static_cast<double>(hour) * kSecondsPerHour);
        if (CycleNotification::validTime(instant))
            delegate.setNotification(instant, zol::localize(kTowelText), kBadgeNumber,
                                     kTowelEventId, kTowelSound);
    }
}

void towelChange(const ZolAppDelegate& delegate, const MenstruationObject& record)
{
    auto setting = TowelNotificationSetting::getFromSystem();
    if (!setting.enable())
        return;
    auto first = dayOf(record.startDate());
    for (int offset = 0; offset < kTowelDays; ++offset)
        if (auto day = addingDays(first, offset))
            towelChangeInDate(delegate, *day, setting);
}

void tooLate(const ZolAppDelegate& delegate, const MenstruationObject& record)
{
    Regularity regularity = regularityForLevel(MenstruationGuiLv::getFromSystem().value());
    auto first = addingDays(dayOf(record.expectedCycleEndDate()), regularity.tooLateFirstOffset);
    for (int prompt = 0; prompt < kTooLatePrompts; ++prompt)
        remindOnDay(delegate, addingDays(first, prompt * kTooLateStep), kTooLateTime, kTooLateText);
}

void ovulationGuess(const ZolAppDelegate& delegate, const MenstruationObject& record)
{
    if (!UserPregnancy::getFromSystem().isNotPregnant())
        return;
    auto periodStart = dayOf(record.startDate());
    auto periodEnd = addingDays(periodStart, record.bloodDuration().value_or(0));
    ns::Date today = zol::todayMidnight();
    for (const MeasuringKind& kind : kMeasuringKinds) {
        ns::Value stored = Utility::getUD(kind.timeKey);
        if (stored.isNil())
            continue;
        std::string time = stored.stringValue();
        double timeOfDay =
            static_cast<double>(CycleNotification::getHourFromStr(time)) * kSecondsPerHour +
            static_cast<double>(CycleNotification::getMinuteFromStr(time)) * kSecondsPerMinute;
        for (int offset = 0; offset < kMeasuringDays; ++offset) {
            ns::Date day = zol::dateByAddingDay(today, offset);
            bool inPeriod = periodStart && periodEnd && day >= *periodStart && day < *periodEnd;
            if (inPeriod)
                continue;
            ns::Date instant = atTimeOfDay(day, timeOfDay);
            // A notification whose time has passed would fire at once, on every rebuild.
            if (CycleNotification::validTime(instant))
                remind(delegate, instant, kind.text);
        }
    }
}

void cancelEverything()
{
    const auto& application = ui::Application::sharedApplication();
    application->cancelAllLocalNotifications();
    application->setApplicationIconBadgeNumber(0);
}

void rebuild()
{
    auto record = storedRecord();
    if (!record)
        return;
    auto delegate = scheduler();
    if (!delegate)
        return;
    cancelEverything();
    ovulation(*delegate, *record);
    updateStartDate(*delegate, *record);
    if (!record->haveUpdateEndDate())
        updateEndDate(*delegate, *record);
    towelChange(*delegate, *record);
    tooLate(*delegate, *record);
    ovulationGuess(*delegate, *record);
}

void pregnancy()
{
    auto delegate = scheduler();
    if (!delegate)
        return;
    cancelEverything();
    ns::Date first = atTimeOfDay(zol::tomorrowMidnight(), kPregnancyTime - 1);
    delegate->setNotificationWithRepeat(first, zol::localize(kPregnancyText), kBadgeNumber);
}

// Runs one family under the rebuilds' mutex, so that it never lands between a rebuild's cancel
// and its schedule.
void addFamily(void (*family)(const ZolAppDelegate&, const MenstruationObject&))
{
    auto lock = lockRebuilds();
    auto record = storedRecord();
    if (!record)
        return;
    if (auto delegate = scheduler())
        family(*delegate, *record);
}

} // namespace

void CycleNotification::setupNotifications()
{
    runUnlessOvertaken(startRebuild(), rebuild);
}

void CycleNotification::setupPregNotifications()
{
    uint64_t ticket = startRebuild();
    dispatch::async(reminderQueue(), [ticket] { runUnlessOvertaken(ticket, pregnancy); });
}

void CycleNotification::cancelAllLocalNotifications()
{
    uint64_t ticket = startRebuild();
    dispatch::async(reminderQueue(), [ticket] { runUnlessOvertaken(ticket, cancelEverything); });
}

void CycleNotification::setupOvulation()
{
    addFamily(ovulation);
}

void CycleNotification::setupUpdateStartDate()
{
    addFamily(updateStartDate);
}

void CycleNotification::setupUpdateEndDate()
{
    addFamily(updateEndDate);
}

void CycleNotification::setupTowelChange()
{
    addFamily(towelChange);
}

void CycleNotification::setupTooLateNotifi()
{
    addFamily(tooLate);
}

void CycleNotification::setupOvulationGuessNotification()
{
    addFamily(ovulationGuess);
}

void CycleNotification::setupTowelChangeInDate(ns::Date date,
                                               const TowelNotificationSetting& forSetting)
{
    auto lock = lockRebuilds();
    if (auto delegate = scheduler())
        towelChangeInDate(*delegate, date, forSetting);
}

bool CycleNotification::validDate(std::optional<ns::Date> date)
{
    if (!date)
        return false;
    ns::Date lastMomentOfToday = zol::tomorrowMidnight().addingTimeInterval(-1);
    return *date > lastMomentOfToday;
}

bool CycleNotification::validTime(std::optional<ns::Date> date)
{
    return date && *date > ns::Date::now();
}

int64_t CycleNotification::getHourFromStr(std::string_view text)
{
    return ns::Value(text.substr(0, text.find(':'))).integerValue();
}

int64_t CycleNotification::getMinuteFromStr(std::string_view text)
{
    size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return 0;
    return ns::Value(text.substr(colon + 1)).integerValue();
}

void CycleNotification::setupOneWeekBeforeNextCycle()
{
    addFamily([](const ZolAppDelegate& delegate, const MenstruationObject& record) {
        auto day =
            addingDays(dayOf(record.startDate()), record.cycle().value_or(0) - kOneWeekBeforeDays);
        remindOnDay(delegate, day, kOneWeekBeforeTime, kOneWeekBeforeText);
    });
}

void CycleNotification::setup50DaysUpdate()
{
    addFamily([](const ZolAppDelegate& delegate, const MenstruationObject& record) {
        auto start = dayOf(record.startDate());
        for (int offset = 0; offset <= k50DaysLastOffset; offset += k50DaysStep) {
            auto day = addingDays(start, k50DaysFirstOffset + offset);
            if (!day)
                continue;
            // Here the test is of the timed instant, not of the day.
            ns::Date instant = atTimeOfDay(*day, k50DaysTime);
            if (validDate(instant))
                remind(delegate, instant, k50DaysText);
        }
    });
}

void CycleNotification::setupCesuan() {}

void CycleNotification::setWaitObserverForTesting(std::function<void()> observer)
{
    std::lock_guard lock(rebuildState().observerMutex);
    rebuildState().waitObserver = std::move(observer);
}
