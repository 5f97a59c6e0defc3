/*
 * Taps a picker sheet's toolbar buttons and a calendar's day cells through the automation layer,
 * and returns a failure message when a control is missing instead of crashing. tapDay pages
 * through months with the arrows until the shown grid covers the day. The day formatters print a
 * date as yyyy-MM-dd, or "none" when there is no date.
 */
#include "support/FormTesting.h"

#include <cmath>

#include "core/NSDate+Zol.h"
#include "framework/CalendarPickerView.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"

namespace hometest {

namespace {

// Both the OK and the cancel helper use this; a null item, or an item without a button, gives a
// failure that names the button.
ui::testing::Result tapItem(const std::shared_ptr<ui::BarButtonItem>& item, const char* name)
{
    if (!item || !item->button())
        return ui::testing::Result::failure(std::string("the sheet has no ") + name + " button");
    return ui::testing::tap(item->button());
}

} // namespace

ui::testing::Result tapSheetOK(const ZolToolbarPickerController& sheet)
{
    if (!sheet.toolbar())
        return ui::testing::Result::failure("the sheet has no toolbar");
    return tapItem(sheet.toolbar()->okItem(), "OK");
}

ui::testing::Result tapSheetCancel(const ZolToolbarPickerController& sheet)
{
    if (!sheet.toolbar())
        return ui::testing::Result::failure("the sheet has no toolbar");
    return tapItem(sheet.toolbar()->cancelItem(), "cancel");
}

ui::testing::Result tapDay(const MCCalendarMonthView& calendar, ns::Date day)
{
    const std::optional<ns::Date> wanted = CalendarPickerView::toCalendarDate(day);
    if (!wanted)
        return ui::testing::Result::failure("no day to tap");
    // Turns the months with the arrows, as a person would, until the grid holds the day.
    auto& shown = const_cast<MCCalendarMonthView&>(calendar);
    // The loop gives up after 48 arrow taps. Each pass re-reads currentTile(), because an arrow
    // tap can change which tile is shown.
    for (int turns = 0; turns < 48; ++turns) {
        const auto& tiles = calendar.currentTile();
        if (!tiles)
            return ui::testing::Result::failure("the calendar shows no month");
        const auto& grid = tiles->datesArray();
        // grid[0] and grid[1] are treated as the inclusive first and last dates of the grid. A day
        // before grid[0] turns the month left; otherwise it turns right.
        if (*wanted >= grid[0] && *wanted <= grid[1]) {
            // The cell index is the count of whole days from the grid's first date, rounded. For
            // example, 4 days and 1 hour is 349200 s, and 349200 / 86400 ≈ 4.04, which rounds to
            // cell 4.
            const double index = std::round(wanted->timeIntervalSince(grid[0]) / 86400.0);
            const ui::Rect cell =
                MCCalendarMonthTiles::rectForCellAtIndex(static_cast<int32_t>(index));
            return ui::testing::tapAt(tiles, ui::Point{cell.origin.x + cell.size.width / 2,
                                                       cell.origin.y + cell.size.height / 2});
        }
        const auto tapped =
            ui::testing::tap(*wanted < grid[0] ? shown.leftArrow() : shown.rightArrow());
        if (!tapped)
            return tapped;
        // Lets the month change settle before the next pass reads the tile.
        ui::testing::waitForIdle();
    }
    return ui::testing::Result::failure("no month of the calendar holds " + localDay(day));
}

std::string calendarDay(std::optional<ns::Date> calendarDate)
{
    return localDay(CalendarPickerView::toNormalDate(calendarDate));
}

std::string localDay(std::optional<ns::Date> date)
{
    return date ? zol::formatTo(*date, "yyyy-MM-dd") : "none";
}

} // namespace hometest
