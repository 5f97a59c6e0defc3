/*
 * Schedules one local notification from a time-of-day text. The text's hour and minute are placed
 * on today's date, moved a day ahead when that moment is not in the future, and handed to the
 * shared application with a daily repeat or none.
 */
#include "ovulation/MoreNotification.h"

#include "core/NSString+Zol.h"
#include "foundation/Calendar.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/TimeZone.h"
#include "ovulation/MoreFunctionsTool.h"
#include "uikit/Application.h"
#include "uikit/LocalNotification.h"

namespace {

// Seconds in a day, added as a fixed interval rather than as one calendar day.
constexpr double kOneDay = 86400;

} // namespace

bool MoreNotification::NotificationThisTime(std::string_view time, bool RepeatEveryDay)
{
    auto timeOfDay = MoreFunctionsTool::getDateFromThisTimeString(time);
    if (!timeOfDay)
        return false;
    const ns::Calendar calendar;
    // Only the hour and minute are taken from the parsed time; its own date is dropped.
    const ns::DateComponents clock =
        calendar.components(ns::CalendarUnit::hour | ns::CalendarUnit::minute, *timeOfDay);
    const ns::Date now = ns::Date::now();
    ns::DateComponents today = calendar.components(
        ns::CalendarUnit::year | ns::CalendarUnit::month | ns::CalendarUnit::day, now);
    today.hour = clock.hour;
    today.minute = clock.minute;
    // Seconds are zeroed so the reminder fires exactly on the minute.
    today.second = 0;
    auto fireDate = calendar.dateFromComponents(today);
    if (!fireDate)
        return false;
    // A time at or before now moves to tomorrow: at 9:00, "8:54" fires tomorrow at 8:54, while
    // "9:42" fires today.
    if (*fireDate <= now)
        *fireDate = fireDate->addingTimeInterval(kOneDay);

    ui::LocalNotification reminder;
    reminder.setFireDate(*fireDate);
    reminder.setTimeZone(ns::TimeZone::defaultTimeZone());
    reminder.setRepeatInterval(RepeatEveryDay ? ui::LocalNotification::RepeatInterval::Day
                                              : ui::LocalNotification::RepeatInterval::None);
    reminder.setAlertAction(zol::localize("Pelloquin基础体温提醒"));
    reminder.setAlertBody(ns::format(zol::localize("基础体温 %@ 提醒"), *fireDate));
    reminder.setSoundName(std::string(ui::LocalNotification::kDefaultSoundName));
    ui::Application::sharedApplication()->scheduleLocalNotification(reminder);
    ns::log("将于 %@ 基础体温提醒", *fireDate);
    return true;
}
