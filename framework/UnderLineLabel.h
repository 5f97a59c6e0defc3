#pragma once

// A label that can underline every line of its text, or strike it out, following the words as
// the label wraps them: a line under (or through) each line of words, as wide as those words
// and placed by the label's alignment, in the text's colour. Main thread only.

#include <cstdint>

#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"

class UnderLineLabel : public ui::Label {
    UI_CLASS(UnderLineLabel)

    explicit UnderLineLabel(const ui::Rect& frame = ui::Rect());

    /// Draws the lines through the text instead of under it (it wins over shouldUnderline).
    bool shouldStrikeOut() const { return m_shouldStrikeOut; }
    void setShouldStrikeOut(bool strikeOut);
    bool shouldUnderline() const { return m_shouldUnderline; }
    void setShouldUnderline(bool underline);
    /// Points added to the height of every line.
    int32_t underLineOffset() const { return m_underLineOffset; }
    void setUnderLineOffset(int32_t offset);

    /// The lines (when asked for), then the label's text over them.
    void drawRect(const ui::Rect& rect) override;

private:
    bool m_shouldStrikeOut = false;
    bool m_shouldUnderline = false;
    int32_t m_underLineOffset = 0;
};
