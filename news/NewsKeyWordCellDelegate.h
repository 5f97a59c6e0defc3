#pragma once

// What a row of keyword buttons tells its screen: the user tapped one of its keywords.

namespace ui {
class Button;
}

class NewsKeyWordCellDelegate {
public:
    virtual ~NewsKeyWordCellDelegate() = default;
    /// The tapped button: its title is the keyword.
    virtual void keyWordButtonClik(ui::Button& button) = 0;
};
