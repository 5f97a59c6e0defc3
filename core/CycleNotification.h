#pragma once

// The cycle reminders: turns the stored current-cycle record and the reminder settings into the
// app's local notifications (the ovulation window, prompts to enter a period's start and end,
// pad changes, prompts when a period is overdue, the measuring times of the ovulation tools,
// and in pregnancy mode one weekly supplement reminder). A rebuild never adjusts reminders one
// by one: it cancels every local notification and schedules the whole set again, through the
// application delegate (ZolAppDelegate). The home screen starts rebuilds.
//
// Rebuilds are serialised: each one's cancel-and-schedule runs whole, without another's calls
// in between, and when rebuilds overlap the schedule ends up holding the set of the one started
// last (one that is still waiting when a later one starts is dropped). The families and
// helpers below may be used on their own; each family only adds its reminders.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "foundation/Date.h"

class TowelNotificationSetting;

class CycleNotification {
public:
    CycleNotification() = delete;

    /// The full rebuild from the stored record; without a stored record nothing changes (the
    /// reminders scheduled before stay). Runs on the calling thread and waits for a rebuild
    /// already running: call it from a thread of its own, not the main thread.
    static void setupNotifications();
    /// Pregnancy mode: cancels everything and schedules the weekly supplement reminder. Returns
    /// at once; the change is made on a queue of the reminders' own.
    static void setupPregNotifications();
    /// Cancels every local notification of the app and sets the icon badge number to 0. Returns
    /// at once; the change is made on a queue of the reminders' own, after the rebuilds started
    /// before it.
    static void cancelAllLocalNotifications();

    // One family of reminders each, from the stored record (nothing without one).

    /// The first three days and the last day of the ovulation window, at 12:20.
    static void setupOvulation();
    /// Prompts to enter the period's start from its expected date on, at 21:20; the step and
    /// count follow the regularity level.
    static void setupUpdateStartDate();
    /// Prompts to enter the period's end on its expected end date and the four days after, at
    /// 21:20.
    static void setupUpdateEndDate();
    /// Pad-change reminders on the first three days of the period, when they are switched on.
    static void setupTowelChange();
    /// Ten prompts, ten days apart, once the period is overdue by the regularity's threshold, at
    /// 14:10.
    static void setupTooLateNotifi();
    /// The ovulation tools' measuring reminders at their set times on the next ten days outside
    /// the period, when the user is not pregnant.
    static void setupOvulationGuessNotification();
    /// The pad-change reminders of one day (a midnight): every interval from the start hour to
    /// the end hour, those still ahead. An interval below one hour schedules nothing.
    static void setupTowelChangeInDate(ns::Date date, const TowelNotificationSetting& forSetting);

    /// Whether the date lies on tomorrow or later (strictly after today 23:59:59); false for none.
    static bool validDate(std::optional<ns::Date> date);
    /// Whether the date lies strictly after the present moment; false for none.
    static bool validTime(std::optional<ns::Date> date);
    /// The integer value of an "HH:mm" text's part before the first ":" (of the whole text when
    /// it has none).
    static int64_t getHourFromStr(std::string_view text);
    /// The integer value of the part after the first ":"; 0 when it has none.
    static int64_t getMinuteFromStr(std::string_view text);

    // Offered, not part of the rebuild.

    /// A week before the expected next period, at 12:10.
    static void setupOneWeekBeforeNextCycle();
    /// From 50 days after the period's start, every three days (ten prompts), at 12:01.
    static void setup50DaysUpdate();
    /// Schedules nothing: the measuring reminders come from setupOvulationGuessNotification.
    static void setupCesuan();

    /// Test seam: called (on the waiting thread) whenever a change of the reminders must wait
    /// for another one that is still scheduling; none to stop.
    static void setWaitObserverForTesting(std::function<void()> observer);
};
