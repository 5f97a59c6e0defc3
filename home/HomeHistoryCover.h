#pragma once

// The first-use guide laid over the home screen that points at the history button: everything
// but the right navigation-bar button is darkened, and a transparent button sits over that
// button. The cover has no logic: the home screen supplies and places the hint picture, aims the
// close button and removes the cover. The darkened parts take the touches that land on them, so
// nothing beneath reacts. Main thread only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class ImageView;
} // namespace ui

class HomeHistoryCover : public ui::View {
    UI_CLASS(HomeHistoryCover)

    /// The hole over the navigation bar's right button, in the cover's coordinates.
    static constexpr double kHoleLeft = 273;
    static constexpr double kHoleWidth = 47;
    static constexpr double kBarHeight = 44;

    /// An empty cover: the frame constructor builds it.
    HomeHistoryCover();
    /// initWithFrame: the darkened parts, the clear hole and the close button over the hole.
    explicit HomeHistoryCover(const ui::Rect& frame);

    const std::shared_ptr<ui::View>& view1() const { return m_view1; }
    const std::shared_ptr<ui::View>& view2() const { return m_view2; }
    const std::shared_ptr<ui::View>& view3() const { return m_view3; }
    /// The hint picture the home screen adds; null until set.
    const std::shared_ptr<ui::ImageView>& hintsImage() const { return m_hintsImage; }
    void setHintsImage(std::shared_ptr<ui::ImageView> image) { m_hintsImage = std::move(image); }
    /// The transparent button over the hole.
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }

private:
    std::shared_ptr<ui::View> m_view1;
    std::shared_ptr<ui::View> m_view2;
    std::shared_ptr<ui::View> m_view3;
    std::shared_ptr<ui::ImageView> m_hintsImage;
    std::shared_ptr<ui::Button> m_closeButton;
};
