#pragma once

// Told when the symptom switch of a CalendarFillSymptomCell changes.

#include <string>

class CalendarFillSymptomCellDelegate {
public:
    virtual ~CalendarFillSymptomCellDelegate() = default;

    /// value:forCellTitle:: the switch's state and the cell's title.
    virtual void value(bool isOn, const std::string& forCellTitle) = 0;
};
