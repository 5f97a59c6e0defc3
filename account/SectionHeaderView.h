#pragma once

// The section header (and footer) views of the account tables: a screen-wide view holding one
// multi-line, left-aligned label in the table's header or footer colour. A header fits its label
// to the text (within 288 points) and is as tall as the label and a 20-point gap. Main thread
// only.

#include <string>

#include "uikit/Label.h"
#include "uikit/View.h"

namespace account {

/// How a section's view is laid out.
struct SectionLabelLook {
    /// The label's frame in the view before fitting.
    ui::Rect labelFrame;
    ui::Font font = ui::Font::systemFont(17);
    ui::Color color;
    /// Fits the label to the text within fitWidth and the view's height to the label +
    /// bottomGap; else both keep their frames.
    bool fitToText = true;
    /// The view's height before fitting; 0 makes it as tall as the label's frame.
    double viewHeight = 0;
    ui::TextAlignment alignment = ui::TextAlignment::Left;
    int32_t fitWidth = 288;
    double bottomGap = 20;
};

/// The bold 17-point header look with the label at `labelFrame`.
SectionLabelLook headerLook(const ui::Rect& labelFrame, const ui::Color& color);

ui::ViewRef sectionLabelView(const std::string& text, const SectionLabelLook& look);

} // namespace account
