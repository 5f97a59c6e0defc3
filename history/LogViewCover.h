#pragma once

// The history screen's first-use guide: everything darkened but a hole over the navigation bar's
// "数据" segment, two hint pictures, and a transparent button over the whole navigation-bar strip
// that takes the cover away (the history screen adds its own action: the switch to the list).
// The darkened part takes the touches that land on it, so nothing beneath reacts. Main thread
// only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class ImageView;
} // namespace ui

class LogViewCover : public ui::View {
    UI_CLASS(LogViewCover)

    /// The hole over the third segment button, in the cover's coordinates.
    static inline const ui::Rect kHole{191, 4, 78, 38};
    /// The button over the navigation-bar strip.
    static inline const ui::Rect kCloseArea{0, 0, 320, 44};

    LogViewCover();
    /// initWithFrame:: the hint pictures and the close button; the darkening is drawn.
    explicit LogViewCover(const ui::Rect& frame);

    /// Removes the cover.
    void onCloseButtonClicked();
    /// The darkening at alpha 0.8, with the hole cut out.
    void drawRect(const ui::Rect& rect) override;

    const std::shared_ptr<ui::ImageView>& hintsImage1() const { return m_hintsImage1; }
    const std::shared_ptr<ui::ImageView>& hintsImage2() const { return m_hintsImage2; }
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }

private:
    std::shared_ptr<ui::ImageView> m_hintsImage1;
    std::shared_ptr<ui::ImageView> m_hintsImage2;
    std::shared_ptr<ui::Button> m_closeButton;
};
