#pragma once

// The app's hand-made tab bar: one button per tab over a background picture, a divider after
// each button, a selected-tab look, dot badges per tab, and glow and arrow views whose pictures
// the delegate gives (or leaves empty). Each tab's picture is recoloured into its shape: grey
// (or the picture itself) while unselected, the delegate's selected fill over the stretched
// selected picture while selected. A finger going down on a button selects it when the tab may
// be switched to and tells the delegate. Main thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Control;
enum class InterfaceOrientation;
} // namespace ui

class CustomTabBarDelegate;

class CustomTabBar : public ui::View {
    UI_CLASS(CustomTabBar)

    /// The dot badge inside a tab button.
    static constexpr int kBadgeTag = 1234;
    /// The glow view inside a tab button.
    static constexpr int kGlowTag = 2394858;
    /// The arrow view on the bar.
    static constexpr int kArrowTag = 2394859;
    /// The selected tab button (every other button has tag 0).
    static constexpr int kSelectedTag = 2394860;
    /// The height of a tab button, whatever the bar's.
    static constexpr double kButtonHeight = 49;
    /// The tab buttons' top inside the bar.
    static constexpr double kButtonTop = 4;
    /// The user-defaults key that holds 1 once the user has logged in.
    static constexpr const char* kRegisterOkKey = "register_ok";

    /// An empty bar: no buttons, no delegate.
    CustomTabBar();

    /// A bar of `itemCount` buttons of `itemSize` over the delegate's background (the delegate
    /// is held weakly: its owner keeps the bar).
    static std::shared_ptr<CustomTabBar>
    initWithItemCount(size_t itemCount, ui::Size itemSize, int tag,
                      const std::shared_ptr<CustomTabBarDelegate>& delegate);

    std::shared_ptr<CustomTabBarDelegate> delegate() const { return m_delegate.lock(); }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return m_buttons; }
    void setButtons(std::vector<std::shared_ptr<ui::Button>> buttons)
    {
        m_buttons = std::move(buttons);
    }

    /// Shows the tab as the selected one (the others not); an index past the tabs is ignored.
    void selectItemAtIndex(size_t index);
    void glowItemAtIndex(size_t index);
    void removeGlowAtIndex(size_t index);
    /// Adds the dot badge "tab_notify_point" to the tab's button.
    void showBadgeAtIndex(size_t index);
    /// Removes every dot badge of the tab's button.
    void removeBadgeAtIndex(size_t index);
    /// The x of the arrow centred over the tab's button.
    double horizontalLocationFor(size_t index) const;
    void addTabBarArrowAtIndex(size_t index);
    /// Spreads the buttons over the window's width (its height in landscape), at y 0.
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration);

    // The pieces of a bar.
    /// A tab button of the width, with the tab's pictures for its states.
    std::shared_ptr<ui::Button> buttonAtIndex(size_t index, double width);
    /// The image's shape filled grey, or from `backgroundImage` when one is given, centred in
    /// an image of `size`; null for no image.
    static ui::ImageRef tabBarImage(const ui::ImageRef& image, ui::Size size,
                                    const ui::ImageRef& backgroundImage);
    /// The image's shape in black on white, at the image's pixels, scale and orientation.
    static ui::ImageRef blackFilledImageWithWhiteBackgroundUsing(const ui::ImageRef& image);
    /// An image of the size filled grey (150, 150, 150), or with the background centred by its
    /// pixel size.
    static ui::ImageRef tabBarBackgroundImageWithSize(ui::Size size,
                                                      const ui::ImageRef& backgroundImage);

private:
    void build(size_t itemCount, ui::Size itemSize);
    void dimAllButtonsExcept(const std::shared_ptr<ui::Button>& selected);
    /// The button's index, or the tab count when it is none of the bar's.
    size_t indexOf(const ui::Control& button) const;
    void touchDownAction(ui::Control& sender);
    void touchUpInsideAction(ui::Control& sender);
    void otherTouchesAction(ui::Control& sender);
    /// Selects the touched button when its tab may be switched to; answers its index.
    size_t selectTouched(const ui::Control& sender);

    std::weak_ptr<CustomTabBarDelegate> m_delegate;
    std::vector<std::shared_ptr<ui::Button>> m_buttons;
};
