#pragma once

// An on/off switch (51 × 31 points): a tap flips it and sends value-changed; setOn from code
// sends nothing.

#include <optional>

#include "uikit/Control.h"

namespace ui {

class Switch : public Control {
public:
    static constexpr Size kSize{51, 31};

    /// A switch at the frame's origin, always 51 × 31.
    explicit Switch(const Rect& frame = Rect());

    bool isOn() const { return m_on; }
    void setOn(bool on);
    void setOn(bool on, bool animated);
    const std::optional<Color>& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(std::optional<Color> color);
    const std::optional<Color>& thumbTintColor() const { return m_thumbTintColor; }
    void setThumbTintColor(std::optional<Color> color);

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    std::string className() const override { return "UISwitch"; }
    std::string description() const override;

private:
    bool m_on = false;
    std::optional<Color> m_onTintColor;
    std::optional<Color> m_thumbTintColor;
};

} // namespace ui
