/*
 * Keeps an animation's duration finite and non-negative: NaN, infinities and negatives become 0.
 */
#include "uikit/Animation.h"

#include <algorithm>
#include <cmath>

namespace ui {

void Animation::setDuration(double seconds)
{
    m_duration = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
}

} // namespace ui
