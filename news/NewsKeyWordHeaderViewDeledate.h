#pragma once

// What a keyword group's header tells its screen: the user tapped the fold button.

namespace ui {
class Button;
}

class NewsKeyWordHeaderViewDeledate {
public:
    virtual ~NewsKeyWordHeaderViewDeledate() = default;
    /// The header's fold button; its tag is the group's section.
    virtual void mainKeyWordButtonClick(ui::Button& button) = 0;
};
