#pragma once

// The month calendar that screens put on the page: a header with the month's name and year
// between two arrows and a row of weekday names, and beneath it the month's tiles
// (MCCalendarMonthTiles). The arrows, and taps on days of the neighbouring months, slide to the
// previous or next month (0.1 s fade-in, then 0.4 s slide); the delegate hears of selections
// and month changes and may refuse a change; the data source gives the marks of each month it
// shows. The drawing mode (cycle day types or picker), the picker's bounds and the cycle
// records go to each tiles view the calendar makes, so setting them shows at the next reload,
// month change or selectDate of another month. Dates handed out are calendar dates
// (NSDate+CalendarGrid.h). The view is 320 points wide and 44 points taller than its tiles.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MenstruationService.h"
#include "foundation/Date.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
} // namespace ui

class MCCalendarMonthTiles;
class MCCalendarMonthViewDataSource;
class MCCalendarMonthViewDelegate;

class MCCalendarMonthView : public ui::View {
    UI_CLASS(MCCalendarMonthView)

protected:
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// init (Sunday first) and initWithSundayAsFirst:: the view for the current month, its tiles
    /// in the plain mode without marks (the data source is asked at the first reload).
    static std::shared_ptr<MCCalendarMonthView> create(bool sundayAsFirst = true);
    MCCalendarMonthView(Passkey, bool sundayAsFirst);

    /// The first of the next month (the arrow tagged 1) or of the previous month, as 00:00 in
    /// the default time zone.
    ns::Date dateForMonthChange(const ui::View& arrow) const;
    /// Makes the next or previous month's tiles and slides them in.
    void changeMonthAnimation(const ui::View& arrow);
    /// The arrows' action: the month change with its delegate calls.
    void changeMonth(ui::Control& arrow);
    /// The end of the slide: the old tiles go, touches are taken again.
    void animationEnded();
    std::optional<ns::Date> dateSelected() const;
    ns::Date monthDate() const;
    /// Shows the date's month (without a slide) and selects its day.
    void selectDate(ns::Date date);
    /// Asks the data source again and makes the current month's tiles anew; no day stays
    /// selected.
    void reload();
    /// The tiles' tap action: [day] of the shown month, or [day, portion] of a neighbouring one.
    void tile(const std::vector<int32_t>& day);

    const std::shared_ptr<MCCalendarMonthTiles>& currentTile() const { return m_currentTile; }
    /// The tiles sliding out during a month change.
    const std::shared_ptr<MCCalendarMonthTiles>& oldTile() const { return m_oldTile; }
    bool sunday() const { return m_sunday; }
    bool menstruationCalendar() const { return m_menstruationCalendar; }
    void setMenstruationCalendar(bool cycleMode) { m_menstruationCalendar = cycleMode; }
    bool pickerCalendar() const { return m_pickerCalendar; }
    void setPickerCalendar(bool pickerMode) { m_pickerCalendar = pickerMode; }
    /// From the start of a slide to its end; owners wait for it to pass before reloading.
    bool isAnimating() const { return m_isAnimating; }
    void setIsAnimating(bool animating) { m_isAnimating = animating; }
    /// Held weakly.
    std::shared_ptr<MCCalendarMonthViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MCCalendarMonthViewDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    /// Held weakly.
    std::shared_ptr<MCCalendarMonthViewDataSource> dataSource() const
    {
        return m_dataSource.lock();
    }
    void setDataSource(std::weak_ptr<MCCalendarMonthViewDataSource> dataSource)
    {
        m_dataSource = std::move(dataSource);
    }
    /// The picker's bounds, calendar dates.
    const std::optional<ns::Date>& minDate() const { return m_minDate; }
    void setMinDate(std::optional<ns::Date> date) { m_minDate = date; }
    const std::optional<ns::Date>& maxDate() const { return m_maxDate; }
    void setMaxDate(std::optional<ns::Date> date) { m_maxDate = date; }
    /// The cycle records the cycle mode draws.
    const MenArray& menArray() const { return m_menArray; }
    void setMenArray(MenArray records) { m_menArray = std::move(records); }
    /// The grid's first day at the last reload.
    const std::optional<ns::Date>& beginDate() const { return m_beginDate; }
    void setBeginDate(std::optional<ns::Date> date) { m_beginDate = date; }
    /// The image drawn for mark 1 in place of "intimate" (when not empty).
    const std::string& selectedImageName() const { return m_selectedImageName; }
    void setSelectedImageName(std::string name) { m_selectedImageName = std::move(name); }

    /// The clipping box that holds the tiles: (0, 44, 320, the tiles' height).
    const std::shared_ptr<ui::View>& tileBox();
    /// The white header background.
    const std::shared_ptr<ui::ImageView>& topBackground();
    /// The month and year, bold 22 in grey, centred between the arrows.
    const std::shared_ptr<ui::Label>& monthYear();
    /// "Previous Month", tag 0, at (0, 0, 48, 38).
    const std::shared_ptr<ui::Button>& leftArrow();
    /// "Next Month", tag 1, at (275, 0, 48, 38).
    const std::shared_ptr<ui::Button>& rightArrow();
    /// The calendar shows no shadow: always none.
    std::shared_ptr<ui::ImageView> shadow() const { return nullptr; }

protected:
    /// The rest of initWithSundayAsFirst:, once the view is shared (the tiles and arrows hold
    /// it weakly as their target).
    void build();

private:
    std::shared_ptr<MCCalendarMonthView> self();
    std::shared_ptr<MCCalendarMonthTiles> makeTiles(ns::Date month, std::vector<int> marks);
    std::vector<int> marksFrom(ns::Date first, ns::Date last);
    bool monthShouldChange(ns::Date month);
    void monthWillChange(ns::Date month);
    void monthDidChange(ns::Date date, bool animated);
    void didSelectDate(ns::Date date);

    std::shared_ptr<MCCalendarMonthTiles> m_currentTile;
    std::shared_ptr<MCCalendarMonthTiles> m_oldTile;
    bool m_sunday = true;
    bool m_menstruationCalendar = false;
    bool m_pickerCalendar = false;
    bool m_isAnimating = false;
    std::weak_ptr<MCCalendarMonthViewDelegate> m_delegate;
    std::weak_ptr<MCCalendarMonthViewDataSource> m_dataSource;
    std::shared_ptr<ui::View> m_tileBox;
    std::optional<ns::Date> m_minDate;
    std::optional<ns::Date> m_maxDate;
    MenArray m_menArray;
    std::optional<ns::Date> m_beginDate;
    std::string m_selectedImageName;
    std::shared_ptr<ui::ImageView> m_topBackground;
    std::shared_ptr<ui::Label> m_monthYear;
    std::shared_ptr<ui::Button> m_leftArrow;
    std::shared_ptr<ui::Button> m_rightArrow;
};
