#pragma once

// The pop-up in which the user chooses the protection of an intimacy moment on a tapped day: a
// panel (the "popup_bg" picture) with the day as its title and three buttons, "无措施" (tag 1),
// "避孕套" (2) and "避孕药" (3), each with its mark, and a close area on the panel's top right
// corner. The intimacy calendar page and the record calendar lay it over their views; the
// owner hears which button was chosen and when the close area was tapped. Main thread only.

#include <functional>
#include <memory>
#include <string_view>

namespace ui {
class Button;
class Label;
class ImageView;
class View;
} // namespace ui

class IntimacyPopUp {
public:
    /// The three choices' tags are the intimacy codes they record.
    static constexpr int kNoProtection = 1;
    static constexpr int kCondom = 2;
    static constexpr int kPill = 3;

    using ChoiceBlock = std::function<void(int tag)>;
    using CloseBlock = std::function<void()>;

    /// The panel centred across the screen with its middle at `middleY` (its top at `middleY`
    /// less half its height), and its close area.
    IntimacyPopUp(double middleY, ChoiceBlock onChoice, CloseBlock onClose);

    /// The panel's title: the text centred on the panel.
    void setShadowText(std::string_view text);
    /// Adds the panel, then the close area, to `view`.
    void showIn(ui::View& view);
    /// Takes the panel and the close area away.
    void hide();
    bool isShown() const;

    /// The panel.
    const std::shared_ptr<ui::ImageView>& shadowView() const { return m_shadowView; }
    const std::shared_ptr<ui::Label>& dateLabel() const { return m_dateLabel; }
    /// The close area: a sibling of the panel on its top right corner.
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }
    /// The button of tag 1, 2 or 3; null for another tag.
    std::shared_ptr<ui::Button> choice(int tag) const;

private:
    std::shared_ptr<ui::ImageView> m_shadowView;
    std::shared_ptr<ui::Label> m_dateLabel;
    std::shared_ptr<ui::Button> m_closeButton;
    std::shared_ptr<ui::Button> m_choices[3];
};
