#pragma once

// One month of the month calendar as a grid of day tiles, seven columns (Sunday or Monday
// first) by four to six rows of 46 × 44 points, drawn in one of three modes: the cycle mode
// (each day's tile coloured by its day type from the owner's cycle records), the picker mode
// (days outside minDate...maxDate in light grey) or the plain mode (today highlighted). A day
// may carry a mark, a small icon in its tile's top-left corner. A tap, acted on when the finger
// is lifted, highlights its tile and reports the day to the target: [day] for a day of this
// month, [day, portion] for a day of the previous (portion 0) or next (2) month.
//
// Days are numbered relative to the month (1 to daysInMonth); cells are indexed from 0, row by
// row. The month view (MCCalendarMonthView) makes one tiles view per month it shows and sets
// the modes, bounds and cycle records right after making it; they are read when drawing. Every
// date given or taken is a calendar date (NSDate+CalendarGrid.h). Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MenstruationService.h"
#include "foundation/Date.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class AccessibilityElement;
class ImageView;
class Label;
} // namespace ui

class MCCalendarMonthView;

class MCCalendarMonthTiles : public ui::View {
    UI_CLASS(MCCalendarMonthTiles)

    static constexpr double kTileWidth = 46;
    static constexpr double kTileHeight = 44;
    /// Which month a tapped day belongs to.
    static constexpr int32_t kPortionPrevious = 0;
    static constexpr int32_t kPortionThis = 1;
    static constexpr int32_t kPortionNext = 2;

    /// The message sent to the target after a tap that changed the selection.
    using Action = std::function<void(ns::Object& target, const std::vector<int32_t>& day)>;

    /// The first and the last day of the month's grid (the date may be any moment of the month),
    /// both calendar dates.
    static std::array<ns::Date, 2> rangeOfDatesInMonthGrid(ns::Date date, bool startOnSunday);

    /// initWithMonth:marks:startDayOnSunday:: the month whose first day is `month`, with one mark
    /// per grid cell from cell 0 (0 none; 1 the owner's icon or "intimate", 2 "intimate_con",
    /// 3 "intimate_pill"; empty: no marks; cells past its end have none). Frame (0, 1, 320,
    /// rows × 44 + 1).
    MCCalendarMonthTiles(ns::Date month, std::vector<int> marks, bool startDayOnSunday);

    /// The receiver of taps, held weakly; `action` runs with it while it lives.
    void setTarget(std::weak_ptr<ns::Object> target, Action action);
    template <class T>
    void setTarget(const std::shared_ptr<T>& target, void (T::*method)(const std::vector<int32_t>&))
    {
        setTarget(std::weak_ptr<ns::Object>(target),
                  [method](ns::Object& object, const std::vector<int32_t>& day) {
                      (static_cast<T&>(object).*method)(day);
                  });
    }

    /// The rectangle where the number of cell `index` is drawn: (c × 46, r × 44 + 12, 47, 45).
    static ui::Rect rectForCellAtIndex(int32_t index);

    /// Selects a day of this month without reporting it.
    void selectDay(int32_t day);
    /// The calendar date of the selected day when it is a day of this month, else none.
    std::optional<ns::Date> dateSelected() const;

    bool menstruationCalendar() const { return m_menstruationCalendar; }
    void setMenstruationCalendar(bool cycleMode) { m_menstruationCalendar = cycleMode; }
    /// The cycle mode wins when both are set.
    bool pickerCalendar() const { return m_pickerCalendar; }
    void setPickerCalendar(bool pickerMode) { m_pickerCalendar = pickerMode; }
    ns::Date monthDate() const { return m_monthDate; }
    void setMonthDate(ns::Date date) { m_monthDate = date; }
    /// The grid's first and last day.
    const std::array<ns::Date, 2>& datesArray() const { return m_datesArray; }
    void setDatesArray(const std::array<ns::Date, 2>& dates) { m_datesArray = dates; }
    const std::optional<ns::Date>& minDate() const { return m_minDate; }
    void setMinDate(std::optional<ns::Date> date) { m_minDate = date; }
    const std::optional<ns::Date>& maxDate() const { return m_maxDate; }
    void setMaxDate(std::optional<ns::Date> date) { m_maxDate = date; }
    /// The owner's cycle records, input of the cycle mode.
    const MenArray& menArray() const { return m_menArray; }
    void setMenArray(MenArray records) { m_menArray = std::move(records); }
    /// Asked for the image name of mark 1; held weakly.
    std::shared_ptr<MCCalendarMonthView> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MCCalendarMonthView> delegate) { m_delegate = delegate; }
    const std::vector<int>& marks() const { return m_marks; }

    // The grid as made: the previous month's day in cell 0 (-1 without leading cells) and its
    // length (0 without), today's day when this is the current month (else -5), the weekday of
    // the first (1 Sunday to 7 Saturday), the month's length; the selection (day 0: none).
    int32_t firstOfPrev() const { return m_firstOfPrev; }
    int32_t lastOfPrev() const { return m_lastOfPrev; }
    int32_t today() const { return m_today; }
    int32_t firstWeekday() const { return m_firstWeekday; }
    int32_t daysInMonth() const { return m_daysInMonth; }
    bool startOnSunday() const { return m_startOnSunday; }
    int32_t selectedDay() const { return m_selectedDay; }
    int32_t selectedPortion() const { return m_selectedPortion; }

    /// The selection highlight, "calendar_tile_select" 47 × 45; the only one of the lazily built
    /// views that is ever shown.
    const std::shared_ptr<ui::ImageView>& selectedImageView();
    /// Kept current with the selection but never shown.
    const std::shared_ptr<ui::Label>& currentDay();
    const std::shared_ptr<ui::Label>& dot();
    const std::shared_ptr<ui::ImageView>& intimateImageView();

    /// One element per entry of the marks: the full date of its cell, "Has Events" or "No
    /// Events", a button over the cell's number; built on first use and kept.
    const std::vector<std::shared_ptr<ui::AccessibilityElement>>& accessibleElements() const;
    bool isAccessibilityElement() const override { return false; }
    int accessibilityElementCount() const override;
    std::shared_ptr<ui::AccessibilityElement> accessibilityElementAtIndex(int index) const override;
    int indexOfAccessibilityElement(const ui::AccessibilityElement& element) const override;

    void drawRect(const ui::Rect& rect) override;
    /// One number (the current fill colour) and its mark; `font2` is not used.
    void drawTileInRect(const ui::Rect& rect, int32_t day, int mark, const ui::Font& font,
                        const ui::Font& font2);

    /// Only touchesEnded acts (down = true), so a tap acts when the finger is lifted.
    void reactToTouch(const ui::Touch& touch, bool down);
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    int32_t leadingCells() const;
    int markAt(int64_t index) const;
    void setLabelShadowOffsets(ui::Size offset);
    void drawDayLabelsRect(const ui::Rect& rect);
    void drawMenstruationRect(const ui::Rect& rect);
    void drawPickerRect(const ui::Rect& rect);
    void drawDefaultRect(const ui::Rect& rect);
    void drawNumbers(const ui::Font& font, const ui::Color& leading, bool todayInWhite,
                     const ui::Color& trailing);
    void sendAction(const std::vector<int32_t>& day);

    std::weak_ptr<ns::Object> m_target;
    Action m_action;
    int32_t m_firstOfPrev = -1;
    int32_t m_lastOfPrev = 0;
    std::vector<int> m_marks;
    int32_t m_today = -5;
    bool m_markWasOnToday = false;
    int32_t m_selectedDay = 0;
    int32_t m_selectedPortion = 0;
    int32_t m_firstWeekday = 0;
    int32_t m_daysInMonth = 0;
    bool m_startOnSunday = true;

    bool m_menstruationCalendar = false;
    bool m_pickerCalendar = false;
    ns::Date m_monthDate;
    mutable std::vector<std::shared_ptr<ui::AccessibilityElement>> m_accessibleElements;
    mutable bool m_accessibleElementsBuilt = false;
    std::shared_ptr<ui::ImageView> m_selectedImageView;
    std::shared_ptr<ui::Label> m_currentDay;
    std::shared_ptr<ui::Label> m_dot;
    std::array<ns::Date, 2> m_datesArray;
    std::optional<ns::Date> m_minDate;
    std::optional<ns::Date> m_maxDate;
    MenArray m_menArray;
    std::shared_ptr<ui::ImageView> m_intimateImageView;
    std::weak_ptr<MCCalendarMonthView> m_delegate;
};
