/*
 * Keeps the reminder setting as a list of four elements and reads each one, falling back to its
 * default when the list is missing or too short. Each setter rebuilds the whole list from the
 * current getters, and saveToSystem does the same before writing. So after any change, the copy
 * and the store hold all four elements.
 */
#include "core/TowelNotificationSetting.h"

#include <utility>

void TowelNotificationSetting::setDefault()
{
    setValue(ns::Array{kDefaultStartTimeInHour, kDefaultEndTimeInHour, kDefaultIntervalInHour,
                       kDefaultEnable});
}

void TowelNotificationSetting::saveToSystem()
{
    // A record read from nothing holds no list yet; what is saved is still all four elements.
    setValue(ns::Array{startTimeInHour(), endTimeInHour(), intervalInHour(), enable()});
    SingleArraySave::saveToSystem();
}

int64_t TowelNotificationSetting::startTimeInHour() const
{
    ns::Value stored = element(kStart);
    return stored.isNil() ? kDefaultStartTimeInHour : stored.integerValue();
}

void TowelNotificationSetting::setStartTimeInHour(int64_t hour)
{
    setElement(kStart, hour);
}

int64_t TowelNotificationSetting::endTimeInHour() const
{
    ns::Value stored = element(kEnd);
    return stored.isNil() ? kDefaultEndTimeInHour : stored.integerValue();
}

void TowelNotificationSetting::setEndTimeInHour(int64_t hour)
{
    setElement(kEnd, hour);
}

int64_t TowelNotificationSetting::intervalInHour() const
{
    ns::Value stored = element(kInterval);
    return stored.isNil() ? kDefaultIntervalInHour : stored.integerValue();
}

void TowelNotificationSetting::setIntervalInHour(int64_t hours)
{
    setElement(kInterval, hours);
}

bool TowelNotificationSetting::enable() const
{
    ns::Value stored = element(kEnable);
    return stored.isNil() ? kDefaultEnable : stored.boolValue();
}

void TowelNotificationSetting::setEnable(bool enable)
{
    setElement(kEnable, enable);
}

ns::Value TowelNotificationSetting::element(Element index) const
{
    auto list = value();
    // Example: a stored list [8, 20] has no element at index 2, so intervalInHour reads 3 and
    // enable reads false.
    if (!list || index >= list->size())
        return {};
    return (*list)[index];
}

void TowelNotificationSetting::setElement(Element index, ns::Value value)
{
    // Always all four elements, so that a list that was missing or short is whole again.
    ns::Array list{startTimeInHour(), endTimeInHour(), intervalInHour(), enable()};
    // The getters ran before this line, so a new start of 7 over an absent setting gives [7, 18,
    // 3, false].
    list[index] = std::move(value);
    setValue(std::move(list));
}
