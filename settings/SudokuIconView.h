#pragma once

// One icon of the plug-ins grid: a 60 × 60 picture button with its title under it, the new mark
// over its top right and the badge overlapping its top edge. A tap on the button goes to the
// delegate with the icon's function number. The view keeps nothing of its description beyond
// what it shows. Main thread only.

#include <cstdint>
#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
} // namespace ui

class SudokuIconObj;
class SudokuIconViewDelegate;

class SudokuIconView : public ui::View {
    UI_CLASS(SudokuIconView)

    /// The view's size: the button and the title under it.
    static constexpr double kWidth = 60;
    static constexpr double kHeight = 74;

    /// An icon with empty pictures and title.
    explicit SudokuIconView(const ui::Rect& frame = ui::Rect());
    /// The icon the description shows; the new mark and the badge start hidden.
    SudokuIconView(const ui::Rect& frame, const SudokuIconObj* andIconData);

    /// The button's action: tells the delegate of the tap with the button's tag.
    void iconFunction(ui::Control& sender);

    /// Shows the new mark (or not), hiding the badge.
    void showNewImg(bool show);
    /// Shows the badge (or not), hiding the new mark.
    void showBadge(bool show);
    /// Shows exactly the marks that are asked for.
    void showNewImg(bool show, bool andshowBadge);

    const std::shared_ptr<ui::Button>& button() const { return m_button; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::ImageView>& newImg() const { return m_newImg; }
    const std::shared_ptr<ui::ImageView>& badge() const { return m_badge; }

    std::shared_ptr<SudokuIconViewDelegate> _delegate() const { return m_delegate.lock(); }
    void set_delegate(std::weak_ptr<SudokuIconViewDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    std::shared_ptr<ui::Button> m_button;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::ImageView> m_newImg;
    std::shared_ptr<ui::ImageView> m_badge;
    std::weak_ptr<SudokuIconViewDelegate> m_delegate;
};
