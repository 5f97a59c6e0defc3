#pragma once

// The two measuring reminders of the ovulation tools: basal temperature and cervical mucus, each
// on or off with a time of day (seconds after midnight). Kept as one list of exactly four
// numbers under "CeSuanSetting": on, time, on, time. A stored value of another shape reads as
// the defaults (off at 07:30, off at 21:00) and is replaced only when the setting is saved.

#include "core/SingleArraySave.h"
#include "core/SingleSave.h"

class CeSuanSetting final : public SingleSave<CeSuanSetting, SingleArraySave> {
public:
    static constexpr const char* kClassName = "CeSuanSetting";

    static constexpr bool kDefaultTemperatureEnable = false;
    static constexpr double kDefaultTemperatureTime = 27000;
    static constexpr bool kDefaultNianYeEnable = false;
    static constexpr double kDefaultNianYeTime = 75600;

    /// The stored setting: the four elements when the stored list has exactly four, else the
    /// defaults.
    static CeSuanSetting getFromSystem();

    /// Sets the four defaults.
    void setDefault();
    /// Stores the four properties as the list.
    void saveToSystem() override;

    bool temperatureEnable() const { return m_temperatureEnable; }
    void setTemperatureEnable(bool enable) { m_temperatureEnable = enable; }
    double temperatureTime() const { return m_temperatureTime; }
    void setTemperatureTime(double seconds) { m_temperatureTime = seconds; }
    bool nianYeEnable() const { return m_nianYeEnable; }
    void setNianYeEnable(bool enable) { m_nianYeEnable = enable; }
    double nianYeTime() const { return m_nianYeTime; }
    void setNianYeTime(double seconds) { m_nianYeTime = seconds; }

private:
    bool m_temperatureEnable = kDefaultTemperatureEnable;
    double m_temperatureTime = kDefaultTemperatureTime;
    bool m_nianYeEnable = kDefaultNianYeEnable;
    double m_nianYeTime = kDefaultNianYeTime;
};
