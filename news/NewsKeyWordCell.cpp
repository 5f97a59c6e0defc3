/*
 * Builds the row's four keyword buttons once, at construction. After that, each keyword list only
 * retitles, enables and repaints them. Taps travel up the responder chain to the cell, which
 * forwards the button to a weakly held delegate.
 */
#include "news/NewsKeyWordCell.h"

#include "news/NewsKeyWordCellDelegate.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"

namespace {

constexpr const char* kButtonOffImage = "news_button_off";
constexpr const char* kButtonOnImage = "news_button_on";
constexpr double kFirstButtonX = 20;
constexpr double kButtonStep = 73;

} // namespace

NewsKeyWordCell::NewsKeyWordCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    // The off picture is kept so that setKeyWords can put it back on buttons that an earlier,
    // shorter list left bare.
    m_buttonOffImage = ui::Image::named(kButtonOffImage);
    const ui::ImageRef onImage = ui::Image::named(kButtonOnImage);
    for (int i = 0; i < kButtonCount; ++i) {
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // The tag is the button's position in the row, from 0 to 3.
        button->setTag(i);
        button->titleLabel()->setFont(ui::Font::withName("Helvetica", 19));
        // A long keyword shrinks to the button's width, down to half the size.
        button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        button->titleLabel()->setMinimumScaleFactor(0.5);
        button->setTitleColor(ui::Color::darkGrayColor(), ui::kControlStateNormal);
        button->setBackgroundImage(m_buttonOffImage, ui::kControlStateNormal);
        button->setBackgroundImage(onImage, ui::kControlStateHighlighted);
        // Button i sits at x = 20 + 73·i, which gives 20, 93, 166 and 239, so the last button ends
        // at x 300.
        button->setFrame(ui::Rect(kFirstButtonX + kButtonStep * i, 10, 61, 44));
        // The cell holding the button is the first one up its responder chain.
        button->addTarget(nullptr, &NewsKeyWordCell::buttonClick, ui::kControlEventTouchUpInside);
        m_keyWordsButtons.push_back(button);
        contentView()->addSubview(button);
    }
}

void NewsKeyWordCell::setKeyWords(std::vector<std::string> keyWords)
{
    m_keyWords = std::move(keyWords);
    for (size_t i = 0; i < m_keyWordsButtons.size(); ++i) {
        ui::Button& button = *m_keyWordsButtons[i];
        // With three keywords, buttons 0 to 2 get titles and button 3 is blanked. Keywords past
        // the fourth stay in m_keyWords but are never shown.
        if (i < m_keyWords.size()) {
            button.setTitle(m_keyWords[i], ui::kControlStateNormal);
            button.setEnabled(true);
            button.setBackgroundImage(m_buttonOffImage, ui::kControlStateNormal);
        } else {
            button.setEnabled(false);
            button.setTitle("", ui::kControlStateNormal);
            button.setBackgroundImage(nullptr, ui::kControlStateNormal);
        }
    }
}

void NewsKeyWordCell::buttonClick(ui::Control& button)
{
    // The delegate is held weakly, so once it is gone the tap is dropped.
    if (auto target = delegate())
        target->keyWordButtonClik(static_cast<ui::Button&>(button));
}
