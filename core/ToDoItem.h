#pragma once

// One reminder to schedule as a local notification: its fire time as calendar fields, its text,
// an optional event id and sound, and the icon badge number it sets. ZolAppDelegate builds one
// from a date and turns it into the platform's notification. A plain value.

#include <cstdint>
#include <optional>
#include <string>

class ToDoItem {
public:
    int64_t year() const { return m_year; }
    void setYear(int64_t year) { m_year = year; }
    int64_t month() const { return m_month; }
    void setMonth(int64_t month) { m_month = month; }
    int64_t day() const { return m_day; }
    void setDay(int64_t day) { m_day = day; }
    int64_t hour() const { return m_hour; }
    void setHour(int64_t hour) { m_hour = hour; }
    int64_t minute() const { return m_minute; }
    void setMinute(int64_t minute) { m_minute = minute; }
    /// Carried along; the scheduling fires at the whole minute and never reads it.
    int64_t second() const { return m_second; }
    void setSecond(int64_t second) { m_second = second; }
    /// The notification's alert text.
    const std::string& todoPlanName() const { return m_todoPlanName; }
    void setTodoPlanName(std::string name) { m_todoPlanName = std::move(name); }
    /// When set, the notification's user info carries it under "ToDoItemKey".
    const std::optional<std::string>& toDoId() const { return m_toDoId; }
    void setToDoId(std::optional<std::string> id) { m_toDoId = std::move(id); }
    /// A sound resource name; none for the platform's default sound.
    const std::optional<std::string>& music() const { return m_music; }
    void setMusic(std::optional<std::string> music) { m_music = std::move(music); }
    int64_t badgeNumber() const { return m_badgeNumber; }
    void setBadgeNumber(int64_t number) { m_badgeNumber = number; }

private:
    int64_t m_year = 0;
    int64_t m_month = 0;
    int64_t m_day = 0;
    int64_t m_hour = 0;
    int64_t m_minute = 0;
    int64_t m_second = 0;
    std::string m_todoPlanName;
    std::optional<std::string> m_toDoId;
    std::optional<std::string> m_music;
    int64_t m_badgeNumber = 0;
};
