#pragma once

// The late-period cover: once the user said her overdue period has not come, the home screen
// lays this panel over its clock (made by name, "ToolateHomeCoverController") with a calming
// text and one button, "月经来了", which opens the overdue-period interview over the home screen.
// Main thread only.

#include <memory>

#include "framework/ZolViewController.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class ToolateHomeCoverController : public ZolViewController {
    UI_CLASS(ToolateHomeCoverController)

    /// The class of the interview the button opens.
    static constexpr const char* kInterviewClass = "UpdateTooLateFormController";
    /// The button's bottom lies this far above the bottom of the screen's view height.
    static constexpr int kButtonBottomMargin = 97;

    ToolateHomeCoverController();

    /// The screen base's set-up, then the panel.
    void viewDidLoad() override;
    /// "月经来了": the home screen presents the interview in a navigation controller.
    void onYesClicked();
    /// Builds the panel, replacing the label and button of an earlier run.
    void initUI();

    const std::shared_ptr<ui::Label>& label() const { return m_label; }
    void setLabel(std::shared_ptr<ui::Label> label) { m_label = std::move(label); }
    const std::shared_ptr<ui::Button>& yesButton() const { return m_yesButton; }
    void setYesButton(std::shared_ptr<ui::Button> button) { m_yesButton = std::move(button); }

private:
    std::shared_ptr<ui::Label> m_label;
    std::shared_ptr<ui::Button> m_yesButton;
};
