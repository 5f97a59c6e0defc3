#pragma once

// A row of the keyword groups page: up to four keywords of one group as buttons, 61 × 44 points
// each, 73 points apart from x 20. A row with fewer keywords shows the rest as blank, disabled
// buttons. A tap on a keyword goes to the delegate with its button. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

namespace ui {
class Button;
class Control;
} // namespace ui

class NewsKeyWordCellDelegate;

class NewsKeyWordCell : public ui::TableViewCell {
    UI_CLASS(NewsKeyWordCell)

    /// The buttons a row has.
    static constexpr int kButtonCount = 4;

    NewsKeyWordCell() : NewsKeyWordCell(ui::TableViewCellStyle::Default, "") {}
    NewsKeyWordCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    /// Button i shows keyword i, enabled on its picture; the buttons beyond the list are blank
    /// and disabled, without a picture.
    void setKeyWords(std::vector<std::string> keyWords);
    const std::vector<std::string>& keyWords() const { return m_keyWords; }
    /// Passes the tapped button on to the delegate.
    void buttonClick(ui::Control& button);

    std::shared_ptr<NewsKeyWordCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NewsKeyWordCellDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::vector<std::shared_ptr<ui::Button>>& keyWordsButtons() const
    {
        return m_keyWordsButtons;
    }
    void setKeyWordsButtons(std::vector<std::shared_ptr<ui::Button>> buttons)
    {
        m_keyWordsButtons = std::move(buttons);
    }
    const ui::ImageRef& buttonOffImage() const { return m_buttonOffImage; }
    void setButtonOffImage(ui::ImageRef image) { m_buttonOffImage = std::move(image); }

private:
    std::vector<std::string> m_keyWords;
    std::weak_ptr<NewsKeyWordCellDelegate> m_delegate;
    std::vector<std::shared_ptr<ui::Button>> m_keyWordsButtons;
    ui::ImageRef m_buttonOffImage;
};
