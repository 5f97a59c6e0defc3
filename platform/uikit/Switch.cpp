/*
 * Draws and drives a fixed-size on/off control. Every frame it is given keeps only its origin and
 * takes the size kSize. Setting the on state or either optional tint color requests a redraw, and
 * drawRect paints a rounded track with a round knob at its left or right end. A tap that ends
 * inside the control flips the state and sends value-changed; setting the state from code sends
 * nothing.
 */
#include "uikit/Switch.h"

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "uikit/Event.h"

namespace ui {

Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, kSize)) {}

void Switch::setOn(bool on)
{
    setOn(on, false);
}

// The animated flag has no effect: the state changes at once and only a redraw is requested.
void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> color)
{
    m_onTintColor = std::move(color);
    setNeedsDisplay();
}

void Switch::setThumbTintColor(std::optional<Color> color)
{
    m_thumbTintColor = std::move(color);
    setNeedsDisplay();
}

void Switch::setFrame(const Rect& frame)
{
    Control::setFrame(Rect(frame.origin, kSize));
}

Size Switch::sizeThatFits(Size) const
{
    return kSize;
}

void Switch::drawRect(const Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    if (!isEnabled())
        context->setAlpha(0.5);
    Rect track = bounds().inset(0.5, 0.5);
    double radius = track.size.height / 2;
    context->beginPath();
    context->addPath(cg::Path::roundedRect(track, radius));
    context->setFillColor(m_on ? m_onTintColor.value_or(Color::rgb(0.3, 0.85, 0.39))
                               : Color::whiteColor());
    context->setStrokeColor(Color::white(0.9));
    context->drawPath(cg::Context::PathDrawingMode::FillStroke);
    double knob = track.size.height - 2;
    // With bounds 51 × 31 the track is inset to (0.5, 0.5, 50, 30), so the knob is 28 wide and
    // sits at x 1.5 when off, or 50.5 - 28 - 1 = 21.5 when on.
    double x = m_on ? track.maxX() - knob - 1 : track.minX() + 1;
    context->setShadow(Size{0, 1}, 2);
    context->setFillColor(m_thumbTintColor.value_or(Color::whiteColor()));
    context->fillEllipseInRect(Rect(x, track.minY() + 1, knob, knob));
}

void Switch::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Whether the first touch ended inside is read before the base class handles the touch end;
    // the state flips only for a touch that ended inside.
    bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), &event);
    Control::touchesEnded(touches, event);
    if (!inside)
        return;
    setOn(!m_on, true);
    sendActionsForControlEvents(kControlEventValueChanged);
}

std::string Switch::description() const
{
    std::string text = View::description();
    // Drops the closing '>' of the base description so the on state can be added before a new one.
    text.pop_back();
    return text + (m_on ? "; on = YES>" : "; on = NO>");
}

} // namespace ui
