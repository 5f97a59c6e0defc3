#pragma once

// A 36-point section footer: a bold text with a question-mark button right behind it, kept
// vertically centred. The button has no action of its own; screens attach one (a help page).
// Main thread only.

#include <memory>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class TableViewFooter : public ui::View {
    UI_CLASS(TableViewFooter)

    /// A 320 × 36 clear footer with an empty label at (20, 0, 280, 36) and the "question_mark"
    /// button at its natural size, at left 0, centred on the footer's middle.
    TableViewFooter();

    /// Sets the text in the bold 14-point system font, fits the label to it on one line at left
    /// 20, centred on the footer's middle, and puts the button 10 points after it.
    void setText(std::string text);

    const std::shared_ptr<ui::Label>& label() const { return m_label; }
    void setLabel(std::shared_ptr<ui::Label> label) { m_label = std::move(label); }
    const std::shared_ptr<ui::Button>& button() const { return m_button; }
    void setButton(std::shared_ptr<ui::Button> button) { m_button = std::move(button); }

private:
    std::shared_ptr<ui::Label> m_label;
    std::shared_ptr<ui::Button> m_button;
};
