/*
 * Widens the hit test by insetting the bounds by minus the margin.
 */
#include "framework/AaButton.h"

bool AaButton::pointInside(ui::Point point, const ui::Event*) const
{
    const ui::Rect area = bounds().inset(-m_margin, -m_margin);
    return area.contains(point);
}
