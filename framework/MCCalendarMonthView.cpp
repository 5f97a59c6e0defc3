/*
 * Builds and drives the month calendar: a header with the month's name, two arrows and weekday
 * names, over a clipping box holding the current month's tiles. Each month change, from an arrow
 * or from a tap on a neighbouring month's day, runs the delegate's should, will and did calls
 * around changeMonthAnimation. That call makes new tiles with the data source's marks and slides
 * them in, keeping the old tiles in m_oldTile until animationEnded removes them. makeTiles hands
 * every tiles view the calendar's modes, bounds and records, and routes its taps back to tile().
 * create must be used so that build runs once the view is shared, since self() is needed there.
 */
#include "framework/MCCalendarMonthView.h"

#include <array>

#include "foundation/DateFormatter.h"
#include "foundation/TimeZone.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/MCCalendarMonthViewDataSource.h"
#include "framework/MCCalendarMonthViewDelegate.h"
#include "framework/NSDate+CalendarGrid.h"
#include "framework/NSDate+MCCategory.h"
#include "framework/UIImage+MCCategory.h"
#include "framework/UIImage+Zol.h"
#include "framework/UIView+Zol.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

using Method = MCCalendarMonthViewDelegate::Method;

constexpr double kHeaderHeight = 44;
constexpr double kTileHeight = MCCalendarMonthTiles::kTileHeight;
constexpr double kFadeInDuration = 0.1;
constexpr double kSlideDuration = 0.4;
constexpr int kNextMonthTag = 1;

// The grey shared by the month label and the weekday names.
const ui::Color kHeaderGrey = ui::Color::rgb(84 / 255.0, 84 / 255.0, 84 / 255.0, 1);

constexpr const char* kLeftArrowImage = "MonthKit.bundle/Images/calendar/Month Calendar Left Arrow";
constexpr const char* kRightArrowImage =
    "MonthKit.bundle/Images/calendar/Month Calendar Right Arrow";

// The English day names read out for the short names of an English locale.
constexpr std::array<std::pair<const char*, const char*>, 7> kSpokenDayNames{{
    {"Sun", "Sunday"},
    {"Mon", "Monday"},
    {"Tue", "Tuesday"},
    {"Wed", "Wednesday"},
    {"Thu", "Thursday"},
    {"Fri", "Friday"},
    {"Sat", "Saturday"},
}};

// The calendar date's fields read in the calendar zone, built back in the default time zone:
// the same day's local midnight.
ns::Date localMidnightOf(ns::Date calendarDate)
{
    const MCDateInformation information =
        mccategory::dateInformationWithTimeZone(calendarDate, calendargrid::calendarZone());
    // When the date cannot be rebuilt, the calendar date itself is returned unchanged.
    return mccategory::dateFromDateInformation(information).value_or(calendarDate);
}

} // namespace

std::shared_ptr<MCCalendarMonthView> MCCalendarMonthView::create(bool sundayAsFirst)
{
    auto view = std::make_shared<MCCalendarMonthView>(Passkey(), sundayAsFirst);
    // build needs self(), so it can only run after make_shared has given the view shared
    // ownership.
    view->build();
    return view;
}

MCCalendarMonthView::MCCalendarMonthView(Passkey, bool sundayAsFirst) : m_sunday(sundayAsFirst)
{
    setBackgroundColor(ui::Color::grayColor());
}

std::shared_ptr<MCCalendarMonthView> MCCalendarMonthView::self()
{
    return std::static_pointer_cast<MCCalendarMonthView>(sharedView());
}

void MCCalendarMonthView::build()
{
    const ns::Date now = ns::Date::now();
    // The tiles must exist before tileBox() is first called, because the box takes its height from
    // them at creation.
    m_currentTile = makeTiles(calendargrid::firstOfMonth(now), {});

    const ui::Rect box = tileBox()->frame();
    // The view's height is the tiles' height plus the box's 44-point offset below the header.
    setFrame(ui::Rect(0, 0, box.size.width, box.size.height + box.origin.y));

    topBackground()->setFrame(ui::Rect(0, 0, bounds().size.width, 45));
    addSubview(topBackground());
    tileBox()->addSubview(m_currentTile);
    addSubview(tileBox());
    // monthYear() reads the tile box's width (320), so the label spans x 40 to 280.
    monthYear()->setText(mccategory::monthYearString(now));
    addSubview(monthYear());
    addSubview(leftArrow());
    addSubview(rightArrow());

    // Short weekday names from a week that began on a Sunday: 5 to 11 December 2010.
    const ns::TimeZone zone = calendargrid::calendarZone();
    ns::DateFormatter formatter;
    formatter.setDateFormat("eee");
    formatter.setTimeZone(zone);
    std::vector<std::string> names;
    for (int day = 5; day <= 11; ++day) {
        const MCDateInformation information{day, 12, 2010, 0, 0, 0, 0};
        const std::optional<ns::Date> date = mccategory::dateFromDateInformation(information, zone);
        // A date that cannot be built leaves an empty name in its column, so the seven columns
        // stay aligned.
        names.push_back(date ? formatter.stringFromDate(*date) : std::string());
    }
    // Monday first: Sunday moves from the front to the end, giving Mon…Sat, Sun.
    if (!m_sunday) {
        names.push_back(names.front());
        names.erase(names.begin());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        auto label = std::make_shared<ui::Label>(
            ui::Rect(static_cast<double>(i) * MCCalendarMonthTiles::kTileWidth, 29,
                     MCCalendarMonthTiles::kTileWidth, 15));
        label->setText(names[i]);
        label->setTextAlignment(cg::TextAlignment::Center);
        label->setFont(ui::Font::systemFont(11));
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextColor(kHeaderGrey);
        label->setShadowColor(ui::Color::whiteColor());
        label->setShadowOffset(ui::Size{0, 1});
        // Only an exact match with an English short name gets a spoken label; other locales keep
        // the label's default.
        for (const auto& [shortName, spoken] : kSpokenDayNames) {
            if (names[i] == shortName)
                label->setAccessibilityLabel(spoken);
        }
        addSubview(label);
    }
}

std::shared_ptr<MCCalendarMonthTiles> MCCalendarMonthView::makeTiles(ns::Date month,
                                                                     std::vector<int> marks)
{
    auto tiles = std::make_shared<MCCalendarMonthTiles>(month, std::move(marks), m_sunday);
    tiles->setMenstruationCalendar(m_menstruationCalendar);
    tiles->setPickerCalendar(m_pickerCalendar);
    tiles->setMaxDate(m_maxDate);
    tiles->setMinDate(m_minDate);
    tiles->setMenArray(m_menArray);
    std::shared_ptr<MCCalendarMonthView> owner = self();
    tiles->setDelegate(owner);
    // The tiles hold the calendar weakly, both as delegate (for mark 1's image) and as the target
    // whose tile() receives taps.
    tiles->setTarget(owner, &MCCalendarMonthView::tile);
    return tiles;
}

std::vector<int> MCCalendarMonthView::marksFrom(ns::Date first, ns::Date last)
{
    std::shared_ptr<MCCalendarMonthViewDataSource> source = m_dataSource.lock();
    // Without a data source the marks are empty, so the new tiles draw no marks.
    return source ? source->calendarMonthView(*this, first, last) : std::vector<int>();
}

// Delegate calls, each only when the delegate has the method -------------------------------

bool MCCalendarMonthView::monthShouldChange(ns::Date month)
{
    std::shared_ptr<MCCalendarMonthViewDelegate> delegate = m_delegate.lock();
    // A missing delegate, or one without the method, allows the change.
    if (!delegate || !delegate->implements(Method::MonthShouldChange))
        return true;
    return delegate->calendarMonthViewMonthShouldChange(*this, month, true);
}

void MCCalendarMonthView::monthWillChange(ns::Date month)
{
    std::shared_ptr<MCCalendarMonthViewDelegate> delegate = m_delegate.lock();
    if (delegate && delegate->implements(Method::MonthWillChange))
        delegate->calendarMonthViewMonthWillChange(*this, month, true);
}

void MCCalendarMonthView::monthDidChange(ns::Date date, bool animated)
{
    std::shared_ptr<MCCalendarMonthViewDelegate> delegate = m_delegate.lock();
    if (delegate && delegate->implements(Method::MonthDidChange))
        delegate->calendarMonthViewMonthDidChange(*this, date, animated);
}

void MCCalendarMonthView::didSelectDate(ns::Date date)
{
    std::shared_ptr<MCCalendarMonthViewDelegate> delegate = m_delegate.lock();
    if (delegate && delegate->implements(Method::DidSelectDate))
        delegate->calendarMonthViewDidSelectDate(*this, date);
}

// Month changes -----------------------------------------------------------------------------

ns::Date MCCalendarMonthView::dateForMonthChange(const ui::View& arrow) const
{
    const ns::Date month = m_currentTile->monthDate();
    // Tag 1 means the next month; any other tag means the previous one.
    return localMidnightOf(arrow.tag() == kNextMonthTag ? calendargrid::nextMonth(month)
                                                        : calendargrid::previousMonth(month));
}

void MCCalendarMonthView::changeMonth(ui::Control& arrow)
{
    // Holds a strong reference so the view outlives the delegate calls even if a delegate releases
    // it.
    auto keep = self();
    const ns::Date date = dateForMonthChange(arrow);
    if (!monthShouldChange(date))
        return;
    monthWillChange(date);
    changeMonthAnimation(arrow);
    // After the animation has started, m_currentTile is the new month, so did-change gets its
    // calendar date rather than the local midnight given to should and will.
    monthDidChange(m_currentTile->monthDate(), true);
}

void MCCalendarMonthView::changeMonthAnimation(const ui::View& arrow)
{
    m_isAnimating = true;
    const bool next = arrow.tag() == kNextMonthTag;
    const std::shared_ptr<MCCalendarMonthTiles> current = m_currentTile;
    const ns::Date newMonth = next ? calendargrid::nextMonth(current->monthDate())
                                   : calendargrid::previousMonth(current->monthDate());
    const ns::Date labelDate = localMidnightOf(newMonth);

    const std::array<ns::Date, 2> grid =
        MCCalendarMonthTiles::rangeOfDatesInMonthGrid(newMonth, m_sunday);
    std::shared_ptr<MCCalendarMonthTiles> newTile =
        makeTiles(newMonth, marksFrom(grid[0], grid[1]));

    // The row the two months share (when they share one) stays in place while they slide.
    float overlap = 0;
    float y = 0;
    if (next) {
        // Next month: when its first day opens its grid there is no leading row to share, so
        // overlap is 0. Otherwise the new tiles start 44 points above the current bottom; a
        // 265-point current grid puts them at y 221, over its last row.
        overlap = newTile->monthDate() == grid[0] ? 0.0f : static_cast<float>(kTileHeight);
        y = static_cast<float>(zol::height(*current)) - overlap;
    } else {
        // Previous month: when the current month's first falls after the new grid's last day, no
        // row is shared. Otherwise the new tiles end over the current first row; for a 221-point
        // new grid, y = 44 − 221 + 2 = −175.
        overlap = current->monthDate() > grid[1] ? 0.0f : static_cast<float>(kTileHeight);
        y = overlap - static_cast<float>(zol::height(*newTile)) + 2;
    }
    const ui::Rect frame = newTile->frame();
    newTile->setFrame(ui::Rect(0, y, frame.size.width, frame.size.height - 1));
    // The new tiles fade in over 0.1 s; the slide waits out that same 0.1 s as its delay.
    newTile->setAlpha(0);
    tileBox()->addSubview(newTile);

    ui::View::animateWithDuration(kFadeInDuration, [newTile] { newTile->setAlpha(1); });
    // Touches stay off until animationEnded, so no second change can start mid-slide.
    setUserInteractionEnabled(false);

    std::weak_ptr<MCCalendarMonthView> weakSelf = self();
    const double shared = overlap;
    ui::View::animateWithDuration(
        kSlideDuration, kFadeInDuration, ui::kViewAnimationOptionCurveEaseInOut,
        [this, next, current, newTile, shared] {
            if (next)
                zol::setTop(*current, shared - zol::height(*current) + 2);
            zol::setTop(*newTile, 1);
            zol::setHeight(*tileBox(), zol::height(*newTile));
            zol::setHeight(*this, zol::height(*tileBox()) + zol::top(*tileBox()));
            if (!next)
                zol::setTop(*current, zol::height(*newTile) - shared);
        },
        [weakSelf](bool) {
            // The completion holds the view weakly; if the view is gone, nothing is cleaned up.
            if (auto view = weakSelf.lock())
                view->animationEnded();
        });

    // The old tiles stay in the box, still visible while sliding, until animationEnded removes
    // them.
    m_oldTile = current;
    m_currentTile = newTile;
    monthYear()->setText(mccategory::monthYearString(labelDate));
}

void MCCalendarMonthView::animationEnded()
{
    setUserInteractionEnabled(true);
    if (m_oldTile)
        m_oldTile->removeFromSuperview();
    m_oldTile = nullptr;
    m_isAnimating = false;
}

void MCCalendarMonthView::tile(const std::vector<int32_t>& day)
{
    auto keep = self();
    if (day.size() == 1) {
        // One element means a day of the shown month that the tiles have already selected; only
        // the resulting date is reported.
        if (std::optional<ns::Date> selected = m_currentTile->dateSelected())
            didSelectDate(*selected);
        return;
    }
    // An empty array is ignored.
    if (day.size() < 2)
        return;
    const int32_t tappedDay = day[0];
    const int32_t portion = day[1];
    // Portion 0 leads to the left arrow, portion 2 to the right; the arrow is used only for its
    // tag.
    const std::shared_ptr<ui::Button>& arrow = portion < 2 ? leftArrow() : rightArrow();
    const ns::Date date = dateForMonthChange(*arrow);
    if (!monthShouldChange(date))
        return;
    monthWillChange(date);
    changeMonthAnimation(*arrow);

    const ns::TimeZone zone = calendargrid::calendarZone();
    // m_currentTile is now the neighbouring month; its year and month are combined with the tapped
    // day, falling back to its first day.
    MCDateInformation information =
        mccategory::dateInformationWithTimeZone(m_currentTile->monthDate(), zone);
    information.day = tappedDay;
    const ns::Date chosen =
        mccategory::dateFromDateInformation(information, zone).value_or(m_currentTile->monthDate());
    // The day is selected in the new tiles without a report; the delegate then hears the selection
    // before the month change, both with the chosen date.
    m_currentTile->selectDay(tappedDay);
    didSelectDate(chosen);
    monthDidChange(chosen, true);
}

std::optional<ns::Date> MCCalendarMonthView::dateSelected() const
{
    return m_currentTile->dateSelected();
}

ns::Date MCCalendarMonthView::monthDate() const
{
    return m_currentTile->monthDate();
}

void MCCalendarMonthView::selectDate(ns::Date date)
{
    auto keep = self();
    const int32_t day = mccategory::dateInformation(date).day;
    const ns::Date month = calendargrid::firstOfMonth(date);
    // Within the shown month, only the selection changes and no delegate call is made.
    if (month == m_currentTile->monthDate()) {
        m_currentTile->selectDay(day);
        return;
    }
    if (!monthShouldChange(month))
        return;
    monthWillChange(month);

    const std::array<ns::Date, 2> grid =
        MCCalendarMonthTiles::rangeOfDatesInMonthGrid(month, m_sunday);
    std::shared_ptr<MCCalendarMonthTiles> newTile = makeTiles(month, marksFrom(grid[0], grid[1]));
    // No animation here: the old tiles go at once and the box takes the new tiles' height.
    m_currentTile->removeFromSuperview();
    m_currentTile = newTile;
    tileBox()->addSubview(newTile);
    const ui::Rect frame = newTile->frame();
    tileBox()->setFrame(ui::Rect(0, kHeaderHeight, frame.size.width, frame.size.height));
    zol::setHeight(*this, zol::height(*tileBox()) + kHeaderHeight);
    monthYear()->setText(mccategory::monthYearString(month));
    newTile->selectDay(day);
    // Unlike the slide, did-change receives the date given and animated false.
    monthDidChange(date, false);
}

void MCCalendarMonthView::reload()
{
    const ns::Date month = m_currentTile->monthDate();
    const std::array<ns::Date, 2> grid =
        MCCalendarMonthTiles::rangeOfDatesInMonthGrid(month, m_sunday);
    std::vector<int> marks = marksFrom(grid[0], grid[1]);
    // The grid's first day is recorded before the new tiles replace the old.
    m_beginDate = grid[0];
    std::shared_ptr<MCCalendarMonthTiles> newTile = makeTiles(month, std::move(marks));
    // Same month, same rows, so the box keeps its height; the new tiles go on top before the old
    // ones are removed.
    tileBox()->addSubview(newTile);
    m_currentTile->removeFromSuperview();
    m_currentTile = newTile;
}

// Lazily built parts -------------------------------------------------------------------------

const std::shared_ptr<ui::View>& MCCalendarMonthView::tileBox()
{
    if (!m_tileBox) {
        // Zero when the tiles do not exist yet.
        const double height = m_currentTile ? zol::height(*m_currentTile) : 0;
        m_tileBox = std::make_shared<ui::View>(ui::Rect(0, kHeaderHeight, 320, height));
        // Clipping hides the parts of both tiles that lie outside the box while sliding.
        m_tileBox->setClipsToBounds(true);
    }
    return m_tileBox;
}

const std::shared_ptr<ui::ImageView>& MCCalendarMonthView::topBackground()
{
    if (!m_topBackground)
        m_topBackground =
            std::make_shared<ui::ImageView>(zol::imageWithColor(ui::Color::whiteColor()));
    return m_topBackground;
}

const std::shared_ptr<ui::Label>& MCCalendarMonthView::monthYear()
{
    if (!m_monthYear) {
        const double width = zol::width(*tileBox());
        m_monthYear = std::make_shared<ui::Label>(ui::Rect(40, 6, width - 80, 26));
        m_monthYear->setTextAlignment(cg::TextAlignment::Center);
        m_monthYear->setBackgroundColor(ui::Color::clearColor());
        m_monthYear->setFont(ui::Font::boldSystemFont(22));
        m_monthYear->setTextColor(kHeaderGrey);
    }
    return m_monthYear;
}

namespace {

std::shared_ptr<ui::Button> makeArrow(int tag, const char* label, const char* image,
                                      const ui::Rect& frame)
{
    auto arrow = ui::Button::buttonWithType(ui::ButtonType::Custom);
    arrow->setTag(tag);
    arrow->setAccessibilityLabel(label);
    arrow->setImage(mccategory::imageNamedMC(image), ui::kControlStateNormal);
    arrow->setFrame(frame);
    return arrow;
}

} // namespace

const std::shared_ptr<ui::Button>& MCCalendarMonthView::leftArrow()
{
    if (!m_leftArrow) {
        m_leftArrow = makeArrow(0, "Previous Month", kLeftArrowImage, ui::Rect(0, 0, 48, 38));
        // Both arrows send changeMonth on touch-up-inside; self() requires the view to be shared,
        // which build ensures.
        m_leftArrow->addTarget(self(), &MCCalendarMonthView::changeMonth,
                               ui::kControlEventTouchUpInside);
    }
    return m_leftArrow;
}

const std::shared_ptr<ui::Button>& MCCalendarMonthView::rightArrow()
{
    if (!m_rightArrow) {
        m_rightArrow =
            makeArrow(kNextMonthTag, "Next Month", kRightArrowImage, ui::Rect(275, 0, 48, 38));
        m_rightArrow->addTarget(self(), &MCCalendarMonthView::changeMonth,
                                ui::kControlEventTouchUpInside);
    }
    return m_rightArrow;
}
