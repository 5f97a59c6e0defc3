/*
 * Maps the four reminder fields to and from one stored four-element list, falling back to the
 * defaults for any other shape.
 */
#include "core/CeSuanSetting.h"

namespace {

constexpr size_t kElementCount = 4;

} // namespace

CeSuanSetting CeSuanSetting::getFromSystem()
{
    CeSuanSetting setting = SingleSave::getFromSystem();
    auto list = setting.value();
    // A missing list, or one of another length such as three elements, yields all four defaults
    // rather than a partial read.
    if (list && list->size() == kElementCount) {
        setting.m_temperatureEnable = (*list)[0].boolValue();
        setting.m_temperatureTime = (*list)[1].doubleValue();
        setting.m_nianYeEnable = (*list)[2].boolValue();
        setting.m_nianYeTime = (*list)[3].doubleValue();
    } else {
        setting.setDefault();
    }
    return setting;
}

void CeSuanSetting::setDefault()
{
    m_temperatureEnable = kDefaultTemperatureEnable;
    m_temperatureTime = kDefaultTemperatureTime;
    m_nianYeEnable = kDefaultNianYeEnable;
    m_nianYeTime = kDefaultNianYeTime;
}

void CeSuanSetting::saveToSystem()
{
    // The element order must match getFromSystem's indices: on, time, on, time.
    setValue(ns::Array{m_temperatureEnable, m_temperatureTime, m_nianYeEnable, m_nianYeTime});
    SingleArraySave::saveToSystem();
}
