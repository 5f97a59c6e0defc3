#pragma once

// ToolControl sizes the feedback chat's photos, for sending (320 points wide) and for the
// bubbles' thumbnails (longer side 100), and gives the Documents directory where the chat keeps
// its files. Class functions only; safe on any thread.

#include <string>

#include "uikit/Types.h"

class ToolControl {
public:
    ToolControl() = delete;

    /// The thumbnail size: the longer side 100 points, the other in proportion. The image's
    /// sides must both be above zero.
    static ui::Size adjustSizeWithThisImage(const cg::Image& image);
    /// The sending size: 320 points wide, the height in proportion; `byThisWidth` is not read
    /// (the chat passes 320).
    static ui::Size adjustSizeWithThisImage(const cg::Image& image, double byThisWidth);
    /// The user's Documents directory.
    static std::string getDocumentPath();
};
