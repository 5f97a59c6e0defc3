#pragma once

// A confirmation screen for a one-date update form, from the interface file
// "UpdateConfirmController": the form's confirmation text and two buttons. "Correct" pops it
// without animation and posts "UpdateConfirmControllerNotification"; "wrong" pops it with
// animation. The forms can push it from nextStep, which none of their controls sends. Main
// thread only.

#include <memory>
#include <string_view>

#include "framework/ZolViewController.h"

namespace ui {
class Label;
} // namespace ui

class UpdateConfirmController : public ZolViewController {
    UI_CLASS(UpdateConfirmController)

    static constexpr const char* kNibName = "UpdateConfirmController";
    /// Posted with the screen as object after "correct".
    static constexpr const char* kConfirmedNotification = "UpdateConfirmControllerNotification";

    /// The screen of its interface file.
    UpdateConfirmController();

    void viewDidLoad() override;
    /// The confirmation text (the view is loaded for it).
    void setContent(std::string_view content);
    void correct();
    void wrong();

    std::shared_ptr<ui::Label> contentLabel() const { return m_contentLabel.lock(); }
    void setContentLabel(const std::shared_ptr<ui::Label>& label) { m_contentLabel = label; }

private:
    std::weak_ptr<ui::Label> m_contentLabel;
};
