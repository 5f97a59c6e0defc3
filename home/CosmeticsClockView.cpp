#include "home/CosmeticsClockView.h"

#include <cmath>
#include <string>

#include "core/Utility.h"
#include "foundation/Log.h"
#include "framework/UIImage+Zol.h"
#include "uikit/ImageView.h"

namespace {

const char* colourWord(BaseClockView::DayType type)
{
    switch (type) {
    case BaseClockView::DayType::Period: return "red";
    case BaseClockView::DayType::Ovulation: return "yellow";
    case BaseClockView::DayType::Safe: break;
    }
    return "green";
}

} // namespace

void CosmeticsClockView::initWithFrame(const ui::Rect& frame)
{
    BaseClockView::initWithFrame(frame);
    auto face = std::make_shared<ui::ImageView>(zol::tImageNamed("base"));
    face->setCenter(ui::Point{centerX(), centerY()});
    if (const auto& arrow = arrowView())
        insertSubviewAbove(face, arrow.get());
    else
        addSubview(face);
    setRadius(kArcRadius);
    m_arcViews.clear();
    refreshClock();
}

void CosmeticsClockView::refreshClock()
{
    const std::optional<ClockRecord> record = loadClockRecord();
    clearArcViews();
    if (!record || cycleLength() <= 0)
        return;
    const std::vector<ui::Point> corners = circleArray();
    // The nudge measures against the clock's centre in its superview, as the home screen
    // places it.
    const ui::Point middle = center();
    for (size_t k = 0; k < corners.size(); ++k) {
        const auto day = static_cast<int64_t>(k);
        const ui::Point corner = corners[k];
        const bool today = day == record->currentIndex;
        const std::string name =
            std::string(colourWord(record->dayType(day))) + (today ? "_big" : "_small");
        auto arc = std::make_shared<ui::ImageView>(zol::tImageNamed(name));
        // Computed from the angle rather than as corner + dot, so that a day straight above or
        // below the middle has exactly the middle's x.
        const ui::Point dotCentre = dayCentre(day);
        arc->setCenter(dotCentre);
        m_arcViews.push_back(arc);
        if (today && corner.x != middle.x) {
            // Today's arc moves 5 points away from the middle, along the line to it.
            const double down = corner.y > middle.y ? 1 : -1;
            const double slope = Utility::getSlopeBetween(dotCentre, middle);
            ns::log("slope k : %f", std::fabs(slope));
            ui::Point moved = dotCentre;
            if (slope == 0) {
                moved.y += kTodayNudge * down;
            } else {
                const double right = corner.x > middle.x ? 1 : -1;
                const double step = std::sqrt(kTodayNudge * kTodayNudge / (slope * slope + 1));
                moved.y += down * std::fabs(slope) * step;
                moved.x += right * step;
            }
            arc->setCenter(moved);
        }
        addSubview(arc);
    }
    // The makeup arrow's picture points up: no half turn.
    turnArrow(static_cast<double>(record->currentIndex) * 360 / static_cast<double>(cycleLength()));
}

void CosmeticsClockView::clearArcViews()
{
    for (const auto& arc : m_arcViews)
        arc->removeFromSuperview();
    m_arcViews.clear();
}
