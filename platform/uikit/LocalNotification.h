#pragma once

// A local notification the app schedules with the application: when it fires (an instant, or a
// wall-clock time in a time zone), what it shows (body, action), its sound and icon badge
// number, how it repeats, and user info for the app. A plain value: copies are independent, two
// notifications with the same properties are equal. Its property-list form is how the schedule
// is stored.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/TimeZone.h"
#include "foundation/Value.h"

namespace ui {

class LocalNotification {
public:
    /// The platform's default notification sound.
    static constexpr const char* kDefaultSoundName = "UILocalNotificationDefaultSoundName";

    enum class RepeatInterval : int { None = 0, Minute, Hour, Day, Week, Month, Year };

    LocalNotification() = default;

    std::optional<ns::Date> fireDate() const { return m_fireDate; }
    void setFireDate(std::optional<ns::Date> date) { m_fireDate = date; }
    /// With a zone the fire date is a wall-clock time that follows the device when its zone
    /// changes; without one it is an absolute instant.
    const std::optional<ns::TimeZone>& timeZone() const { return m_timeZone; }
    void setTimeZone(std::optional<ns::TimeZone> zone) { m_timeZone = std::move(zone); }
    const std::string& alertBody() const { return m_alertBody; }
    void setAlertBody(std::string body) { m_alertBody = std::move(body); }
    const std::string& alertAction() const { return m_alertAction; }
    void setAlertAction(std::string action) { m_alertAction = std::move(action); }
    /// A sound resource name, kDefaultSoundName, or none for silence.
    const std::optional<std::string>& soundName() const { return m_soundName; }
    void setSoundName(std::optional<std::string> name) { m_soundName = std::move(name); }
    int64_t applicationIconBadgeNumber() const { return m_badgeNumber; }
    void setApplicationIconBadgeNumber(int64_t number) { m_badgeNumber = number; }
    RepeatInterval repeatInterval() const { return m_repeatInterval; }
    void setRepeatInterval(RepeatInterval interval) { m_repeatInterval = interval; }
    /// An independent copy of the user info; none when there is none.
    std::optional<ns::Dictionary> userInfo() const;
    /// Keeps an independent copy.
    void setUserInfo(std::optional<ns::Dictionary> userInfo);

    /// The property-list form (raises ns::Exception "NSInvalidArgumentException" when the user
    /// info holds something a property list cannot).
    ns::Dictionary propertyList() const;
    /// The notification of a property-list form; none when it is not one.
    static std::optional<LocalNotification> fromPropertyList(const ns::Value& propertyList);

    bool operator==(const LocalNotification& other) const;

private:
    std::optional<ns::Date> m_fireDate;
    std::optional<ns::TimeZone> m_timeZone;
    std::string m_alertBody;
    std::string m_alertAction;
    std::optional<std::string> m_soundName;
    int64_t m_badgeNumber = 0;
    RepeatInterval m_repeatInterval = RepeatInterval::None;
    std::optional<ns::Dictionary> m_userInfo;
};

} // namespace ui
