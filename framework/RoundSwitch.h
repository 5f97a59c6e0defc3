#pragma once

// The app's on/off switch: a pill whose tinted "on" half and light "off" half, each labelled,
// slide under a round knob. A tap flips it; dragging the knob slides the strip, and letting go
// settles it on the side its middle lies on. Every change of value, by tap, drag or call, runs a
// short slide in two animation transactions and sends value-changed once both have finished,
// and only when the value changed and control events are not to be ignored; while a change
// runs, taps, drags and touch-downs are ignored. The switch draws nothing itself: a strip, an
// outline and a knob layer do, each made through a virtual factory so that a subclass may draw
// its own. The account, settings, reminder and daily-record screens use it (80 × 30 points).
// Main thread only.
//
// Make switches with initWithFrame (or make<T> for a subclass): set-up asks the factories, which
// a constructor could not.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/Control.h"
#include "uikit/GestureRecognizer.h"

class RoundSwitchKnobLayer;
class RoundSwitchOutlineLayer;
class RoundSwitchToggleLayer;

namespace ui {
class ShapeLayer;
} // namespace ui

class RoundSwitch : public ui::Control, public ui::GestureRecognizerDelegate {
    UI_CLASS(RoundSwitch)

protected:
    /// Only RoundSwitch and its subclasses make switches, through make.
    struct Key {
        explicit Key() = default;
    };

public:
    /// How long the first transaction of a change of value lasts.
    static constexpr double kSlideStepDuration = 0.014;
    /// The keys of the labels in the toolkit's string table.
    static constexpr const char* kOnKey = "ON";
    static constexpr const char* kOffKey = "OFF";

    using KnobLayerClass = std::function<std::shared_ptr<RoundSwitchKnobLayer>()>;
    using OutlineLayerClass = std::function<std::shared_ptr<RoundSwitchOutlineLayer>()>;
    using ToggleLayerClass = std::function<std::shared_ptr<RoundSwitchToggleLayer>(
        std::string onString, std::string offString, ui::Color onTintColor)>;

    /// A set-up switch of class T (RoundSwitch or a subclass) made with T(Key, arguments...).
    template <class T = RoundSwitch, class... Arguments>
    static std::shared_ptr<T> make(Arguments&&... arguments)
    {
        auto made = std::make_shared<T>(Key{}, std::forward<Arguments>(arguments)...);
        made->setup();
        return made;
    }
    /// A switch in the frame.
    static std::shared_ptr<RoundSwitch> initWithFrame(const ui::Rect& frame);
    /// A switch in (0, 0, 77, 27).
    static std::shared_ptr<RoundSwitch> init();

    RoundSwitch(Key, const ui::Rect& frame);
    ~RoundSwitch() override;

    /// The makers of the three layers (the layers' classes); set-up makes the layers with them.
    virtual KnobLayerClass knobLayerClass() const;
    virtual OutlineLayerClass outlineLayerClass() const;
    virtual ToggleLayerClass toggleLayerClass() const;

    /// The width of the wider label in the strip's font plus twice the strip's width, the right
    /// edge kept in place.
    void sizeToFit() override;
    /// The strip drawn whole under the switch's rounded mask, for sliding.
    void useLayerMasking();
    /// The strip clipping itself again, tinted only when on; without implicit animations.
    void removeLayerMask();
    /// Keeps the mask and the outline over the switch's bounds and the knob over the strip's
    /// middle.
    void positionLayersAndMask();

    /// Flips the value when the tap has ended.
    void tapped(ui::GestureRecognizer& recognizer);
    /// Slides the strip with the finger and settles it when the finger lifts.
    void toggleDragged(ui::GestureRecognizer& recognizer);

    /// A touch that starts during a change of value is not reported; otherwise it grips the knob
    /// and sends touch-down. An end sends touch-up-inside and a cancel touch-up-outside,
    /// wherever the finger is; moves send nothing (the pan recognizer reports drags).
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

    bool isOn() const { return m_on; }
    /// Changes the value without animating the slide.
    void setOn(bool on);
    void setOn(bool on, bool animated);
    void setOn(bool on, bool animated, bool ignoreControlEvents);

    void layoutSubviews() override;

    const std::shared_ptr<RoundSwitchOutlineLayer>& outlineLayer() const { return m_outlineLayer; }
    const std::shared_ptr<RoundSwitchToggleLayer>& toggleLayer() const { return m_toggleLayer; }
    const std::shared_ptr<RoundSwitchKnobLayer>& knobLayer() const { return m_knobLayer; }
    /// The mask of the last useLayerMasking.
    const std::shared_ptr<ui::ShapeLayer>& clipLayer() const { return m_clipLayer; }
    /// True while a change of value runs.
    bool ignoreTap() const { return m_ignoreTap; }
    void setIgnoreTap(bool ignore) { m_ignoreTap = ignore; }
    /// The tint last set (none: the strip's default blue).
    const std::optional<ui::Color>& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(const ui::Color& color);
    const std::string& onText() const { return m_onText; }
    void setOnText(const std::string& text);
    const std::string& offText() const { return m_offText; }
    void setOffText(const std::string& text);

protected:
    /// Makes the layers and the recognizers; make runs it once, after construction.
    virtual void setup();

private:
    double toggleWidth() const;
    /// The strip's x when off, also the leftmost it may be dragged to.
    double offPosition() const;
    void moveToggleTo(double x);

    std::shared_ptr<RoundSwitchOutlineLayer> m_outlineLayer;
    std::shared_ptr<RoundSwitchToggleLayer> m_toggleLayer;
    std::shared_ptr<RoundSwitchKnobLayer> m_knobLayer;
    std::shared_ptr<ui::ShapeLayer> m_clipLayer;
    bool m_ignoreTap = false;
    // A touch went down while changes were taken, so its moves and its end are reported.
    std::optional<ui::Color> m_onTintColor;
    bool m_on = false;
    std::string m_onText;
    std::string m_offText;
};
