/*
 * Converts a local notification to and from a property-list dictionary, and copies its user info
 * on the way in and out. propertyList writes each field under a fixed key and leaves out optionals
 * that are absent. It raises when the user info holds a value a property list cannot.
 * fromPropertyList reads the same keys back and leaves unset any field whose stored value has the
 * wrong type. It refuses the whole list when the time zone name is unknown or the repeat interval
 * is out of range.
 */
#include "uikit/LocalNotification.h"

#include "foundation/Exception.h"
#include "foundation/PropertyListSerialization.h"

namespace ui {

namespace {

// propertyList and fromPropertyList must use the same keys, or a stored schedule will not read
// back.
constexpr const char* kFireDateKey = "fireDate";
constexpr const char* kTimeZoneKey = "timeZone";
constexpr const char* kAlertBodyKey = "alertBody";
constexpr const char* kAlertActionKey = "alertAction";
constexpr const char* kSoundNameKey = "soundName";
constexpr const char* kBadgeNumberKey = "applicationIconBadgeNumber";
constexpr const char* kRepeatIntervalKey = "repeatInterval";
constexpr const char* kUserInfoKey = "userInfo";

// The highest raw repeat value fromPropertyList accepts, so it must stay the enum's last member;
// with None = 0 through Year this is 6.
constexpr int kLastRepeatInterval = static_cast<int>(LocalNotification::RepeatInterval::Year);

} // namespace

std::optional<ns::Dictionary> LocalNotification::userInfo() const
{
    if (!m_userInfo)
        return std::nullopt;
    // Hands out the result of copy() rather than the stored dictionary itself.
    return m_userInfo->copy();
}

void LocalNotification::setUserInfo(std::optional<ns::Dictionary> userInfo)
{
    if (userInfo)
        m_userInfo = userInfo->copy();
    else
        m_userInfo.reset();
}

ns::Dictionary LocalNotification::propertyList() const
{
    ns::Dictionary list;
    // An absent fire date, zone or sound is left out of the dictionary, and fromPropertyList reads
    // a missing key as absent.
    if (m_fireDate)
        list.set(kFireDateKey, *m_fireDate);
    if (m_timeZone)
        list.set(kTimeZoneKey, m_timeZone->name());
    list.set(kAlertBodyKey, m_alertBody);
    list.set(kAlertActionKey, m_alertAction);
    if (m_soundName)
        list.set(kSoundNameKey, *m_soundName);
    list.set(kBadgeNumberKey, m_badgeNumber);
    // Stored as its raw integer, e.g. Week as 4.
    list.set(kRepeatIntervalKey, static_cast<int64_t>(m_repeatInterval));
    if (m_userInfo) {
        // Checked before insertion so a bad user info raises here, with the dictionary's
        // description in the message.
        if (!ns::PropertyListSerialization::propertyListIsValid(*m_userInfo))
            throw ns::Exception("NSInvalidArgumentException",
                                "LocalNotification: the user info holds a value a property "
                                "list cannot: " +
                                    ns::Value(*m_userInfo).description());
        list.set(kUserInfoKey, m_userInfo->copy());
    }
    return list;
}

std::optional<LocalNotification> LocalNotification::fromPropertyList(const ns::Value& propertyList)
{
    const auto* list = propertyList.ifDictionary();
    if (!list)
        return std::nullopt;
    LocalNotification notification;
    // A fire date of the wrong type is ignored rather than failing the decode.
    if (auto date = list->get(kFireDateKey); date.isDate())
        notification.m_fireDate = date.asDate();
    if (auto zone = list->get(kTimeZoneKey); zone.isString()) {
        notification.m_timeZone = ns::TimeZone::named(zone.asString());
        // An unknown zone name fails the whole decode instead of quietly turning a wall-clock time
        // into an absolute instant.
        if (!notification.m_timeZone)
            return std::nullopt;
    }
    notification.m_alertBody = list->get(kAlertBodyKey).stringValue();
    notification.m_alertAction = list->get(kAlertActionKey).stringValue();
    if (auto sound = list->get(kSoundNameKey); sound.isString())
        notification.m_soundName = sound.asString();
    notification.m_badgeNumber = list->get(kBadgeNumberKey).integerValue();
    auto interval = list->get(kRepeatIntervalKey).integerValue();
    // For example, 7 or -1 makes the decode fail, and 3 becomes Day.
    if (interval < 0 || interval > kLastRepeatInterval)
        return std::nullopt;
    notification.m_repeatInterval = static_cast<RepeatInterval>(interval);
    // User info that is not a dictionary is ignored.
    if (auto info = list->get(kUserInfoKey); info.isDictionary())
        notification.m_userInfo = info.asDictionary().copy();
    return notification;
}

bool LocalNotification::operator==(const LocalNotification& other) const
{
    return m_fireDate == other.m_fireDate && m_timeZone == other.m_timeZone &&
           m_alertBody == other.m_alertBody && m_alertAction == other.m_alertAction &&
           m_soundName == other.m_soundName && m_badgeNumber == other.m_badgeNumber &&
           m_repeatInterval == other.m_repeatInterval && m_userInfo == other.m_userInfo;
}

} // namespace ui
