#pragma once

// A small dark panel that says a change went through: a tick, a short prompt and two buttons
// (a green one and a white one) under it, in the middle of the screen. The screen that shows it
// (the skin chooser, the history list) aims the buttons at its own actions; the panel has none.
// Main thread only.

#include <memory>
#include <string_view>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
} // namespace ui

class UpdateSucceedView : public ui::View {
    UI_CLASS(UpdateSucceedView)

    /// An empty panel: the full one is made with the prompt and titles.
    UpdateSucceedView();
    /// initWithPromtText:andButton1Title:Button2Title:: the panel at (80, h ÷ 2 − 145, 160,
    /// 203), h the screen height less the status bar, with the prompt and the buttons' titles
    /// (each translated).
    UpdateSucceedView(std::string_view promtText, std::string_view andButton1Title,
                      std::string_view button2Title);

    /// The first (green) button.
    const std::shared_ptr<ui::Button>& recordOther() const { return m_recordOther; }
    void setRecordOther(std::shared_ptr<ui::Button> button) { m_recordOther = std::move(button); }
    /// The second (white) button.
    const std::shared_ptr<ui::Button>& viewCharButton() const { return m_viewCharButton; }
    void setViewCharButton(std::shared_ptr<ui::Button> button)
    {
        m_viewCharButton = std::move(button);
    }

private:
    std::shared_ptr<ui::Button> m_recordOther;
    std::shared_ptr<ui::Button> m_viewCharButton;
};
