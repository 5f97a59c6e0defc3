#pragma once

// The round knob of a RoundSwitch: a light, glossy disc with a grey rim, drawn a little darker
// while the user holds it ("gripped"). Main thread only.

#include "uikit/Layer.h"

class RoundSwitchKnobLayer : public ui::Layer {
public:
    bool gripped() const { return m_gripped; }
    /// Stores the look and redraws.
    void setGripped(bool gripped);

    void drawInContext(cg::Context& context) override;
    std::string className() const override { return "RoundSwitchKnobLayer"; }

private:
    bool m_gripped = false;
};
