#pragma once

// Helpers of the month calendar's tests: a fixed day in a fixed zone and locale, a plain screen
// to put a calendar on, dates by their fields, and a delegate and data source that record what
// the calendar tells them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/NSString+Zol.h"
#include "foundation/Date.h"
#include "foundation/Locale.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "framework/MCCalendarMonthViewDataSource.h"
#include "framework/MCCalendarMonthViewDelegate.h"
#include "uikit/View.h"

namespace ui {
class ViewController;
class Window;
} // namespace ui

namespace mctest {

/// Whether the screen shows the image with its top-left corner at `origin` (points), judged by
/// the image's opaque pixels inside `region` (image points; the whole image when empty).
bool showsImageAt(const ui::ImageRef& screen, const ui::ImageRef& image, ui::Point origin,
                  ui::Rect region = ui::Rect());
/// The lowest and highest brightness (mean of red, green and blue, 0 to 255) of the screen's
/// pixels inside the rectangle (points).
int darkestIn(const ui::ImageRef& screen, const ui::Rect& rect);
int brightestIn(const ui::ImageRef& screen, const ui::Rect& rect);
/// The centre of cell `index` of a tiles view, in its coordinates.
ui::Point cellCentre(int index);

/// A calendar date (00:00 in the calendar zone) by its fields.
ns::Date calendarDate(int year, int month, int day);
/// "2015-03-18 00:00", the date's wall clock in the default zone.
std::string describe(ns::Date date);
/// describe() of the date, or "none".
std::string describe(std::optional<ns::Date> date);

/// Shanghai (one offset all year, so calendar dates and local midnights agree), American
/// English, simplified Chinese texts, and the clock at 10:00 on Wednesday 18 March 2015 (a month
/// that begins on a Sunday); the toolkit as fresh, with the bundle's images and a 320 × 480
/// screen. Screens are shown in a window of their own.
class MonthCalendarTest : public ::testing::Test {
protected:
    MonthCalendarTest();
    ~MonthCalendarTest() override;

    /// A plain white screen showing `view` at its frame.
    void show(const ui::ViewRef& view);
    /// The shown window, rendered (after its pending passes) as an image.
    ui::ImageRef render();
    /// Renders the screen to build/test-screens/framework/<name>.
    void writeScreen(const std::string& name);

    ns::testing::ManualClock clock;
    ns::TimeZone::ScopedDefault zone;
    ns::Locale::ScopedCurrent locale;
    zol::LanguageProvider previousLanguage;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::Window> window;
};

/// Records each call as "did-select 2015-03-18 00:00", "should 2015-04-01 00:00 animated", ...
/// and refuses month changes while `refuse` is set.
class RecordingDelegate : public MCCalendarMonthViewDelegate {
public:
    bool implements(Method) const override { return true; }
    void calendarMonthViewDidSelectDate(MCCalendarMonthView&, ns::Date date) override;
    bool calendarMonthViewMonthShouldChange(MCCalendarMonthView&, ns::Date month,
                                            bool animated) override;
    void calendarMonthViewMonthWillChange(MCCalendarMonthView&, ns::Date month,
                                          bool animated) override;
    void calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date date,
                                         bool animated) override;

    std::vector<std::string> calls;
    bool refuse = false;
};

/// Answers the marks it holds and records the ranges asked for.
class FixedMarks : public MCCalendarMonthViewDataSource {
public:
    explicit FixedMarks(std::vector<int> marks) : marks(std::move(marks)) {}
    std::vector<int> calendarMonthView(MCCalendarMonthView&, ns::Date first,
                                       ns::Date last) override;

    std::vector<int> marks;
    std::vector<std::string> asked;
};

} // namespace mctest
