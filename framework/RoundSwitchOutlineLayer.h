#pragma once

// The pill outline of a RoundSwitch, kept over the switch's bounds as a sublayer of the sliding
// strip: a soft gloss over the lower half and a rim with a faint shadow. Main thread only.

#include "uikit/Layer.h"

class RoundSwitchOutlineLayer : public ui::Layer {
public:
    void drawInContext(cg::Context& context) override;
    std::string className() const override { return "RoundSwitchOutlineLayer"; }
};
