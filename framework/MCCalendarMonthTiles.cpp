/*
 * Draws one month as a grid of day tiles, seven per row, with the previous month's last days and
 * the next month's first days filling the first and last rows, and turns a lifted finger into a
 * selected day. The constructor works out the layout (leading days m_firstOfPrev to m_lastOfPrev,
 * the month's length, today's day) and sizes the frame to whole rows. Drawing, selectDay, touch
 * handling and the accessibility elements all count cells from that layout, index 0 being the
 * top-left cell. drawRect picks one of three looks, each drawing numbers and marks through
 * drawTileInRect. The lazily built highlight views are shared by selectDay and reactToTouch, which
 * report changes through the target's action.
 */
#include "framework/MCCalendarMonthTiles.h"

#include <cmath>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/DateFormatter.h"
#include "foundation/Log.h"
#include "foundation/TimeZone.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/NSDate+CalendarGrid.h"
#include "framework/NSDate+MCCategory.h"
#include "framework/UIImage+Zol.h"
#include "uikit/AccessibilityElement.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

constexpr double kTileWidth = MCCalendarMonthTiles::kTileWidth;
constexpr double kTileHeight = MCCalendarMonthTiles::kTileHeight;
constexpr double kGridWidth = 320;
// The selection highlight is one point larger than a tile each way and stands one point above
// it, so that its edges cover the tiles' grid lines.
constexpr double kSelectionWidth = 47;
constexpr double kSelectionHeight = 45;
// The last column's x, where selectDay puts a day that ends a row.
constexpr double kLastColumnX = 6 * kTileWidth;
constexpr double kSelectedAlpha = 0.7;

constexpr const char* kDateTile = "Month Calendar Date Tile";
constexpr const char* kTodayTile = "MonthKit.bundle/Images/calendar/Month Calendar Today Tile.png";
constexpr const char* kGrayTile =
    "MonthKit.bundle/Images/calendar/Month Calendar Date Tile Gray.png";
constexpr const char* kSelectTile = "calendar_tile_select";
constexpr const char* kIntimateSelectTile = "cell_select_intimate";
constexpr const char* kIntimate = "intimate";
constexpr const char* kToday = "今天";

const ui::Color kGrey = ui::Color::white(0.5);
const ui::Color kLightGrey = ui::Color::rgb(0.8, 0.8, 0.8, 1);

// The record of a calendar date's month with the day set, built back in the calendar zone.
ns::Date dayOfMonth(ns::Date monthDate, int32_t day)
{
    const ns::TimeZone zone = calendargrid::calendarZone();
    MCDateInformation information = mccategory::dateInformationWithTimeZone(monthDate, zone);
    information.day = day;
    information.hour = 0;
    information.minute = 0;
    information.second = 0;
    // Time is zeroed to midnight; a date that cannot be built falls back to monthDate itself.
    return mccategory::dateFromDateInformation(information, zone).value_or(monthDate);
}

int32_t weekdayInCalendarZone(ns::Date date)
{
    return mccategory::dateInformationWithTimeZone(date, calendargrid::calendarZone()).weekday;
}

int32_t daysBetween(ns::Date from, ns::Date to)
{
    return static_cast<int32_t>(mccategory::daysBetweenDate(from, to));
}

ui::ImageRef stretchedSelection()
{
    ui::ImageRef image = ui::Image::named(kSelectTile);
    return image ? image->stretchableImage(1, 0) : nullptr;
}

void drawCentred(cg::Context& context, const std::string& text, const ui::Rect& rect,
                 const ui::Font& font)
{
    cg::drawText(context, text, rect, font, cg::LineBreakMode::WordWrap, cg::TextAlignment::Center);
}

// "今天" over the top of a cell, in black.
void drawTodayText(cg::Context& context, int32_t index)
{
    // The text fills the top 20 points of the tile, 2 points down; index is the zero-based cell.
    context.setFillColor(ui::Color::blackColor());
    drawCentred(context, zol::localize(kToday),
                ui::Rect((index % 7) * kTileWidth, (index / 7) * kTileHeight + 2, kTileWidth, 20),
                ui::Font::systemFont(12));
}

} // namespace

std::array<ns::Date, 2> MCCalendarMonthTiles::rangeOfDatesInMonthGrid(ns::Date date,
                                                                      bool startOnSunday)
{
    const ns::Date first = dayOfMonth(date, 1);
    const int32_t w = weekdayInCalendarZone(first);
    const ns::Date previous = calendargrid::previousMonth(first);
    const ns::Date next = calendargrid::nextMonth(first);
    const int32_t daysInPrev = daysBetween(previous, first);
    const int32_t daysInMonth = daysBetween(first, next);

    ns::Date start = first;
    // Returns the grid's first and last dates. Weekday 1 is the first column of a Sunday-start
    // grid and weekday 2 of a Monday-start grid; a month that starts there needs no leading days.
    if ((startOnSunday && w == 1) || (!startOnSunday && w == 2))
        start = first;
    else if (startOnSunday)
        start = dayOfMonth(previous, daysInPrev + 2 - w);
    else
        start = dayOfMonth(previous, w == 1 ? daysInPrev - 5 : daysInPrev + 3 - w);

    const ns::Date last = dayOfMonth(first, daysInMonth);
    const int32_t lw = weekdayInCalendarZone(last);
    ns::Date end = last;
    // Trailing days run to the row's end. With a Sunday start and the last day on weekday 5, the
    // grid ends on day 7 − 5 = 2 of the next month; with a Monday start it ends on 8 − 5 = 3, and
    // a last day on weekday 1 needs none.
    if (startOnSunday && lw < 7)
        end = dayOfMonth(next, 7 - lw);
    else if (!startOnSunday && lw != 1)
        end = dayOfMonth(next, 8 - lw);
    return {start, end};
}

MCCalendarMonthTiles::MCCalendarMonthTiles(ns::Date month, std::vector<int> marks,
                                           bool startDayOnSunday)
    : m_marks(std::move(marks)), m_startOnSunday(startDayOnSunday), m_monthDate(month)
{
    const ns::TimeZone zone = calendargrid::calendarZone();
    const MCDateInformation monthInformation = mccategory::dateInformationWithTimeZone(month, zone);
    // The passed date's weekday stands for the first day's weekday in the leading-cell and touch
    // arithmetic below.
    m_firstWeekday = monthInformation.weekday;
    m_daysInMonth = daysBetween(calendargrid::nextMonth(month), month);

    m_datesArray = rangeOfDatesInMonthGrid(month, startDayOnSunday);
    // Inclusive span over seven: 35 cells span 34 days, and 34 / 7 + 1 = 5 rows.
    const int32_t rows = daysBetween(m_datesArray[0], m_datesArray[1]) / 7 + 1;

    const MCDateInformation now = mccategory::dateInformation(ns::Date::now());
    // −5 when the month is not the current one; the m_today >= 1 checks skip it.
    m_today =
        now.month == monthInformation.month && now.year == monthInformation.year ? now.day : -5;

    const int32_t daysInPrev = daysBetween(calendargrid::previousMonth(month), month);
    // Leading days are recorded only when the first day is not in the first column; otherwise
    // m_firstOfPrev keeps its initial value, and leadingCells() treats anything below 1 as none.
    if (startDayOnSunday && m_firstWeekday >= 2) {
        m_firstOfPrev = daysInPrev + 2 - m_firstWeekday;
        m_lastOfPrev = daysInPrev;
    } else if (!startDayOnSunday && m_firstWeekday != 2) {
        m_firstOfPrev = m_firstWeekday == 1 ? daysInPrev - 5 : daysInPrev + 3 - m_firstWeekday;
        m_lastOfPrev = daysInPrev;
    }

    // One extra point of height lies under the last row; reactToTouch folds it into that row.
    setFrame(ui::Rect(0, 1, kGridWidth, rows * kTileHeight + 1));
    setMultipleTouchEnabled(false);
}

void MCCalendarMonthTiles::setTarget(std::weak_ptr<ns::Object> target, Action action)
{
    m_target = std::move(target);
    m_action = std::move(action);
}

ui::Rect MCCalendarMonthTiles::rectForCellAtIndex(int32_t index)
{
    const int32_t column = index % 7;
    const int32_t row = index / 7;
    // Cells are selection-sized and start 12 points below the tile's top; drawTileInRect puts the
    // mark 12 points higher, at the tile's top.
    return ui::Rect(column * kTileWidth, row * kTileHeight + 12, kSelectionWidth, kSelectionHeight);
}

int32_t MCCalendarMonthTiles::leadingCells() const
{
    // Example: leading days 28 to 30 give 3.
    return m_firstOfPrev >= 1 ? m_lastOfPrev - m_firstOfPrev + 1 : 0;
}

int MCCalendarMonthTiles::markAt(int64_t index) const
{
    // A marks array shorter than the grid leaves the cells past its end unmarked.
    if (index < 0 || index >= static_cast<int64_t>(m_marks.size()))
        return 0;
    return m_marks[static_cast<size_t>(index)];
}

// Selection ----------------------------------------------------------------------------------

const std::shared_ptr<ui::ImageView>& MCCalendarMonthTiles::selectedImageView()
{
    // Built once and shared by selectDay and reactToTouch; the getter returns the member itself.
    if (!m_selectedImageView) {
        m_selectedImageView = std::make_shared<ui::ImageView>(stretchedSelection());
        m_selectedImageView->setFrame(ui::Rect(0, 0, kSelectionWidth, kSelectionHeight));
    }
    return m_selectedImageView;
}

const std::shared_ptr<ui::Label>& MCCalendarMonthTiles::currentDay()
{
    if (!m_currentDay) {
        ui::Rect frame = selectedImageView()->bounds();
        frame.origin.y -= 1;
        m_currentDay = std::make_shared<ui::Label>(frame);
        m_currentDay->setText("1");
        m_currentDay->setTextColor(ui::Color::whiteColor());
        m_currentDay->setBackgroundColor(ui::Color::clearColor());
        m_currentDay->setFont(ui::Font::boldSystemFont(15));
        m_currentDay->setTextAlignment(cg::TextAlignment::Center);
        m_currentDay->setShadowColor(ui::Color::darkGrayColor());
        m_currentDay->setShadowOffset(ui::Size{0, -1});
    }
    return m_currentDay;
}

const std::shared_ptr<ui::Label>& MCCalendarMonthTiles::dot()
{
    if (!m_dot) {
        ui::Rect frame = selectedImageView()->bounds();
        // The dot takes the lower part of the selection: 29 points down and 14 of its 45 points
        // tall.
        frame.origin.y += 29;
        frame.size.height -= 31;
        m_dot = std::make_shared<ui::Label>(frame);
        m_dot->setText("•");
        m_dot->setTextColor(ui::Color::blackColor());
        m_dot->setBackgroundColor(ui::Color::clearColor());
        m_dot->setFont(ui::Font::boldSystemFont(18));
        m_dot->setTextAlignment(cg::TextAlignment::Center);
        m_dot->setShadowColor(ui::Color::darkGrayColor());
        m_dot->setShadowOffset(ui::Size{0, -1});
    }
    return m_dot;
}

const std::shared_ptr<ui::ImageView>& MCCalendarMonthTiles::intimateImageView()
{
    if (!m_intimateImageView) {
        ui::ImageRef image = ui::Image::named(kIntimate);
        m_intimateImageView =
            std::make_shared<ui::ImageView>(image ? image->stretchableImage(1, 0) : nullptr);
        m_intimateImageView->setFrame(ui::Rect(0, 10, 20, 18));
    }
    return m_intimateImageView;
}

void MCCalendarMonthTiles::setLabelShadowOffsets(ui::Size offset)
{
    currentDay()->setShadowOffset(offset);
    dot()->setShadowOffset(offset);
}

void MCCalendarMonthTiles::selectDay(int32_t day)
{
    // Position counts cells from 1. With 3 leading cells, day 5 is position 8 (row 1, column 1)
    // and goes to x 0 of row 1; day 4 is position 7 (column 0) and goes to the last column of row
    // 0.
    const int32_t position = leadingCells() + day;
    const int32_t row = position / 7;
    const int32_t column = position % 7;

    m_selectedDay = day;
    m_selectedPortion = kPortionThis;

    // On today the labels' shadow flips downward; it flips back only when leaving a day that
    // flipped it.
    if (day == m_today) {
        setLabelShadowOffsets(ui::Size{0, 1});
        m_markWasOnToday = true;
    } else if (m_markWasOnToday) {
        setLabelShadowOffsets(ui::Size{0, -1});
        m_markWasOnToday = false;
    }

    const std::shared_ptr<ui::ImageView>& selection = selectedImageView();
    selection->setAlpha(kSelectedAlpha);
    // The menstruation calendar does not add the selection here; reactToTouch adds it.
    if (!m_menstruationCalendar)
        addSubview(selection);

    currentDay()->setText(std::to_string(day));
    // position − 1 is the day's zero-based cell in the marks array; an unmarked day hides the mark
    // image.
    if (markAt(position - 1) == 0)
        intimateImageView()->removeFromSuperview();

    ui::Rect frame = selection->frame();
    // The position counts from 1, so a day ending a row has column 0 of the next row.
    if (column == 0)
        frame.origin = ui::Point{kLastColumnX, (row - 1) * kTileHeight - 1};
    else
        frame.origin = ui::Point{(column - 1) * kTileWidth, row * kTileHeight - 1};
    selection->setFrame(frame);
}

std::optional<ns::Date> MCCalendarMonthTiles::dateSelected() const
{
    // No date comes back when nothing is selected or the selected day belongs to a neighbouring
    // month.
    if (m_selectedDay < 1 || m_selectedPortion != kPortionThis)
        return std::nullopt;
    return dayOfMonth(m_monthDate, m_selectedDay);
}

// Touches ------------------------------------------------------------------------------------

void MCCalendarMonthTiles::touchesBegan(const ui::TouchSet& touches, const ui::Event&)
{
    // Began and moved pass false, for which reactToTouch returns at once; only the ending touch
    // selects a day.
    if (!touches.empty())
        reactToTouch(*touches.front(), false);
}

void MCCalendarMonthTiles::touchesMoved(const ui::TouchSet& touches, const ui::Event&)
{
    if (!touches.empty())
        reactToTouch(*touches.front(), false);
}

void MCCalendarMonthTiles::touchesEnded(const ui::TouchSet& touches, const ui::Event&)
{
    if (!touches.empty())
        reactToTouch(*touches.front(), true);
}

void MCCalendarMonthTiles::reactToTouch(const ui::Touch& touch, bool down)
{
    if (!down)
        return;
    const ui::Point point = touch.locationInView(this);
    const ui::Size size = bounds().size;
    // A finger lifted beside the grid names no cell (a column past the last would run into the
    // next row's days).
    if (point.y < 0 || point.y > size.height || point.x < 0 || point.x > size.width)
        return;

    // Example: Sunday start, first day on weekday 4. A tap in row 0, column 3 gives 3 − 4 + 2 = 1;
    // column 1 is a leading column and gives m_firstOfPrev + 1.
    const auto column = static_cast<int32_t>(point.x / kTileWidth);
    auto row = static_cast<int32_t>(point.y / kTileHeight);
    // The one-point strip under the last row belongs to it.
    if (row == static_cast<int32_t>(size.height / kTileHeight))
        row -= 1;

    // Leading columns are weekday − 1 for a Sunday start; for a Monday start a Sunday first
    // (weekday 1) gives 6, any other weekday gives weekday − 2.
    int32_t leadColumns = m_firstWeekday - 1;
    if (!m_startOnSunday)
        leadColumns = m_firstWeekday == 1 ? 6 : m_firstWeekday - 2;

    int32_t portion = kPortionThis;
    int32_t day = 0;
    if (row == 0 && column < leadColumns) {
        portion = kPortionPrevious;
        day = m_firstOfPrev + column;
    } else {
        day = column - m_firstWeekday + (m_startOnSunday ? 2 : 3) + row * 7;
        // Monday start with a Sunday first: row 0, column 6 gives 6 − 1 + 3 = 8, and taking off 7
        // makes it day 1.
        if (!m_startOnSunday && leadColumns == 6)
            day -= 7;
        // Past the month's length the cell belongs to the next month: day 32 of a 30-day month
        // becomes its day 2.
        if (day > m_daysInMonth) {
            portion = kPortionNext;
            day -= m_daysInMonth;
        }
    }

    // An inverted min/max range makes the tap do nothing.
    if (m_minDate && m_maxDate && *m_minDate > *m_maxDate)
        return;

    ns::log("day in touch down:%d", day);

    const std::shared_ptr<ui::ImageView>& selection = selectedImageView();

    // A neighbouring day gets the gray tile and sets m_markWasOnToday, so the next tap on an
    // ordinary day restores the stretched image and the shadow.
    if (portion != kPortionThis) {
        selection->setImage(ui::Image::named(kGrayTile));
        m_markWasOnToday = true;
    } else if (day == m_today) {
        setLabelShadowOffsets(ui::Size{0, 1});
        selection->setImage(ui::Image::named(kSelectTile));
        m_markWasOnToday = true;
    } else if (m_markWasOnToday) {
        setLabelShadowOffsets(ui::Size{0, -1});
        selection->setImage(stretchedSelection());
        m_markWasOnToday = false;
    }

    selection->setAlpha(kSelectedAlpha);
    // The menstruation calendar's own highlight replaces whichever image was chosen above.
    if (m_menstruationCalendar)
        selection->setImage(ui::Image::named(kIntimateSelectTile));
    addSubview(selection);

    currentDay()->setText(std::to_string(day));
    // Here the cell index comes straight from the tapped row and column.
    if (markAt(static_cast<int64_t>(row) * 7 + column) == 0)
        intimateImageView()->removeFromSuperview();

    ui::Rect frame = selection->frame();
    frame.origin = ui::Point{column * kTileWidth, row * kTileHeight - 1};
    selection->setFrame(frame);

    // A repeat tap on the selected cell still moves the highlight but sends no action.
    if (day == m_selectedDay && portion == m_selectedPortion)
        return;

    if (portion == kPortionThis) {
        m_selectedDay = day;
        m_selectedPortion = portion;
        // This month's days send a one-element vector; neighbouring days send the day and its
        // portion.
        sendAction({day});
        return;
    }
    // A day of a neighbouring month is taken only after the target has heard of it: whether
    // the target shows that month or refuses it, the tapped cell stays highlighted here, no day
    // of this month is selected any more, and a second tap on it reports nothing.
    // The target's month change may drop these tiles while it runs.
    auto keep = weak_from_this().lock();
    sendAction({day, portion});
    m_selectedDay = day;
    m_selectedPortion = portion;
}

void MCCalendarMonthTiles::sendAction(const std::vector<int32_t>& day)
{
    std::shared_ptr<ns::Object> target = m_target.lock();
    // Nothing is sent when the target is gone or no action was set.
    if (target && m_action)
        m_action(*target, day);
}

// Accessibility ------------------------------------------------------------------------------

const std::vector<std::shared_ptr<ui::AccessibilityElement>>&
MCCalendarMonthTiles::accessibleElements() const
{
    // Built on first use and kept. If the marks are empty at that moment the list stays empty for
    // good, because the built flag is already set.
    if (m_accessibleElementsBuilt)
        return m_accessibleElements;
    m_accessibleElementsBuilt = true;
    if (m_marks.empty())
        return m_accessibleElements;

    ns::DateFormatter formatter;
    formatter.setDateStyle(ns::DateFormatterStyle::fullStyle);
    formatter.setTimeStyle(ns::DateFormatterStyle::none);
    formatter.setTimeZone(calendargrid::calendarZone());
    const std::weak_ptr<ns::Object> container =
        std::const_pointer_cast<ui::Responder>(weak_from_this().lock());
    // There is one element per marks entry, so the marks array's length, not the grid, sets the
    // element count.
    for (size_t i = 0; i < m_marks.size(); ++i) {
        auto element = std::make_shared<ui::AccessibilityElement>(container);
        // Five seconds past midnight keeps the day whatever rounding the formatter does.
        const ns::Date day = m_datesArray[0].addingTimeInterval(static_cast<double>(i) * 86400 + 5);
        element->setAccessibilityLabel(formatter.stringFromDate(day));
        // Frames are converted out of this view's coordinates with a null view and lifted 6 of the
        // 12 points rectForCellAtIndex adds.
        ui::Rect frame = convertRect(rectForCellAtIndex(static_cast<int32_t>(i)), nullptr);
        frame.origin.y -= 6;
        element->setAccessibilityFrame(frame);
        element->setAccessibilityTraits(ui::kAccessibilityTraitButton);
        element->setAccessibilityValue(m_marks[i] != 0 ? "Has Events" : "No Events");
        m_accessibleElements.push_back(std::move(element));
    }
    return m_accessibleElements;
}

int MCCalendarMonthTiles::accessibilityElementCount() const
{
    return static_cast<int>(accessibleElements().size());
}

std::shared_ptr<ui::AccessibilityElement>
MCCalendarMonthTiles::accessibilityElementAtIndex(int index) const
{
    const auto& elements = accessibleElements();
    if (index < 0 || index >= static_cast<int>(elements.size()))
        return nullptr;
    return elements[static_cast<size_t>(index)];
}

int MCCalendarMonthTiles::indexOfAccessibilityElement(const ui::AccessibilityElement& element) const
{
    const auto& elements = accessibleElements();
    for (size_t i = 0; i < elements.size(); ++i) {
        // Matched by identity, not content; −1 when the element is not one of these.
        if (elements[i].get() == &element)
            return static_cast<int>(i);
    }
    return -1;
}

// Drawing ------------------------------------------------------------------------------------

void MCCalendarMonthTiles::drawRect(const ui::Rect& rect)
{
    // The menstruation look wins when both flags are set.
    if (m_menstruationCalendar)
        drawMenstruationRect(rect);
    else if (m_pickerCalendar)
        drawPickerRect(rect);
    else
        drawDefaultRect(rect);
}

void MCCalendarMonthTiles::drawTileInRect(const ui::Rect& rect, int32_t day, int mark,
                                          const ui::Font& font, const ui::Font&)
{
    // The number takes the fill colour the caller set on the context.
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    ui::Rect numberRect = rect;
    numberRect.size.height -= 2;
    drawCentred(*context, std::to_string(day), numberRect, font);
    if (mark == 0)
        return;
    // The mark stands in the tile's top-left corner, 12 points above the number's rectangle.
    const ui::Point corner{rect.origin.x, rect.origin.y - 12};
    const ui::Rect markRect(corner.x, corner.y, 20, 18);
    ui::ImageRef image;
    // Marks 3 and 2 pick fixed images, and mark 1 the owner's chosen image or the default intimate
    // one; any other non-zero mark adds nothing.
    if (mark == 3) {
        image = ui::Image::named("intimate_pill");
    } else if (mark == 2) {
        image = ui::Image::named("intimate_con");
    } else if (mark == 1) {
        std::shared_ptr<MCCalendarMonthView> owner = delegate();
        // The owner's image is drawn at its own size at the corner, not scaled into the 20×18 mark
        // rectangle.
        if (owner && !owner->selectedImageName().empty()) {
            if (ui::ImageRef own = ui::Image::named(owner->selectedImageName()))
                own->drawAtPoint(*context, corner);
            return;
        }
        image = ui::Image::named(kIntimate);
    }
    if (image)
        image->drawInRect(*context, markRect);
}

void MCCalendarMonthTiles::drawNumbers(const ui::Font& font, const ui::Color& leading,
                                       bool todayInWhite, const ui::Color& trailing)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    // index walks the cells from 0 in drawing order, so markAt(index) lines up with the grid.
    int32_t index = 0;
    if (m_firstOfPrev >= 1) {
        context->setFillColor(leading);
        for (int32_t day = m_firstOfPrev; day <= m_lastOfPrev; ++day, ++index)
            drawTileInRect(rectForCellAtIndex(index), day, markAt(index), font, font);
    }
    for (int32_t day = 1; day <= m_daysInMonth; ++day, ++index) {
        const bool white = todayInWhite && day == m_today;
        context->setFillColor(white ? ui::Color::whiteColor() : ui::Color::blackColor());
        drawTileInRect(rectForCellAtIndex(index), day, markAt(index), font, font);
    }
    context->setFillColor(trailing);
    // Trailing days fill out the last row: 3 leading cells and 30 days end at index 33, so days 1
    // and 2 take cells 33 and 34.
    for (int32_t day = 1; index % 7 != 0; ++day, ++index)
        drawTileInRect(rectForCellAtIndex(index), day, markAt(index), font, font);
}

void MCCalendarMonthTiles::drawDayLabelsRect(const ui::Rect&)
{
    // Leading and trailing days are grey, and today is white over the today tile.
    drawNumbers(ui::Font::boldSystemFont(15), kGrey, true, kGrey);
}

void MCCalendarMonthTiles::drawDefaultRect(const ui::Rect& rect)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    if (ui::ImageRef tile = ui::Image::named(kDateTile)) {
        context->setFillColor(ui::Color::pattern(tile));
        // The date tile is repeated as a pattern over the whole bounds.
        context->fillRect(bounds());
    }
    if (m_today >= 1) {
        // Today's cell index is the leading cells plus the day minus 1; the tile is moved up 7 of
        // the 12 points the cell rectangle adds.
        ui::Rect todayRect = rectForCellAtIndex(leadingCells() + m_today - 1);
        todayRect.origin.y -= 7;
        if (ui::ImageRef todayTile = ui::Image::named(kTodayTile))
            todayTile->drawInRect(*context, todayRect);
    }
    drawDayLabelsRect(rect);
}

void MCCalendarMonthTiles::drawMenstruationRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const ui::ImageRef dateTile = ui::Image::named(kDateTile);
    const ui::ImageRef blood = zol::tImageNamed("calendar_tile_blood");
    const ui::ImageRef bloodToday = zol::tImageNamed("calendar_tile_full_screen_blood");
    const ui::ImageRef ovulation = zol::tImageNamed("calendar_tile_ovulation");
    const ui::ImageRef ovulationToday = zol::tImageNamed("calendar_tile_full_screen_ovulation");
    const ui::ImageRef safe = zol::tImageNamed("calendar_tile_safe");
    const ui::ImageRef safeToday = zol::tImageNamed("calendar_tile_full_screen_safe");

    const int year = zol::yearValue(m_monthDate);
    const int month = zol::monthValue(m_monthDate);
    ns::log("month year %d , month: %d", year, month);
    // Day types come keyed by the day number as a string.
    const ns::Dictionary types =
        MenstruationService::sharedMenstruationService()->dataForYear(year, month, m_menArray);
    const ns::Date now = ns::Date::now();
    const bool currentMonth = zol::yearValue(now) == year && zol::monthValue(now) == month;

    // Today's number is white only on a day type's full-screen tile, which is deep enough for
    // it; on the near-white plain tile it is black like the other days.
    const int64_t todayType =
        currentMonth && m_today >= 1 ? types.get(std::to_string(m_today)).integerValue() : 0;
    const bool todayTyped = todayType == MenstruationObject::kPeriodDay ||
                            todayType == MenstruationObject::kOvulationDay ||
                            todayType == MenstruationObject::kSafeDay;

    const auto height = static_cast<int32_t>(bounds().size.height);
    if (height > 43) {
        const int32_t lead = leadingCells();
        // Whole rows only: the height divided by the tile height, times 7.
        const int32_t cells = height / static_cast<int32_t>(kTileHeight) * 7;
        for (int32_t index = 0; index < cells; ++index) {
            // Leading cells get day numbers 0 and below and trailing cells numbers past the
            // month's length; both are looked up in types like any other day.
            const int32_t day = index - lead + 1;
            const bool isToday = currentMonth && day == m_today;
            const int64_t type = types.get(std::to_string(day)).integerValue();
            ui::ImageRef image = dateTile;
            if (type == MenstruationObject::kPeriodDay)
                image = isToday ? bloodToday : blood;
            else if (type == MenstruationObject::kOvulationDay)
                image = isToday ? ovulationToday : ovulation;
            else if (type == MenstruationObject::kSafeDay)
                image = isToday ? safeToday : safe;
            const ui::Rect cell((index % 7) * kTileWidth, (index / 7) * kTileHeight, kTileWidth,
                                kTileHeight);
            if (image)
                image->drawInRect(*context, cell);
            // The today text goes over today's tile whatever its type.
            if (isToday)
                drawTodayText(*context, index);
        }
    }
    drawNumbers(ui::Font::systemFont(15), kGrey, todayTyped, kGrey);
}

void MCCalendarMonthTiles::drawPickerRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const ns::Date monthStart = m_monthDate;
    // dim is the month's length as zol::dayNumInYear gives it; monthEnd is its last day.
    const int dim = zol::dayNumInYear(zol::yearValue(monthStart), zol::monthValue(monthStart));
    const ns::Date monthEnd = zol::dateByAddingDay(monthStart, dim - 1);

    // The first and last enabled day numbers; days of the neighbouring months count on from
    // this month's (0 and below before it, past dim after it).
    int32_t first = 0;
    // A minimum before the month becomes a day number counted from the month's first day. One
    // after the month disables every day through 100000, and none leaves every day from 1 enabled.
    if (m_minDate && *m_minDate < monthStart)
        first = zol::daysBetweenDate_Zol(monthStart, m_minDate) + 1;
    else if (m_minDate && *m_minDate > monthEnd)
        first = 100000;
    else if (m_minDate)
        first = zol::dayValue(*m_minDate);
    int32_t last = dim;
    // The maximum mirrors this: before the month −100000 disables every day, after it a day number
    // counted from the first, and within it its own day; none, or a maximum on the last day
    // itself, keeps dim.
    if (m_maxDate && *m_maxDate < monthStart)
        last = -100000;
    else if (m_maxDate && *m_maxDate > monthEnd)
        last = zol::daysBetweenDate_Zol(monthStart, m_maxDate) + 1;
    else if (m_maxDate && *m_maxDate < monthEnd)
        last = zol::dayValue(*m_maxDate);

    const auto height = static_cast<int32_t>(bounds().size.height);
    if (height >= 44) {
        if (ui::ImageRef tile = ui::Image::named(kDateTile)) {
            const int32_t cells = height / static_cast<int32_t>(kTileHeight) * 7;
            for (int32_t index = 0; index < cells; ++index) {
                tile->drawInRect(*context,
                                 ui::Rect((index % 7) * kTileWidth, (index / 7) * kTileHeight,
                                          kTileWidth, kTileHeight));
            }
        }
    }

    const ui::Font font = ui::Font::systemFont(15);
    const auto enabledColour = [&](int32_t day) {
        // Example: a minimum on the 10th and a maximum on the 20th leave days 1–9 and 21 onward in
        // light grey.
        return day < first || day > last ? kLightGrey : ui::Color::blackColor();
    };
    int32_t index = 0;
    if (m_firstOfPrev >= 1) {
        // Leading days are always light grey, whatever the limits.
        context->setFillColor(kLightGrey);
        for (int32_t day = m_firstOfPrev; day <= m_lastOfPrev; ++day, ++index)
            drawTileInRect(rectForCellAtIndex(index), day, markAt(index), font, font);
    }
    for (int32_t day = 1; day <= m_daysInMonth; ++day, ++index) {
        context->setFillColor(enabledColour(day));
        drawTileInRect(rectForCellAtIndex(index), day, markAt(index), font, font);
        if (day == m_today)
            drawTodayText(*context, index);
    }
    for (int32_t day = 1; index % 7 != 0; ++day, ++index) {
        // Trailing days are tested as this month's length plus their own number, on the same count
        // as first and last.
        context->setFillColor(enabledColour(m_daysInMonth + day));
        drawTileInRect(rectForCellAtIndex(index), day, markAt(index), font, font);
    }
}
