/*
 * Keeps a touch's locations in root-view coordinates and converts them to a given view on request,
 * while update moves the current location into the previous one before storing the new one.
 */
#include "uikit/Touch.h"

#include "uikit/View.h"

namespace ui {

Touch::Touch(std::shared_ptr<View> root, std::shared_ptr<View> view, Point location, int tapCount,
             double timestamp)
    : m_root(root), m_view(std::move(view)), m_location(location), m_previousLocation(location),
      m_tapCount(tapCount), m_timestamp(timestamp)
{}

Point Touch::locationInView(const View* view) const
{
    // The root is held weakly: once it is gone, or when no view is given, the stored root
    // coordinates come back unconverted.
    auto root = m_root.lock();
    if (!view || !root)
        return m_location;
    return view->convertPointFromView(m_location, root.get());
}

Point Touch::previousLocationInView(const View* view) const
{
    auto root = m_root.lock();
    if (!view || !root)
        return m_previousLocation;
    return view->convertPointFromView(m_previousLocation, root.get());
}

void Touch::update(Phase phase, Point location, double timestamp)
{
    m_previousLocation = m_location;
    m_location = location;
    m_phase = phase;
    m_timestamp = timestamp;
}

} // namespace ui
