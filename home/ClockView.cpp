/*
 * Adds the classic skin's look to the shared clock: a ring and a separator line at build time,
 * then coloured day dots and the arrow's turn on each draw. drawRect reads the stored record
 * again, colours each of circleArray's dots by the record's day type, and turns the arrow using
 * the cycle length fixed when the clock was built.
 */
#include "home/ClockView.h"

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "framework/ZolCircleView.h"

namespace {

constexpr double kRingSide = 176;
constexpr double kSeparatorLeft = 40;
constexpr double kSeparatorWidth = 240;
// The arrow's picture points down: half a turn brings day 0 to the top.
constexpr double kArrowOffsetDegrees = -180;

// Takes colour components on a 0–255 scale and makes them opaque.
ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0, 1);
}

} // namespace

ui::Color ClockView::ringColor()
{
    return rgb255(188, 188, 188);
}

ui::Color ClockView::dotColor(DayType type)
{
    switch (type) {
    case DayType::Period: return rgb255(243, 99, 0);
    case DayType::Ovulation: return rgb255(247, 235, 0);
    case DayType::Safe: break;
    }
    // Safe days, and any value outside the three cases, get the green.
    return rgb255(184, 208, 0);
}

void ClockView::initWithFrame(const ui::Rect& frame)
{
    // The base runs first so the centre and legendTop are set. The ring and the line are added
    // even when the base found no clock data.
    BaseClockView::initWithFrame(frame);
    auto ring = std::make_shared<ZolCircleView>(ZolCircleView::Fill::Hollow, ringColor());
    ring->setFrame(ui::Rect(0, 0, kRingSide, kRingSide));
    ring->setCenter(ui::Point{centerX(), centerY()});
    // Index 0 places the ring under the arrow, the labels and the legend.
    insertSubview(ring, 0);
    auto separator =
        std::make_shared<ui::View>(ui::Rect(kSeparatorLeft, legendTop(), kSeparatorWidth, 1));
    separator->setBackgroundColor(ringColor());
    addSubview(separator);
}

void ClockView::drawRect(const ui::Rect&)
{
    const std::optional<ClockRecord> record = loadClockRecord();
    cg::Context* context = cg::currentContext();
    if (!record || !context || cycleLength() <= 0)
        return;
    // Each dot's square is twice the dot's radius across: 15.7 for a 28-day cycle.
    const double side = 2 * clockRadius();
    context->saveGState();
    int64_t day = 0;
    for (const ui::Point& corner : circleArray()) {
        context->addEllipseInRect(ui::Rect(corner.x, corner.y, side, side));
        context->setFillColor(dotColor(record->dayType(day++)));
        context->fillPath();
    }
    context->restoreGState();
    // Signed and in floating point: the default record's index -1 turns the arrow back a day.
    turnArrow(static_cast<double>(record->currentIndex) * 360 / static_cast<double>(cycleLength()) +
              kArrowOffsetDegrees);
}
