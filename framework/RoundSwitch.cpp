/*
 * Makes and drives the switch. Set-up builds a strip layer, an outline inside it and a knob above
 * it through the virtual factories, then adds tap and pan recognizers that report to the switch.
 * Layout sizes the strip and parks it at kOnPosition or offPosition. positionLayersAndMask then
 * moves the mask and the outline against the strip's x so they stay over the switch, and centres
 * the knob on the strip. All three setOn overloads lead to one that sets m_ignoreTap and runs two
 * nested transactions; the second one's completion restores the clipped strip, clears the flag and
 * may send value-changed.
 */
#include "framework/RoundSwitch.h"

#include <algorithm>
#include <vector>

#include "coregraphics/Path.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/Bundle.h"
#include "framework/RoundSwitchKnobLayer.h"
#include "framework/RoundSwitchOutlineLayer.h"
#include "framework/RoundSwitchToggleLayer.h"
#include "uikit/PanGestureRecognizer.h"
#include "uikit/Screen.h"
#include "uikit/ShapeLayer.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/ToolkitBundle.h"
#include "uikit/Transaction.h"

namespace {

const ui::Rect kDefaultFrame(0, 0, 77, 27);
// The strip's tint until the screen sets its own.
const ui::Color kDefaultTint = ui::Color::rgb(0.0, 0.478, 0.882, 1.0);
// The strip's x when on.
constexpr double kOnPosition = -1;

// The toolkit's text for the key, or the key itself when the toolkit's bundle is missing.
std::string toolkitText(const char* key)
{
    if (auto bundle = ui::toolkitBundle())
        return bundle->localizedStringForKey(key);
    return key;
}

} // namespace

std::shared_ptr<RoundSwitch> RoundSwitch::initWithFrame(const ui::Rect& frame)
{
    return make<RoundSwitch>(frame);
}

std::shared_ptr<RoundSwitch> RoundSwitch::init()
{
    return make<RoundSwitch>(kDefaultFrame);
}

RoundSwitch::RoundSwitch(Key, const ui::Rect& frame) : ui::Control(frame) {}

RoundSwitch::~RoundSwitch() = default;

RoundSwitch::KnobLayerClass RoundSwitch::knobLayerClass() const
{
    // Each factory returns a maker, not a layer, so a subclass overrides the maker and set-up
    // calls it.
    return [] { return std::make_shared<RoundSwitchKnobLayer>(); };
}

RoundSwitch::OutlineLayerClass RoundSwitch::outlineLayerClass() const
{
    return [] { return std::make_shared<RoundSwitchOutlineLayer>(); };
}

RoundSwitch::ToggleLayerClass RoundSwitch::toggleLayerClass() const
{
    return [](std::string onString, std::string offString, ui::Color onTintColor) {
        return std::make_shared<RoundSwitchToggleLayer>(std::move(onString), std::move(offString),
                                                        std::move(onTintColor));
    };
}

void RoundSwitch::setup()
{
    setBackgroundColor(ui::Color::clearColor());
    // The switch keeps its size whatever its superview does.
    setAutoresizingMask(autoresizingMask() &
                        ~(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight));

    // The labels are read first because the strip is made with them.
    m_onText = toolkitText(kOnKey);
    m_offText = toolkitText(kOffKey);
    m_toggleLayer = toggleLayerClass()(m_onText, m_offText, kDefaultTint);
    // This is the resting look: the strip clips itself to its visible window and leaves its tinted
    // half undrawn, as it does when off.
    m_toggleLayer->setDrawOnTint(false);
    m_toggleLayer->setClip(true);
    layer()->addSublayer(m_toggleLayer);
    m_toggleLayer->setNeedsDisplay();

    m_outlineLayer = outlineLayerClass()();
    // The outline is a sublayer of the strip, so it moves with it; positionLayersAndMask offsets
    // it by the strip's −x to keep it still.
    m_toggleLayer->addSublayer(m_outlineLayer);
    m_outlineLayer->setNeedsDisplay();
    // Added after the strip, so the knob lies above it.
    m_knobLayer = knobLayerClass()();
    layer()->addSublayer(m_knobLayer);
    m_knobLayer->setNeedsDisplay();

    // The drawn layers use the main screen's scale so their contents stay sharp.
    const double scale = ui::Screen::mainScreen()->scale();
    m_toggleLayer->setContentsScale(scale);
    m_outlineLayer->setContentsScale(scale);
    m_knobLayer->setContentsScale(scale);

    auto self = std::static_pointer_cast<RoundSwitch>(sharedView());
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // Both recognizers target the switch and take it as delegate, so gestureRecognizerShouldBegin
    // can hold them off during a change.
    tap->addTarget(self, &RoundSwitch::tapped);
    tap->setDelegate(self);
    addGestureRecognizer(tap);
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    pan->addTarget(self, &RoundSwitch::toggleDragged);
    pan->setDelegate(self);
    addGestureRecognizer(pan);

    setNeedsLayout();
    positionLayersAndMask();
}

double RoundSwitch::toggleWidth() const
{
    const ui::Size size = bounds().size;
    // This equals 2 · width − height + 2: for 77 × 27 it is 129.
    return 2 * size.width - (size.height + 2 - 4);
}

double RoundSwitch::offPosition() const
{
    const double height = bounds().size.height;
    // This simplifies to height − width − 1. For 77 × 27 it is −51, so the strip's x runs from −51
    // (off) to −1 (on). The clamp in toggleDragged needs the width to be at least the height, so
    // that offPosition ≤ kOnPosition.
    return (height + 2) / 2 - toggleWidth() / 2 - 1;
}

void RoundSwitch::moveToggleTo(double x)
{
    // Only x changes; y and size stay as layout set them.
    ui::Rect frame = m_toggleLayer->frame();
    frame.origin.x = x;
    m_toggleLayer->setFrame(frame);
}

void RoundSwitch::sizeToFit()
{
    ui::Control::sizeToFit();
    // The strip's font and width are those of its laid-out size, which a new switch has not
    // had yet.
    layoutIfNeeded();
    const ui::Font font = m_toggleLayer->labelFont();
    const double labels = std::max(cg::sizeWithFont(m_toggleLayer->onString(), font).width,
                                   cg::sizeWithFont(m_toggleLayer->offString(), font).width);
    const ui::Rect old = frame();
    const double width = labels + 2 * m_toggleLayer->frame().size.width;
    // The new width takes the strip's width twice plus the wider label. Shifting x keeps the right
    // edge at old.x + old.width; y and height are unchanged.
    setFrame(ui::Rect(old.origin.x + old.size.width - width, old.origin.y, width, old.size.height));
}

void RoundSwitch::useLayerMasking()
{
    // Unclipped and fully tinted, the whole strip can slide, and only the mask decides what shows.
    m_toggleLayer->setClip(false);
    m_toggleLayer->setDrawOnTint(true);
    m_toggleLayer->setNeedsDisplay();

    auto mask = std::make_shared<ui::ShapeLayer>();
    const ui::Rect bounds = this->bounds();
    // With anchor (0, 0), the mask's position is its top-left corner, which positionLayersAndMask
    // sets to (−strip x, 0).
    mask->setAnchorPoint(ui::Point{0, 0});
    mask->setBounds(ui::Rect(ui::Point{}, bounds.size));
    mask->setPath(
        cg::Path::roundedRect(ui::Rect(ui::Point{}, bounds.size), bounds.size.height / 2));
    m_clipLayer = mask;
    m_toggleLayer->setMask(mask);
}

void RoundSwitch::removeLayerMask()
{
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    m_toggleLayer->setMask(nullptr);
    m_toggleLayer->setClip(true);
    m_toggleLayer->setDrawOnTint(m_on);
    m_toggleLayer->setNeedsDisplay();
    ui::Transaction::commit();
}

void RoundSwitch::positionLayersAndMask()
{
    const ui::Rect bounds = this->bounds();
    const double toggleX = m_toggleLayer->frame().origin.x;
    // The mask lives in the strip's coordinates, so moving it opposite to the strip keeps it over
    // the switch. A strip at −51 puts the mask at 51.
    if (const auto& mask = m_toggleLayer->mask())
        mask->setPosition(ui::Point{-toggleX, 0});
    m_outlineLayer->setFrame(ui::Rect(-toggleX, 0, bounds.size.width, bounds.size.height));
    const ui::Size knob = m_knobLayer->frame().size;
    // The knob is centred on the strip's middle, toggleX + toggleWidth / 2. It sits at y −1, one
    // point above the switch; its height is set in layoutSubviews. For 77 × 27 the knob's x is −1
    // when off and 49 when on.
    m_knobLayer->setFrame(
        ui::Rect(toggleX + toggleWidth() / 2 - knob.width / 2, -1, knob.width, knob.height));
}

void RoundSwitch::tapped(ui::GestureRecognizer& recognizer)
{
    // Ignored while a change of value runs, even if the recognizer had already begun.
    if (m_ignoreTap)
        return;
    if (recognizer.state() == ui::GestureRecognizer::State::Ended)
        setOn(!m_on, true);
}

void RoundSwitch::toggleDragged(ui::GestureRecognizer& recognizer)
{
    // A recognizer that is not a pan moves nothing: its translation counts as 0.
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    using State = ui::GestureRecognizer::State;
    switch (recognizer.state()) {
    case State::Began:
        ui::Transaction::begin();
        ui::Transaction::setDisableActions(true);
        // Without implicit animations, the strip switches to its whole, masked look at once when
        // the drag starts.
        useLayerMasking();
        positionLayersAndMask();
        m_knobLayer->setGripped(true);
        ui::Transaction::commit();
        break;
    case State::Changed: {
        ui::Transaction::begin();
        ui::Transaction::setDisableActions(true);
        if (!m_knobLayer->gripped())
            m_knobLayer->setGripped(true);
        // The translation is reset after each step, so each Changed adds only the movement since
        // the last one. The clamp keeps x between offPosition and −1.
        const double moved = pan ? pan->translationInView(this).x : 0;
        moveToggleTo(
            std::clamp(m_toggleLayer->frame().origin.x + moved, offPosition(), kOnPosition));
        positionLayersAndMask();
        if (pan)
            pan->setTranslation(ui::Point{}, this);
        ui::Transaction::commit();
        break;
    }
    // Settles on the side the strip's middle lies on. For 77 × 27 the strip's midX is x + 64.5
    // against the switch's 38.5, so any x above −26, halfway between −51 and −1, turns it on.
    case State::Ended: setOn(m_toggleLayer->frame().midX() > bounds().midX(), true); break;
    default: break;
    }
    // Sent for every state, Ended and Cancelled included, according to whether the finger is
    // inside the bounds.
    const bool inside = bounds().contains(recognizer.locationInView(this));
    sendActionsForControlEvents(inside ? ui::kControlEventTouchDragInside
                                       : ui::kControlEventTouchDragOutside);
}

// The switch reports its touches itself, one event each: the control's generic tracking would
// add drag, up-outside and cancel events by where the finger goes, and drags are the pan
// recognizer's to report.
void RoundSwitch::touchesBegan(const ui::TouchSet&, const ui::Event&)
{
    if (m_ignoreTap)
        return;
    m_knobLayer->setGripped(true);
    sendActionsForControlEvents(ui::kControlEventTouchDown);
}

void RoundSwitch::touchesMoved(const ui::TouchSet&, const ui::Event&) {}

void RoundSwitch::touchesEnded(const ui::TouchSet&, const ui::Event&)
{
    sendActionsForControlEvents(ui::kControlEventTouchUpInside);
}

void RoundSwitch::touchesCancelled(const ui::TouchSet&, const ui::Event&)
{
    sendActionsForControlEvents(ui::kControlEventTouchUpOutside);
}

bool RoundSwitch::gestureRecognizerShouldBegin(ui::GestureRecognizer&)
{
    // While a change runs, neither recognizer begins, so taps and drags made during it are
    // dropped.
    return !m_ignoreTap;
}

void RoundSwitch::setOn(bool on)
{
    setOn(on, false);
}

void RoundSwitch::setOn(bool on, bool animated)
{
    setOn(on, animated, false);
}

void RoundSwitch::setOn(bool on, bool animated, bool ignoreControlEvents)
{
    // The old value is compared only at the end, so setting the same value still runs the slide
    // but sends nothing.
    const bool previous = m_on;
    m_on = on;
    // Cleared only in the inner completion, after the slide has finished.
    m_ignoreTap = true;

    // A transaction of its own: its completion is this change's alone, even when another
    // switch changes in the same turn of the run loop.
    ui::Transaction::begin();
    // The short first transaction only grips, masks and positions; its completion starts the real
    // slide.
    ui::Transaction::setAnimationDuration(kSlideStepDuration);
    m_knobLayer->setGripped(true);
    useLayerMasking();
    positionLayersAndMask();

    // The targets are kept until the value-changed event has gone out.
    std::vector<std::shared_ptr<ns::Object>> targets = allTargets();
    // The switch too: the slide finishes even when its screen lets it go meanwhile.
    auto self = std::static_pointer_cast<RoundSwitch>(sharedView());
    ui::Transaction::setCompletionBlock([self, previous, animated, ignoreControlEvents, targets] {
        ui::Transaction::begin();
        // When not animated, actions are off and the strip jumps; when animated, the moves keep
        // their implicit animations.
        ui::Transaction::setDisableActions(!animated);
        // Reads m_on when the completion runs, so a later setOn made before then decides where the
        // strip goes.
        self->moveToggleTo(self->m_on ? kOnPosition : self->offPosition());
        // Another change's completion may have removed the mask meanwhile; masking again lets the
        // strip slide whole.
        if (!self->m_toggleLayer->mask()) {
            self->useLayerMasking();
            self->m_toggleLayer->setNeedsDisplay();
        }
        self->positionLayersAndMask();
        self->m_knobLayer->setGripped(false);
        ui::Transaction::setCompletionBlock([self, previous, ignoreControlEvents, targets] {
            self->removeLayerMask();
            self->m_ignoreTap = false;
            if (self->m_on != previous && !ignoreControlEvents)
                self->sendActionsForControlEvents(ui::kControlEventValueChanged);
        });
        ui::Transaction::commit();
    });
    ui::Transaction::commit();
}

void RoundSwitch::layoutSubviews()
{
    ui::Control::layoutSubviews();
    const ui::Size size = bounds().size;
    // The knob is a square of height + 2, which is 29 for a 27-point switch.
    m_knobLayer->setFrame(ui::Rect(0, 0, size.height + 2, size.height + 2));
    // The strip is parked again from the current value on every layout, and its y is kept.
    m_toggleLayer->setFrame(ui::Rect(m_on ? kOnPosition : offPosition(),
                                     m_toggleLayer->frame().origin.y, toggleWidth(), size.height));
    positionLayersAndMask();
}

void RoundSwitch::setOnTintColor(const ui::Color& color)
{
    // An equal colour skips the redraw. The strip takes the tint through its own setter;
    // m_onTintColor only records it.
    if (m_onTintColor == color)
        return;
    m_onTintColor = color;
    m_toggleLayer->setOnTintColor(color);
    m_toggleLayer->setNeedsDisplay();
}

void RoundSwitch::setOnText(const std::string& text)
{
    // An unchanged text skips the redraw. The new text goes to the strip, which draws the label.
    if (text == m_onText)
        return;
    m_onText = text;
    m_toggleLayer->setOnString(text);
    m_toggleLayer->setNeedsDisplay();
}

void RoundSwitch::setOffText(const std::string& text)
{
    if (text == m_offText)
        return;
    m_offText = text;
    m_toggleLayer->setOffString(text);
    m_toggleLayer->setNeedsDisplay();
}
