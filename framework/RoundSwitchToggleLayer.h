#pragma once

// The sliding strip of a RoundSwitch, about twice as wide as the switch: the tinted half with
// the on label on the left, a light half with the off label on the right, and a round well in
// the middle under the knob. At rest it clips its own drawing to the part the switch shows
// (`clip`); while it slides the switch masks it instead. Main thread only.

#include <string>

#include "uikit/Layer.h"

class RoundSwitchToggleLayer : public ui::Layer {
public:
    /// A strip with the labels and the tint (initWithOnString:offString:onTintColor:).
    RoundSwitchToggleLayer(std::string onString, std::string offString, ui::Color onTintColor);

    const ui::Color& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(ui::Color color) { m_onTintColor = std::move(color); }
    const std::string& onString() const { return m_onString; }
    void setOnString(std::string text) { m_onString = std::move(text); }
    const std::string& offString() const { return m_offString; }
    void setOffString(std::string text) { m_offString = std::move(text); }
    /// The bold system font of ceil(0.6 × the strip's height) points.
    ui::Font labelFont() const;
    /// The label font of a strip of that height.
    static ui::Font labelFontForHeight(double height);
    /// Whether the left half is filled with the tint.
    bool drawOnTint() const { return m_drawOnTint; }
    void setDrawOnTint(bool draw) { m_drawOnTint = draw; }
    /// Whether the strip clips its drawing to the switch's visible window.
    bool clip() const { return m_clip; }
    void setClip(bool clip) { m_clip = clip; }

    void drawInContext(cg::Context& context) override;
    std::string className() const override { return "RoundSwitchToggleLayer"; }

private:
    ui::Color m_onTintColor;
    std::string m_onString;
    std::string m_offString;
    bool m_drawOnTint = false;
    bool m_clip = false;
};
