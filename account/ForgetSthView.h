#pragma once

// A small rounded panel of the password-reset family: a message over a green and a grey
// button, loaded from the interface file "ForgetSthView". No screen shows it yet. Main thread
// only.

#include <memory>

#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"

class ForgetSthView : public ui::View, public ui::NibAwakable {
    UI_CLASS(ForgetSthView)

    static constexpr const char* kNibName = "ForgetSthView";
    static constexpr double kCornerRadius = 10;

    explicit ForgetSthView(const ui::Rect& frame = ui::Rect());

    /// A panel from the interface file.
    static std::shared_ptr<ForgetSthView> fromNib();
    /// Rounds the corners.
    void awakeFromNib() override;

    std::shared_ptr<ui::Label> label() const { return m_label.lock(); }
    void setLabel(std::weak_ptr<ui::Label> label) { m_label = std::move(label); }
    std::shared_ptr<ui::Button> greenButton() const { return m_greenButton.lock(); }
    void setGreenButton(std::weak_ptr<ui::Button> button) { m_greenButton = std::move(button); }
    std::shared_ptr<ui::Button> grayButton() const { return m_grayButton.lock(); }
    void setGrayButton(std::weak_ptr<ui::Button> button) { m_grayButton = std::move(button); }

private:
    std::weak_ptr<ui::Label> m_label;
    std::weak_ptr<ui::Button> m_greenButton;
    std::weak_ptr<ui::Button> m_grayButton;
};
