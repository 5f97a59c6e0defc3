#pragma once

// Where a bar sits, asked of the object that places it: a navigation bar attached to the top of
// the screen draws its background up behind the status bar as well.

namespace ui {

class View;

/// The platform's bar positions.
enum class BarPosition { Any = 0, Bottom = 1, Top = 2, TopAttached = 3 };

class BarPositioningDelegate {
public:
    virtual ~BarPositioningDelegate() = default;
    /// Where `bar` sits; the default leaves it to the bar (Any).
    virtual BarPosition positionForBar(View& bar)
    {
        (void)bar;
        return BarPosition::Any;
    }
};

} // namespace ui
