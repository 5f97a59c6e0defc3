/*
 * Builds the shared cycle clock from the stored record's clock data: four day counts (period,
 * safe, window, safe) and today's index. loadClockRecord turns that data into a ClockRecord or
 * rejects it. initWithFrame lays the texts, arrow, legend and login button out from the record,
 * and the geometry helpers place one dot per day on the circle. The geometry depends on
 * m_cycleLength, which initWithFrame sets. Subclasses call the base initWithFrame first and then
 * draw using circleArray, clockRadius and turnArrow.
 */
#include "home/BaseClockView.h"

#include <cmath>
#include <numbers>
#include <string>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "coregraphics/AffineTransform.h"
#include "foundation/Format.h"
#include "framework/CustomTabBar.h"
#include "framework/LegendView.h"
#include "framework/UIImage+Zol.h"
#include "runtime/Class.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
// Every clock class the skins name: including them registers them by name.
#include "home/ClockView.h"
#include "home/CosmeticsClockView.h"

namespace {

// The dots' radius divides the circle's circumference with this value, not with π.
constexpr double kDotPi = 3.14;
// More days than any cycle has: a record with a longer segment is not drawn.
constexpr int64_t kLongestSegment = 1000;

const ui::Rect kDateLabelFrame(90, 95, 140, 20);
const ui::Rect kUpperLabelFrame(80, 120, 160, 20);
const ui::Rect kLowerLabelFrame(90, 145, 140, 20);
constexpr double kLegendLeft = 40;
constexpr double kLegendWidth = 240;
constexpr double kLegendHeight = 40;
constexpr double kLoginButtonWidth = 140;
constexpr double kLoginButtonHeight = 100;
// The login button sits this far above the clock's middle.
constexpr double kLoginButtonLift = 20;
constexpr double kFontSize = 17;

std::shared_ptr<ui::Label> clockLabel(const ui::Rect& frame, const std::string& text)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setTextAlignment(cg::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setShadowColor(ui::Color::whiteColor());
    label->setShadowOffset(ui::Size(0, 1));
    label->setFont(ui::Font::boldSystemFont(kFontSize));
    return label;
}

} // namespace

BaseClockView::BaseClockView() = default;

// The registered class's instance is cast to a clock, so the result is null both when the name is
// unknown and when the class is not a BaseClockView. initWithFrame is virtual, so a skin's
// override runs here.
std::shared_ptr<BaseClockView> BaseClockView::clockWithClassName(std::string_view className,
                                                                 const ui::Rect& frame)
{
    rt::Class* cls = rt::getClass(className);
    if (!cls)
        return nullptr;
    auto clock = std::dynamic_pointer_cast<BaseClockView>(cls->createInstance());
    if (clock)
        clock->initWithFrame(frame);
    return clock;
}

int64_t BaseClockView::ClockRecord::cycleLength() const
{
    return segments[0] + segments[1] + segments[2] + segments[3];
}

// Days after the window, and any day at or past the cycle's length, are safe. With segments [5, 9,
// 5, 9], days 0 to 4 are period, days 14 to 18 are window and the rest are safe.
BaseClockView::DayType BaseClockView::ClockRecord::dayType(int64_t day) const
{
    const int64_t windowStart = segments[0] + segments[1];
    if (day < segments[0])
        return DayType::Period;
    if (day >= windowStart && day < windowStart + segments[2])
        return DayType::Ovulation;
    return DayType::Safe;
}

std::optional<BaseClockView::ClockRecord> BaseClockView::loadClockRecord()
{
    std::shared_ptr<MenstruationObject> record =
        MenstruationService::sharedMenstruationService()->getSystemMenEx();
    if (!record)
        return std::nullopt;
    std::optional<ns::Array> clockData = record->clockData();
    if (!clockData || clockData->empty())
        return std::nullopt;
    ClockRecord clock;
    const ns::Value segments(*clockData);
    // A segment that is negative or longer than 1000 days rejects the whole record.
    for (size_t k = 0; k < clock.segments.size(); ++k) {
        // A missing segment counts no days.
        const int64_t days = segments[k].integerValue();
        if (days < 0 || days > kLongestSegment)
            return std::nullopt;
        clock.segments[k] = days;
    }
    // Segments of no day at all ([0, 0, 0, 0]) leave nothing to divide the circle by.
    if (clock.cycleLength() == 0)
        return std::nullopt;
    // The record's own index is kept as it is, so a negative index reaches the arrow and the
    // labels.
    clock.currentIndex = record->currentIndex().value_or(0);
    return clock;
}

void BaseClockView::initWithFrame(const ui::Rect& frame)
{
    // The frame and the clear background are set before the record is checked, so a clock without
    // data still has its size.
    setFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    const std::optional<ClockRecord> record = loadClockRecord();
    if (!record)
        return;
    // These reset any radius or centre set before building to the fixed geometry.
    m_radius = kRadius;
    m_centerX = kCenterX;
    m_centerY = kCenterY;

    m_arrowView = std::make_shared<ui::ImageView>(zol::tImageNamed("calendar_arrow"));
    m_arrowView->setCenter(ui::Point{m_centerX, m_centerY});

    const std::string dateFormat = Utility::getLanguage() == Utility::kLanguageEnglish
                                       ? zol::localize("MMM dd yyyy")
                                       : zol::localize("yyyy年MM月dd日");
    m_dateLabel = clockLabel(kDateLabelFrame, zol::formatTo(ns::Date::now(), dateFormat));
    // The label counts days from 1: index 0 shows day 1.
    m_upperLabel = clockLabel(
        kUpperLabelFrame, ns::format(zol::localize("月经周期第%d天"), record->currentIndex + 1));
    m_cycleLength = record->cycleLength();

    // The phase of today by its index; an index past the window is a safe day.
    const int64_t index = record->currentIndex;
    const auto& segments = record->segments;
    std::string phase;
    // Uses the same ranges as ClockRecord::dayType. With [5, 9, 5, 9], index 14 to 18 (from 5 + 9
    // to 5 + 9 + 5 − 1) is the ovulation window.
    if (index < segments[0])
        phase = zol::localize("月经期");
    else if (index >= segments[0] + segments[1] &&
             index <= segments[0] + segments[1] + segments[2] - 1)
        phase = zol::localize("排卵期，易受孕");
    else
        phase = zol::localize("普通期，不易受孕");
    m_lowerLabel = clockLabel(kLowerLabelFrame, phase);

    addSubview(m_arrowView);
    addSubview(std::make_shared<LegendView>(
        ui::Rect(kLegendLeft, legendTop(), kLegendWidth, kLegendHeight)));
    addSubview(m_upperLabel);
    addSubview(m_lowerLabel);
    addSubview(m_dateLabel);

    // The login button is always built, because the frame it centres on is already set. It is
    // added to the view only when the registration flag below is not 1.
    buildLoginButton();
    // Without an account the clock asks her to log in instead of telling her the day.
    if (Utility::getUD(CustomTabBar::kRegisterOkKey).integerValue() != 1) {
        m_upperLabel->setHidden(true);
        m_lowerLabel->setHidden(true);
        m_dateLabel->setHidden(true);
        m_arrowView->setHidden(true);
        addSubview(m_loginButton);
    }
}

// Passes on the fixed centre, and the second form ignores every argument except the frame, so all
// three forms build the same clock.
void BaseClockView::initWithFrame(const ui::Rect& frame, int32_t cycle, int32_t period,
                                  std::optional<ns::Date> andStartDate, int32_t andShifting)
{
    initWithFrame(frame, cycle, period, andStartDate, andShifting, kCenterX, kCenterY);
}

void BaseClockView::initWithFrame(const ui::Rect& frame, int32_t, int32_t, std::optional<ns::Date>,
                                  int32_t, double, double)
{
    initWithFrame(frame);
}

void BaseClockView::buildLoginButton()
{
    m_loginButton = std::make_shared<ui::Button>(
        ui::Rect(0, 0, kLoginButtonWidth, kLoginButtonHeight), ui::ButtonType::Custom);
    m_loginButton->setTitle(zol::localize("未登录/未创建账号"), ui::kControlStateNormal);
    m_loginButton->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    const std::shared_ptr<ui::Label>& title = m_loginButton->titleLabel();
    title->setFont(ui::Font::boldSystemFont(kFontSize));
    title->setTextAlignment(cg::TextAlignment::Center);
    Utility::makeLabelAdaptiveSizeEx(title.get(), static_cast<int32_t>(kLoginButtonWidth));
    const ui::Size size = frame().size;
    // Centred across and lifted 20 above the middle: a 320 × 260 clock places it at (90, 60).
    m_loginButton->setFrame(ui::Rect((size.width - kLoginButtonWidth) / 2,
                                     (size.height - kLoginButtonHeight) / 2 - kLoginButtonLift,
                                     kLoginButtonWidth, kLoginButtonHeight));
    // sharedView needs the clock to be held by a shared pointer by now, as clockWithClassName's
    // instance is. The action keeps only a weak reference, so the button held by the clock does
    // not keep the clock alive, and a tap after the clock is gone does nothing.
    std::weak_ptr<BaseClockView> weak = std::static_pointer_cast<BaseClockView>(sharedView());
    m_loginButton->addTarget(
        std::weak_ptr<ns::Object>(weak),
        [weak](ui::Control&) {
            if (auto clock = weak.lock())
                clock->loginButtonClicked();
        },
        ui::kControlEventTouchUpInside);
}

void BaseClockView::loginButtonClicked()
{
    if (m_loginButtonBlock)
        m_loginButtonBlock();
}

// With a 28-day cycle and radius 105, the dot's radius is 2 × 105 × 3.14 / 28 / 3 = 7.85. Day 0's
// centre (160, 25) then gives the corner (152.15, 17.15).
std::vector<ui::Point> BaseClockView::circleArray() const
{
    std::vector<ui::Point> corners;
    if (m_cycleLength <= 0)
        return corners;
    const double dot = clockRadius();
    corners.reserve(static_cast<size_t>(m_cycleLength));
    for (int64_t day = 0; day < m_cycleLength; ++day) {
        const ui::Point centre = dayCentre(day);
        corners.push_back(ui::Point{centre.x - dot, centre.y - dot});
    }
    return corners;
}

ui::Point BaseClockView::dayCentre(int64_t day) const
{
    if (m_cycleLength <= 0)
        return ui::Point{m_centerX, m_centerY};
    // The x coordinate uses the sine and the y coordinate subtracts the cosine, so with y growing
    // downward day 0 is at the top and days go clockwise. Day 7 of 28 lies at π/2, which is (265,
    // 130).
    const double angle =
        2 * std::numbers::pi * static_cast<double>(day) / static_cast<double>(m_cycleLength);
    return ui::Point{m_centerX + m_radius * std::sin(angle),
                     m_centerY - m_radius * std::cos(angle)};
}

double BaseClockView::clockRadius() const
{
    if (m_cycleLength <= 0)
        return 0;
    return 2 * m_radius * kDotPi / static_cast<double>(m_cycleLength) / 3;
}

ui::ImageRef BaseClockView::rotateImage(const ui::ImageRef& image, int32_t)
{
    if (!image)
        return nullptr;
    // Always a quarter turn of π/2 radians, whatever direction is passed.
    return zol::imageRotatedByRadians(*image, std::numbers::pi / 2);
}

void BaseClockView::turnArrow(double degrees)
{
    if (m_arrowView)
        m_arrowView->setTransform(cg::AffineTransform::makeRotation(DegreesToRadians(degrees)));
}

double BaseClockView::legendTop()
{
    // Screens taller than 480 points put the legend at 270, others at 250.
    return Utility::viewHeight() > 480 ? 270 : 250;
}
