#pragma once

// The history screens' test bench: the home screen's bench (the tab shell in a window, the
// loopback cycle server, a manual clock in Shanghai on 1 June 2015) with the history area's
// screens registered under their names, periods seeded on the cycle server, and the history
// opened from the home screen as a person would open it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MenstruationService.h"
#include "devserver/Server.h"
#include "foundation/Date.h"
#include "history/CalendarViewControllerInterface.h"
#include "support/HomeScreenTesting.h"
#include "uikit/View.h"

class HistoryController;
class MCCalendarMonthView;

namespace ui {
class Button;
class NavigationController;
} // namespace ui

namespace historytest {

/// Where a test writes the PNG `name`: build/test-screens/history/<name>.png.
std::string screenPath(const std::string& name);
/// Today plus `offset` days as "yyyy-MM-dd".
std::string day(int offset);
/// Today plus `offset` days at local midnight.
ns::Date date(int offset);

/// "yyyy-MM-dd/period/cycle" of each cycle, in order.
std::vector<std::string> describe(const MenArray& cycles);

/// Taps the cell of the local day in the month the calendar shows.
bool tapDay(const MCCalendarMonthView& calendar, ns::Date localDay);

/// A period as the cycle server keeps it: started `daysAgo` days before today.
struct Period {
    int daysAgo;
    int periodDays;
    int cycleDays;
};

/// The history most tests use: periods that started 60, 30 and 3 days before today, the latest
/// one running.
inline const std::vector<Period> kThreePeriods = {{60, 5, 30}, {30, 4, 27}, {3, 5, 28}};

/// How the home screen opens the history: its calendar bar button, or the ways its guide covers
/// take to the calendar and to the list.
enum class Opening { CalendarButton, Calendar, List };

class HistoryFixture : public hometest::HomeScreenFixture {
protected:
    /// The home bench, the history area's screens registered, the clock judged right, and both
    /// history guides already seen (the guides' tests take the keys away).
    void SetUp() override;
    /// Every text the screens showed had an entry in the string table.
    void TearDown() override;

    /// Stores the periods (oldest first) on the cycle server, the latest with its end not given
    /// and the others with theirs, and makes the latest the stored current cycle.
    void seedPeriods(const std::vector<Period>& periods);
    /// Stores the user's daily value of `key` on the day on the cycle server, as the app sends
    /// it.
    void storeDayValue(const std::string& day, const std::string& key, const std::string& value);
    /// Shows the home screen and opens the history; waits until the history download has been
    /// handled.
    void openHistory(Opening way = Opening::List);
    /// Taps the dates of the list's row (its middle is the add button's).
    void tapRow(int row);
    /// Pumps until the history holds as many periods as the cycle server, then until idle.
    void waitForHistory();
    /// Pumps until the server has had `count` requests for `path`.
    void waitForRequests(std::string_view path, size_t count);
    /// The form fields of the last request for `path`.
    devserver::LoggedRequest lastRequest(std::string_view path);
    /// Answers `path` with this JSON from now on, in place of the cycle server.
    void script(std::string_view path, std::string json);
    /// Renders the screen to build/test-screens/history/<name>.png and fails the test when it
    /// cannot.
    void writeScreen(const std::string& name);
    /// The navigation controller of the home tab.
    std::shared_ptr<ui::NavigationController> navigation() const;

    std::shared_ptr<HistoryController> history;
};

} // namespace historytest
