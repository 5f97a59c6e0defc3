/*
 * Pixel checks, cell geometry, date text and a fixture for the month calendar tests. The pixel
 * helpers sample one point per pixel, a quarter pixel in from its corner. The fixture fixes the
 * clock, default zone, locale and language through its members' constructors, and its destructor
 * puts the earlier language provider back. show() builds a fresh controller and window, and
 * render() or writeScreen() then read what is on screen. RecordingDelegate and FixedMarks turn
 * each callback into a line of text that tests compare.
 */
#include "support/MonthCalendarTesting.h"

#include <algorithm>

#include "core/NSDate+Zol.h"
#include "foundation/Error.h"
#include "framework/NSDate+CalendarGrid.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace mctest {

bool showsImageAt(const ui::ImageRef& screen, const ui::ImageRef& image, ui::Point origin,
                  ui::Rect region)
{
    if (!screen || !image)
        return false;
    if (region.isEmpty())
        region = ui::Rect(ui::Point{0, 0}, image->size());
    // One step is one image pixel in points: at scale 2 the loops advance 0.5 points, so a region
    // 10 points wide gives 20 columns.
    const double step = 1 / image->scale();
    int compared = 0;
    int matching = 0;
    for (double y = region.origin.y; y < region.maxY(); y += step) {
        for (double x = region.origin.x; x < region.maxX(); x += step) {
            // Sampling a quarter step into the pixel keeps the point inside that pixel rather than
            // on its edge. The same offset is added on the screen side.
            const cg::Pixel own = uitest::pixelAt(image, x + step / 4, y + step / 4);
            // Only fully opaque image pixels are compared; partly transparent ones are skipped,
            // since what they show depends on what lies behind them.
            if (own.alpha != 255)
                continue;
            ++compared;
            matching += uitest::near(
                uitest::pixelAt(screen, origin.x + x + step / 4, origin.y + y + step / 4), own, 12);
        }
    }
    // At least nine in ten compared pixels must match within tolerance 12: with 50 compared, 45
    // matching passes (450 >= 450) and 44 fails. With no opaque pixel, the answer is false.
    return compared > 0 && matching * 10 >= compared * 9;
}

namespace {

// Steps by screen pixels and folds each pixel's mean of red, green and blue through pick. The -1
// marks that nothing has been seen yet, so an empty rectangle returns -1.
template <class Pick> int brightness(const ui::ImageRef& screen, const ui::Rect& rect, Pick pick)
{
    int result = -1;
    const double step = 1 / screen->scale();
    for (double y = rect.origin.y; y < rect.maxY(); y += step) {
        for (double x = rect.origin.x; x < rect.maxX(); x += step) {
            const cg::Pixel pixel = uitest::pixelAt(screen, x + step / 4, y + step / 4);
            const int level = (pixel.red + pixel.green + pixel.blue) / 3;
            result = result < 0 ? level : pick(result, level);
        }
    }
    return result;
}

} // namespace

int darkestIn(const ui::ImageRef& screen, const ui::Rect& rect)
{
    return brightness(screen, rect, [](int a, int b) { return std::min(a, b); });
}

int brightestIn(const ui::ImageRef& screen, const ui::Rect& rect)
{
    return brightness(screen, rect, [](int a, int b) { return std::max(a, b); });
}

ui::Point cellCentre(int index)
{
    // Seven columns 46 points wide, rows 44 points high: index 9 is row 1, column 2, so its centre
    // is (115, 66).
    return ui::Point{(index % 7) * 46 + 23.0, (index / 7) * 44 + 22.0};
}

ns::Date calendarDate(int year, int month, int day)
{
    return ns::testing::localDate(calendargrid::calendarZone(), year, month, day);
}

std::string describe(ns::Date date)
{
    return zol::formatTo(date, "yyyy-MM-dd HH:mm");
}

std::string describe(std::optional<ns::Date> date)
{
    return date ? describe(*date) : std::string("none");
}

// The clock gets the Shanghai zone by name because the default zone is set only by the next
// member, and members are built in declaration order. previousLanguage keeps what
// setCurrentLanguageProvider returns, for the destructor to restore.
MonthCalendarTest::MonthCalendarTest()
    : clock(ns::testing::localDate(*ns::TimeZone::named("Asia/Shanghai"), 2015, 3, 18, 10)),
      zone(*ns::TimeZone::named("Asia/Shanghai")), locale(ns::Locale("en_US")),
      previousLanguage(zol::setCurrentLanguageProvider([] { return std::string("zh-Hans"); }))
{
    fwtest::resetToolkitWithBundleImages();
    // Comes after the reset so that the short screen size is not replaced by the reset's own
    // screen.
    ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
}

MonthCalendarTest::~MonthCalendarTest()
{
    zol::setCurrentLanguageProvider(previousLanguage);
}

void MonthCalendarTest::show(const ui::ViewRef& view)
{
    // Each call replaces the controller and window the fixture held before.
    screen = std::make_shared<ui::ViewController>();
    screen->view()->setBackgroundColor(ui::Color::whiteColor());
    screen->view()->addSubview(view);
    window = std::make_shared<ui::Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    ui::testing::flushDisplay();
}

ui::ImageRef MonthCalendarTest::render()
{
    return ui::testing::renderScreenImage();
}

void MonthCalendarTest::writeScreen(const std::string& name)
{
    // The test expects renderScreen to answer false; EXPECT_FALSE reports a true result as a
    // failure and lets the test go on.
    EXPECT_FALSE(ui::testing::renderScreen(fwtest::screenPath(name)));
}

void RecordingDelegate::calendarMonthViewDidSelectDate(MCCalendarMonthView&, ns::Date date)
{
    calls.push_back("did-select " + describe(date));
}

bool RecordingDelegate::calendarMonthViewMonthShouldChange(MCCalendarMonthView&, ns::Date month,
                                                           bool animated)
{
    calls.push_back("should " + describe(month) + (animated ? " animated" : ""));
    // The request is recorded even when it is refused, so tests see every attempt.
    return !refuse;
}

void RecordingDelegate::calendarMonthViewMonthWillChange(MCCalendarMonthView&, ns::Date month,
                                                         bool animated)
{
    calls.push_back("will " + describe(month) + (animated ? " animated" : ""));
}

void RecordingDelegate::calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date date,
                                                        bool animated)
{
    calls.push_back("did-change " + describe(date) + (animated ? " animated" : ""));
}

std::vector<int> FixedMarks::calendarMonthView(MCCalendarMonthView&, ns::Date first, ns::Date last)
{
    asked.push_back(describe(first) + " to " + describe(last));
    // Every range gets the same marks, whatever dates are asked for.
    return marks;
}

} // namespace mctest
