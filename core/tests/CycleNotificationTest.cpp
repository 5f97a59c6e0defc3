/*
 * Tests how CycleNotification schedules cycle reminders. Each test stores a MenstruationObject
 * record and some settings through the fixture's helpers, calls one or more setup functions, then
 * compares the application's scheduled local notifications with expected lines. describe renders
 * each notification as one line, and daily and offsets build the expected lines. The fixture fixes
 * the zone, the clock, the language and the delegate, so every text and time is predictable. The
 * last test uses Gate to pause a rebuild on a worker thread and checks that overlapping rebuilds
 * leave the set of the last one started.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/CycleNotification.h"
#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/TowelNotificationSetting.h"
#include "core/Utility.h"
#include "core/ZolAppDelegate.h"
#include "foundation/Bundle.h"
#include "foundation/Calendar.h"
#include "foundation/DateFormatter.h"
#include "foundation/Format.h"
#include "foundation/MainThread.h"
#include "foundation/Thread.h"
#include "foundation/TimeZone.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/LocalNotification.h"

namespace {

using Lines = std::vector<std::string>;

// Expected alert bodies, compared as whole strings, so they must match the zh-Hans texts byte for
// byte.
constexpr const char* kStartText = "月经来了吗？记得更新哦~";
constexpr const char* kEndText = "月经结束了吗？记得更新哦~";
constexpr const char* kLateText = "月经还没来吗？";
constexpr const char* kTowelText = "更换卫生巾的时间到了！";
// What describe appends to a pad-change reminder: its non-default sound and its one-key user info.
// The leading space joins it to the body.
constexpr const char* kPadExtras = " sound=jingqi2.wav {ToDoItemKey=event id}";

const std::shared_ptr<ui::Application>& application()
{
    return ui::Application::sharedApplication();
}

// A notification as one line: its local fire time and body, then whatever differs from an
// ordinary reminder (default sound, no repeat, badge 1, action "打开", the device's zone, no
// user info).
std::string describe(const ui::LocalNotification& notification)
{
    // The format drops the year, so expected lines give only month, day and wall time in the
    // default zone.
    ns::DateFormatter formatter;
    formatter.setDateFormat("MM-dd HH:mm:ss");
    // A notification with no fire date prints "no date" rather than failing the dereference.
    std::string line = notification.fireDate() ? formatter.stringFromDate(*notification.fireDate())
                                               : std::string("no date");
    line += " " + notification.alertBody();
    // soundName is optional: an empty one is unequal to the default name, so it prints
    // "sound=none".
    if (notification.soundName() != std::string(ui::LocalNotification::kDefaultSoundName))
        line += " sound=" + notification.soundName().value_or("none");
    // Weekly is spelled out because the pregnancy reminder uses it; any other interval prints its
    // enum value as a number.
    if (notification.repeatInterval() == ui::LocalNotification::RepeatInterval::Week)
        line += " weekly";
    else if (notification.repeatInterval() != ui::LocalNotification::RepeatInterval::None)
        line += ns::format(" repeat=%d", static_cast<int>(notification.repeatInterval()));
    if (notification.applicationIconBadgeNumber() != 1)
        line += ns::format(" badge=%lld",
                           static_cast<long long>(notification.applicationIconBadgeNumber()));
    if (notification.alertAction() != "打开")
        line += " action=" + notification.alertAction();
    // Only a zone other than the current default is printed, so a test that swaps the default zone
    // still sees nothing extra.
    if (notification.timeZone() != ns::TimeZone::defaultTimeZone())
        line += " zone=" + (notification.timeZone() ? notification.timeZone()->name() : "none");
    // Pairs follow the order keys() returns, with no separator, which is unambiguous only for the
    // one-key dictionaries the tests expect.
    if (auto info = notification.userInfo()) {
        line += " {";
        for (const auto& key : info->keys())
            line += key + "=" + info->get(key).description();
        line += "}";
    }
    return line;
}

// Lines keep the application's scheduled order, so each expected list also asserts the order of
// scheduling.
Lines scheduledLines()
{
    Lines lines;
    for (const auto& notification : application()->scheduledLocalNotifications())
        lines.push_back(describe(notification));
    return lines;
}

class CycleNotificationTest : public ::testing::Test {
protected:
    // The language is forced so translated bodies match the constants. The delegate is set
    // because, without one, setupNotifications leaves everything as it was.
    void SetUp() override
    {
        zol::setCurrentLanguageProvider([] { return std::string("zh-Hans"); });
        application()->setDelegate(delegate);
    }
    // Clears any observer the overlap test installed, so its lambda never runs in a later test.
    void TearDown() override { CycleNotification::setWaitObserverForTesting(nullptr); }

    // A local time in the test's zone.
    static ns::Date at(int month, int day, int hour = 0, int minute = 0, int second = 0)
    {
        // Every test date is in 2015. localDate builds it in whatever zone is currently the
        // default.
        return ns::testing::localDate(2015, month, day, hour, minute, second);
    }

    // "MM-dd HH:mm:00 text" for each day `first` + offset.
    static Lines daily(ns::Date first, const std::vector<int>& offsets, const char* time,
                       const std::string& text, const std::string& extras = "")
    {
        // For example, daily(at(7, 3), offsets(0, 2), "21:20:00", kStartText) gives lines for
        // 07-03, 07-04 and 07-05 at 21:20.
        Lines lines;
        for (int offset : offsets)
            lines.push_back(zol::formatTo(zol::dateByAddingDay(first, offset), "MM-dd") + " " +
                            time + " " + text + extras);
        return lines;
    }

    // Both ends are included: offsets(10, 100, 10) is 10, 20, …, 100, ten values.
    static std::vector<int> offsets(int first, int last, int step = 1)
    {
        std::vector<int> result;
        for (int offset = first; offset <= last; offset += step)
            result.push_back(offset);
        return result;
    }

    // Dates are stored with their time of day as given, which the midday-start test relies on.
    // state defaults to 10.
    static void storeRecord(ns::Date start, int64_t cycle, int64_t bloodDuration,
                            std::optional<ns::Date> expectedCycleEnd,
                            std::optional<ns::Date> expectedPeriodEnd, int64_t state = 10)
    {
        MenstruationObject record;
        record.setStartDate(start);
        record.setCycle(cycle);
        record.setBloodDuration(bloodDuration);
        record.setExpectedCycleEndDate(expectedCycleEnd);
        record.setExpectedPeriodEndDate(expectedPeriodEnd);
        record.setState(state);
        record.setStatus(21006);
        record.persistence();
    }

    // Read-modify-write of the regularity level, so only its value changes before it is saved.
    static void setLevel(int64_t level)
    {
        auto setting = MenstruationGuiLv::getFromSystem();
        setting.setValue(level);
        setting.saveToSystem();
    }

    // nullopt removes the setting outright, which the measuring test treats apart from a stored 0.
    static void setPregnancy(std::optional<int64_t> value)
    {
        if (!value) {
            UserPregnancy::removeFromSystem();
            return;
        }
        auto setting = UserPregnancy::getFromSystem();
        setting.setValue(*value);
        setting.saveToSystem();
    }

    // Clears what earlier cases of a table scheduled, so each case sees only its own reminders.
    static void restart() { application()->cancelAllLocalNotifications(); }

    // Members initialize in declaration order, so the zone is in force before clock's initializer
    // calls at().
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    // Wednesday 10 June 2015, 10:30 in Shanghai.
    ns::testing::ManualClock clock{at(6, 10, 10, 30)};
    std::shared_ptr<ZolAppDelegate> delegate = std::make_shared<ZolAppDelegate>();
};

TEST_F(CycleNotificationTest,
       rebuild_schedules_every_family_in_order_and_skips_end_prompts_once_given)
{
    // A 28-day cycle that started five days ago, its period expected to end today.
    ns::Date start = at(6, 5);
    // 5 June plus the 28-day cycle.
    ns::Date expectedStart = at(7, 3);
    storeRecord(start, 28, 5, expectedStart, at(6, 10));
    setLevel(0);
    // A reminder that exists before the rebuild must be gone after it, so the rebuild has to
    // cancel first.
    ui::LocalNotification old;
    old.setFireDate(at(6, 12, 8));
    old.setAlertBody("old");
    application()->scheduleLocalNotification(old);
    // A badge of 4 checks that the rebuild resets it to 0.
    application()->setApplicationIconBadgeNumber(4);

    CycleNotification::setupNotifications();

    // The window runs from 14 to 24 June, 19 days before to 9 days before the expected start. Only
    // its first three days and its end are announced.
    Lines ovulation{
        "06-14 12:20:00 今天排卵期开始了，还有10天，易受孕，请小心",
        "06-15 12:20:00 今天是排卵期的第2天，还有9天，易受孕，请小心",
        "06-16 12:20:00 今天是排卵期的第3天，还有8天，易受孕，请小心",
        "06-24 12:20:00 今天排卵期结束了，不易受孕",
    };
    Lines startPrompts = daily(expectedStart, offsets(0, 9), "21:20:00", kStartText);
    // The expected end is today: its prompt would be today, so the first is tomorrow.
    Lines endPrompts = daily(at(6, 10), offsets(1, 4), "21:20:00", kEndText);
    // Ten late prompts, every 10 days from 13 July to 11 October (3 July plus 100 days).
    Lines latePrompts = daily(expectedStart, offsets(10, 100, 10), "14:10:00", kLateText);

    Lines expected;
    // Families are concatenated in the order the rebuild is expected to schedule them.
    for (const Lines* family : {&ovulation, &startPrompts, &endPrompts, &latePrompts})
        expected.insert(expected.end(), family->begin(), family->end());
    EXPECT_EQ(scheduledLines(), expected);
    EXPECT_EQ(application()->applicationIconBadgeNumber(), 0);

    // The period's end given (state 20): the same without the end-date prompts.
    storeRecord(start, 28, 5, expectedStart, at(6, 10), 20);
    CycleNotification::setupNotifications();
    expected.clear();
    for (const Lines* family : {&ovulation, &startPrompts, &latePrompts})
        expected.insert(expected.end(), family->begin(), family->end());
    EXPECT_EQ(scheduledLines(), expected);
}

TEST_F(CycleNotificationTest, a_record_started_during_the_day_counts_from_that_day)
{
    // A record made on the device starts at the moment it was made: its reminders are those of
    // its day's midnight.
    storeRecord(at(6, 5), 28, 5, at(7, 3), at(6, 10));
    CycleNotification::setupNotifications();
    Lines fromMidnight = scheduledLines();
    ASSERT_FALSE(fromMidnight.empty());

    // Every date carries the same 21:47:13, so a rebuild that did not count from midnight would
    // move every reminder.
    storeRecord(at(6, 5, 21, 47, 13), 28, 5, at(7, 3, 21, 47, 13), at(6, 10, 21, 47, 13));
    CycleNotification::setupNotifications();
    EXPECT_EQ(scheduledLines(), fromMidnight);
}

TEST_F(CycleNotificationTest, reminders_keep_their_wall_time_across_a_clock_change)
{
    // New York moves its clocks forward on Sunday 8 March 2015, inside the ovulation window.
    ns::TimeZone::ScopedDefault newYork{*ns::TimeZone::named("America/New_York")};
    // 1 March 2015, 10:30 New York time, before the shift to daylight time.
    clock.set(ns::testing::localDate(2015, 3, 1, 10, 30));
    storeRecord(ns::testing::localDate(2015, 2, 25), 28, 5, ns::testing::localDate(2015, 3, 25),
                ns::testing::localDate(2015, 3, 2));
    // Only the ovulation family is scheduled here. Its window starts 6 March, 19 days before the
    // 25 March expected start, as 14 June is before 3 July.
    CycleNotification::setupOvulation();
    EXPECT_EQ(scheduledLines(), (Lines{
                                    "03-06 12:20:00 今天排卵期开始了，还有10天，易受孕，请小心",
                                    "03-07 12:20:00 今天是排卵期的第2天，还有9天，易受孕，请小心",
                                    "03-08 12:20:00 今天是排卵期的第3天，还有8天，易受孕，请小心",
                                    "03-16 12:20:00 今天排卵期结束了，不易受孕",
                                }));
}

TEST_F(CycleNotificationTest, start_date_and_overdue_prompts_follow_the_regularity_level)
{
    struct Case {
        int64_t level;
        int expectedInDays; // from today
        std::vector<int> startOffsets;
        int firstLateOffset;
    };
    // Level 0 gives ten daily start prompts and late ones from day 10. Level 1 gives nineteen,
    // late from 19. Level 2 gives every other day to 34, late from 36. Level 7 acts like 0.
    const Case cases[] = {
        {0, 1, offsets(0, 9), 10},
        {1, 1, offsets(0, 18), 19},
        {2, 1, offsets(0, 34, 2), 36},
        {7, 1, offsets(0, 9), 10},
        // Expected today: nothing today, the next prompt of the step is the first.
        {0, 0, offsets(1, 9), 10},
        {1, 0, offsets(1, 18), 19},
        {2, 0, offsets(2, 34, 2), 36},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(ns::format("level %lld, expected in %d days",
                                static_cast<long long>(test.level), test.expectedInDays));
        restart();
        // Either tomorrow, 11 June, or today.
        ns::Date expectedStart = zol::dateByAddingDay(at(6, 10), test.expectedInDays);
        // No expected period end is stored; only the start and overdue families are set up below.
        storeRecord(at(5, 13), 28, 5, expectedStart, std::nullopt);
        setLevel(test.level);

        CycleNotification::setupUpdateStartDate();
        CycleNotification::setupTooLateNotifi();

        Lines expected = daily(expectedStart, test.startOffsets, "21:20:00", kStartText);
        // Ten overdue prompts, 10 days apart, from the first late offset for that level.
        Lines late =
            daily(expectedStart, offsets(test.firstLateOffset, test.firstLateOffset + 90, 10),
                  "14:10:00", kLateText);
        expected.insert(expected.end(), late.begin(), late.end());
        EXPECT_EQ(scheduledLines(), expected);
    }
}

TEST_F(CycleNotificationTest, pad_changes_on_the_first_three_days_at_the_set_hours_still_ahead)
{
    // The period starts today, so its first three days are 10, 11 and 12 June.
    storeRecord(at(6, 10), 28, 5, at(7, 8), at(6, 15));
    auto setting = TowelNotificationSetting::getFromSystem();
    EXPECT_FALSE(setting.enable()) << "off until switched on";
    setting.setEnable(true);
    setting.saveToSystem();
    // Kept as one list: start, end, interval, switch.
    EXPECT_EQ(Utility::getUD("TowelNotificationSetting"), ns::Value(ns::Array{9, 18, 3, true}));

    CycleNotification::setupTowelChange();
    // Run at 10:30: today's 9:00 has passed.
    Lines expected = daily(at(6, 10), {0}, "12:00:00", kTowelText, kPadExtras);
    for (const char* time : {"15:00:00", "18:00:00"})
        expected.push_back(daily(at(6, 10), {0}, time, kTowelText, kPadExtras)[0]);
    for (int day : {1, 2})
        for (const char* time : {"09:00:00", "12:00:00", "15:00:00", "18:00:00"})
            expected.push_back(daily(at(6, 10), {day}, time, kTowelText, kPadExtras)[0]);
    EXPECT_EQ(scheduledLines(), expected);
    // The sound they name is the app's own chime, in its bundle.
    for (const auto& notification : application()->scheduledLocalNotifications()) {
        const std::string sound = notification.soundName().value_or("");
        // The name splits at its last dot into resource name and extension for pathForResource; a
        // name without a dot fails at once.
        const size_t dot = sound.rfind('.');
        ASSERT_NE(dot, std::string::npos) << sound;
        auto path =
            ns::Bundle::mainBundle()->pathForResource(sound.substr(0, dot), sound.substr(dot + 1));
        ASSERT_TRUE(path) << sound << " is not in the bundle";
        EXPECT_TRUE(path->ends_with("/" + sound)) << *path;
    }

    struct Case {
        const char* what;
        int64_t start, end, interval;
        bool enable;
        Lines expected;
    };
    // Settings that would give no sensible hours schedule nothing. Equal start and end give one
    // reminder per day; 20:00 is still ahead at 10:30, so today counts.
    const Case cases[] = {
        {"switched off", 9, 18, 3, false, {}},
        {"a zero interval would never end", 9, 18, 0, true, {}},
        {"a negative interval", 9, 18, -2, true, {}},
        {"start after end", 19, 18, 2, true, {}},
        {"start equal to end", 20, 20, 4, true,
         daily(at(6, 10), {0, 1, 2}, "20:00:00", kTowelText, kPadExtras)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        restart();
        setting.setStartTimeInHour(test.start);
        setting.setEndTimeInHour(test.end);
        setting.setIntervalInHour(test.interval);
        setting.setEnable(test.enable);
        // Saved before each call, since setupTowelChange reads the stored setting, not this local
        // copy.
        setting.saveToSystem();
        CycleNotification::setupTowelChange();
        EXPECT_EQ(scheduledLines(), test.expected);
    }
}

TEST_F(CycleNotificationTest, measuring_reminders_outside_the_period_from_the_next_time_ahead)
{
    // A remind time is stored as "HH:mm" text. Pregnancy 1 gives only the temperature reminder, as
    // the first table expects.
    Utility::setUD("temp_remind_time", "07:30");
    setPregnancy(1);
    const std::string temperature = "基础温度提醒";

    struct Case {
        const char* what;
        ns::Date now;
        ns::Date periodStart;
        Lines expected;
    };
    // The last day scheduled is 19 June in each case, so skipped days shorten the list instead of
    // moving it.
    const Case cases[] = {
        {"period over, run at 06:00", at(6, 10, 6), at(5, 20),
         daily(at(6, 10), offsets(0, 9), "07:30:00", temperature)},
        // Today's 07:30 has passed: scheduling it would fire it at once.
        {"period over, run at 10:30", at(6, 10, 10, 30), at(5, 20),
         daily(at(6, 10), offsets(1, 9), "07:30:00", temperature)},
        // The period runs from yesterday through 13 June.
        {"inside the period", at(6, 10, 6), at(6, 9),
         daily(at(6, 10), offsets(4, 9), "07:30:00", temperature)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        restart();
        clock.set(test.now);
        storeRecord(test.periodStart, 28, 5, std::nullopt, std::nullopt);
        CycleNotification::setupOvulationGuessNotification();
        EXPECT_EQ(scheduledLines(), test.expected);
    }

    // The four kinds, in their order; a time without minutes is on the hour.
    clock.set(at(6, 10, 6));
    storeRecord(at(5, 20), 28, 5, std::nullopt, std::nullopt);
    Utility::setUD("cerv_remind_time", "21:05");
    // Hour only, parsed as 09:00.
    Utility::setUD("prog_remind_time", "9");
    Utility::setUD("spit_remind_time", "12:00");
    for (std::optional<int64_t> pregnancy :
         {std::optional<int64_t>(-1), std::optional<int64_t>(0), std::optional<int64_t>()}) {
        SCOPED_TRACE(pregnancy ? ns::format("pregnancy %lld", static_cast<long long>(*pregnancy))
                               : std::string("pregnancy never set"));
        restart();
        setPregnancy(pregnancy);
        CycleNotification::setupOvulationGuessNotification();
        Lines expected;
        // Only -1 gives all four kinds, in this order. Both 0 and an absent setting give none.
        if (pregnancy == -1) {
            for (auto [time, text] :
                 {std::pair{"07:30:00", "基础温度提醒"}, std::pair{"21:05:00", "宫颈粘液提醒"},
                  std::pair{"09:00:00", "排卵试纸提醒"}, std::pair{"12:00:00", "唾液结晶提醒"}}) {
                Lines kind = daily(at(6, 10), offsets(0, 9), time, text);
                expected.insert(expected.end(), kind.begin(), kind.end());
            }
        }
        EXPECT_EQ(scheduledLines(), expected);
    }
}

TEST_F(CycleNotificationTest, pregnancy_mode_leaves_one_weekly_reminder_and_cancel_clears_all)
{
    storeRecord(at(6, 5), 28, 5, at(7, 3), at(6, 10));
    CycleNotification::setupNotifications();
    ASSERT_FALSE(application()->scheduledLocalNotifications().empty());
    // A badge of 3 checks that pregnancy mode resets it.
    application()->setApplicationIconBadgeNumber(3);

    CycleNotification::setupPregNotifications();
    // The wait is on the main loop, since the test checks the result only after the loop runs, not
    // on return.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([] {
        return application()->scheduledLocalNotifications().size() == 1 &&
               application()->applicationIconBadgeNumber() == 0;
    }));
    // Tomorrow 00:00 less a second plus 11:30 is 11:29:59; the minute is what fires.
    EXPECT_EQ(scheduledLines(),
              (Lines{"06-11 11:29:00 怀孕期间，要补充叶酸（蔬菜）和铁（牛肉）。 weekly"}));

    application()->setApplicationIconBadgeNumber(2);
    // Cancel must empty both the schedule and the badge, again observed through the main loop.
    CycleNotification::cancelAllLocalNotifications();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([] {
        return application()->scheduledLocalNotifications().empty() &&
               application()->applicationIconBadgeNumber() == 0;
    }));
}

TEST_F(CycleNotificationTest, without_a_record_or_a_delegate_nothing_changes)
{
    ui::LocalNotification earlier;
    earlier.setFireDate(at(6, 12, 8));
    earlier.setAlertBody("earlier");
    application()->scheduleLocalNotification(earlier);
    application()->setApplicationIconBadgeNumber(2);

    // With no record stored, the earlier reminder and the badge of 2 must both survive.
    CycleNotification::setupNotifications();
    EXPECT_EQ(application()->scheduledLocalNotifications(),
              std::vector<ui::LocalNotification>{earlier});
    EXPECT_EQ(application()->applicationIconBadgeNumber(), 2);

    // With a record but no delegate to schedule through, the reminders are not wiped either.
    storeRecord(at(6, 5), 28, 5, at(7, 3), at(6, 10));
    application()->setDelegate(nullptr);
    CycleNotification::setupNotifications();
    EXPECT_EQ(application()->scheduledLocalNotifications(),
              std::vector<ui::LocalNotification>{earlier});
}

TEST_F(CycleNotificationTest, helpers_for_days_times_and_texts)
{
    // Only dates from tomorrow's midnight count: 23:59:59 today is rejected.
    EXPECT_FALSE(CycleNotification::validDate(std::nullopt));
    EXPECT_FALSE(CycleNotification::validDate(at(6, 10, 23, 59, 59)));
    EXPECT_TRUE(CycleNotification::validDate(at(6, 11)));
    // A time must be strictly after now: now itself is rejected, now plus one second accepted.
    EXPECT_FALSE(CycleNotification::validTime(std::nullopt));
    EXPECT_FALSE(CycleNotification::validTime(clock.now()));
    EXPECT_TRUE(CycleNotification::validTime(clock.now().addingTimeInterval(1)));

    struct Case {
        const char* text;
        int64_t hour, minute;
    };
    // Text that is not a number, and empty text, both give 0 for hour and minute.
    for (const Case& test : {Case{"07:30", 7, 30}, Case{"21:05", 21, 5}, Case{"9", 9, 0},
                             Case{"ab:cd", 0, 0}, Case{"", 0, 0}}) {
        EXPECT_EQ(CycleNotification::getHourFromStr(test.text), test.hour) << test.text;
        EXPECT_EQ(CycleNotification::getMinuteFromStr(test.text), test.minute) << test.text;
    }
}

TEST_F(CycleNotificationTest, the_offered_extra_families)
{
    storeRecord(at(6, 5), 28, 5, at(7, 3), at(6, 10));
    CycleNotification::setupOneWeekBeforeNextCycle();
    CycleNotification::setup50DaysUpdate();
    CycleNotification::setupCesuan();
    // 3 July less seven days. setupCesuan adds no line for this record.
    Lines expected{"06-26 12:10:00 您的月经预计将在7天后到来，这几天请勤洗头，购买好卫生巾"};
    // Ten reminders, every 3 days from 25 July (5 June plus 50) to 21 August (plus 77).
    Lines fifty = daily(at(6, 5), offsets(50, 77, 3), "12:01:00",
                        "了解自己的身体规律，需要持之以恒。您已经连续50天没有更新月经了，"
                        "请更新下最近一次的月经吧");
    expected.insert(expected.end(), fifty.begin(), fifty.end());
    EXPECT_EQ(scheduledLines(), expected);
}

// Holds the first translation asked for off the main thread until opened, so that a rebuild
// can be stopped halfway through its scheduling.
class Gate {
public:
    // Main-thread calls pass through, so the main loop the test drives is never blocked. Only the
    // first call on another thread waits.
    void waitHereOnce()
    {
        if (ns::isMainThread())
            return;
        std::unique_lock lock(m_mutex);
        if (m_used)
            return;
        // Set under the lock before waiting, so any later caller, even while this one waits,
        // passes through.
        m_used = true;
        m_entered = true;
        m_changed.notify_all();
        // Entry is announced before blocking, so the test can tell when the worker is parked.
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_used = false;
    bool m_entered = false;
    bool m_open = false;
};

TEST_F(CycleNotificationTest, overlapping_rebuilds_end_with_the_set_of_the_last_one_started)
{
    auto gate = std::make_shared<Gate>();
    // Each call asks for the language, and the first one off the main thread parks in the gate.
    zol::setCurrentLanguageProvider([gate] {
        gate->waitHereOnce();
        return std::string("zh-Hans");
    });

    // The first rebuild stops inside its scheduling, after its cancel.
    storeRecord(at(6, 5), 28, 5, at(7, 3), at(6, 10));
    // The first rebuild, for the 5 June record, runs on its own thread until the gate parks it.
    auto first = ns::Thread::detachNewThread([] { CycleNotification::setupNotifications(); });
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->entered(); }));

    // A new record, and a second rebuild started while the first is halfway. The first is let
    // go only once the second waits for it, or (if nothing made it wait) once the second has
    // scheduled all of its set; the first, let go, would then add the rest of its own.
    storeRecord(at(6, 8), 30, 6, at(7, 8), at(6, 13));
    auto secondWaits = std::make_shared<std::atomic<bool>>(false);
    // The observer records that the second rebuild waited for the first one.
    CycleNotification::setWaitObserverForTesting([secondWaits] { *secondWaits = true; });
    auto second = ns::Thread::detachNewThread([] { CycleNotification::setupNotifications(); });
    // Stops once either the second waits or finishes without waiting; either way the gate can
    // open.
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([&] { return secondWaits->load() || second->isFinished(); }));
    gate->open();
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([&] { return first->isFinished() && second->isFinished(); }));
    CycleNotification::setWaitObserverForTesting(nullptr);
    // Checked after the observer is cleared, as the atomic flag outlives it.
    EXPECT_TRUE(secondWaits->load());
    Lines afterOverlap = scheduledLines();

    // What the second record gives on its own.
    CycleNotification::setupNotifications();
    // A rebuild run alone from the stored record must give exactly what the overlap left behind.
    EXPECT_EQ(afterOverlap, scheduledLines());
    EXPECT_EQ(afterOverlap.front(), "06-19 12:20:00 今天排卵期开始了，还有10天，易受孕，请小心");

    // Rebuilds racing on threads of their own, then the pregnancy reminder started last.
    for (int round = 0; round < 5; ++round) {
        auto a = ns::Thread::detachNewThread([] { CycleNotification::setupNotifications(); });
        auto b = ns::Thread::detachNewThread([] { CycleNotification::setupNotifications(); });
        ASSERT_TRUE(
            ns::testing::runMainLoopUntil([&] { return a->isFinished() && b->isFinished(); }));
        EXPECT_EQ(scheduledLines(), afterOverlap) << "round " << round;
    }
    auto rebuild = ns::Thread::detachNewThread([] { CycleNotification::setupNotifications(); });
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return rebuild->isFinished(); }));
    // Pregnancy mode started after the last rebuild finished must leave only its weekly reminder.
    CycleNotification::setupPregNotifications();
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [] { return application()->scheduledLocalNotifications().size() == 1; }));
    EXPECT_EQ(scheduledLines(),
              (Lines{"06-11 11:29:00 怀孕期间，要补充叶酸（蔬菜）和铁（牛肉）。 weekly"}));
}

} // namespace
