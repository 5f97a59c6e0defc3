#pragma once

// What the news module's root screen tells its opener: the user tapped the back button.

namespace ui {
class Button;
}

class NewsViewControllerDelegate {
public:
    virtual ~NewsViewControllerDelegate() = default;
    /// The opener's own back button, which was tapped.
    virtual void backButtonClick(ui::Button& button) = 0;
};
