#pragma once

// What an icon view tells its grid when its button is tapped.

#include <cstdint>

class SudokuIconView;

class SudokuIconViewDelegate {
public:
    virtual ~SudokuIconViewDelegate() = default;
    /// The icon of the function `tag` was tapped.
    virtual void iconFunction(int64_t tag, SudokuIconView& withIcon)
    {
        (void)tag;
        (void)withIcon;
    }
};
