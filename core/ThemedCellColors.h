#pragma once

// The two cell colours of a themed table, which Utility::makeCommonPropertyCell dresses its
// cells with. The app framework's themed table implements it; the core only reads it.

#include "coregraphics/Color.h"

class ThemedCellColors {
public:
    virtual ~ThemedCellColors() = default;
    /// The background of every cell.
    virtual cg::Color cellBackgroundColor() const = 0;
    /// The background of a selected cell.
    virtual cg::Color selectedCellBackgroundColor() const = 0;
};
