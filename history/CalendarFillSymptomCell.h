#pragma once

// A table cell of the record forms: a title with a symptom switch at the right, or, for a
// measured value, the value's text in place of the switch. Its parts come from the interface
// file "CalendarFillSymptomCell"; the delegate hears the switch. No screen of the app makes one
// today. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ZolTableViewCell.h"
#include "history/CalendarFillSymptomCellDelegate.h"

namespace ui {
class Control;
class Label;
class Switch;
} // namespace ui

class CalendarFillSymptomCell : public ZolTableViewCell {
    UI_CLASS(CalendarFillSymptomCell)

    static constexpr const char* kNibName = "CalendarFillSymptomCell";

    explicit CalendarFillSymptomCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                     std::string reuseIdentifier = kNibName);

    /// Shows the text in the detail label in place of the switch.
    void showTemperature(std::string_view text);
    /// The switch's action: tells the delegate its state and the title.
    void valueChanged(ui::Control& sender);

    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    void setTitleLabel(std::weak_ptr<ui::Label> label) { m_titleLabel = std::move(label); }
    std::shared_ptr<ui::Switch> symptomSwitch() const { return m_symptomSwitch.lock(); }
    void setSymptomSwitch(std::weak_ptr<ui::Switch> control)
    {
        m_symptomSwitch = std::move(control);
    }
    std::shared_ptr<ui::Label> detailLabel() const { return m_detailLabel.lock(); }
    void setDetailLabel(std::weak_ptr<ui::Label> label) { m_detailLabel = std::move(label); }
    /// Held weakly.
    std::shared_ptr<CalendarFillSymptomCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CalendarFillSymptomCellDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    std::weak_ptr<ui::Label> m_titleLabel;
    std::weak_ptr<ui::Switch> m_symptomSwitch;
    std::weak_ptr<ui::Label> m_detailLabel;
    std::weak_ptr<CalendarFillSymptomCellDelegate> m_delegate;
};
