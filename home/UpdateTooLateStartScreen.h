#pragma once

// The introduction panel the overdue-period interview can lay over itself before its first
// question: it tells the user that her data are kept and asks her to enter her latest period;
// "开始" takes it away. Made from the interface file "UpdateTooLateStartScreen"
// (rz::instanceFromNib). Main thread only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/Nib.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class UpdateTooLateStartScreen : public ui::View, public ui::NibAwakable {
    UI_CLASS(UpdateTooLateStartScreen)

    static constexpr const char* kNibName = "UpdateTooLateStartScreen";
    /// The start button's top lies this far above the bottom of the screen's view height.
    static constexpr int kStartButtonBottomMargin = 130;

    explicit UpdateTooLateStartScreen(const ui::Rect& frame = ui::Rect());

    /// The pattern background of the screen's size, the text sized to fit, the start button
    /// placed and titled.
    void awakeFromNib() override;
    /// The start button's action: the panel goes.
    void start();

    std::shared_ptr<ui::Label> overviewLabel() const { return m_overviewLabel.lock(); }
    void setOverviewLabel(const std::shared_ptr<ui::Label>& label) { m_overviewLabel = label; }
    std::shared_ptr<ui::Button> startButton() const { return m_startButton.lock(); }
    void setStartButton(const std::shared_ptr<ui::Button>& button) { m_startButton = button; }

private:
    std::weak_ptr<ui::Label> m_overviewLabel;
    std::weak_ptr<ui::Button> m_startButton;
};
