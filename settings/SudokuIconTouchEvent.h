#pragma once

// What the plug-ins grid tells its owner when one of its icons is tapped.

#include <cstdint>

class SudokuIconView;

class SudokuIconTouchEvent {
public:
    virtual ~SudokuIconTouchEvent() = default;
    /// The icon of the function `tag` was tapped.
    virtual void sudokuIconTouchEventWithTag(int64_t tag, SudokuIconView& withIcon)
    {
        (void)tag;
        (void)withIcon;
    }
};
