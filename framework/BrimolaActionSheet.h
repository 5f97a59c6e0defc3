#pragma once

// The confirmation sheet of the period date forms: an overview label saying what the choice
// will do, and two buttons under it (confirm, then cancel), kept at the sheet's bottom when its
// owner changes its height. Made from the interface file "BrimolaActionSheet"
// (rz::instanceFromNib); the owner sets the label's text, sizes it and gives both buttons their
// titles and actions. Main thread only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class BrimolaActionSheet : public ui::View {
    UI_CLASS(BrimolaActionSheet)

    /// The interface file.
    static constexpr const char* kNibName = "BrimolaActionSheet";

    /// A bare sheet; the interface file's builder adds its parts.
    explicit BrimolaActionSheet(const ui::Rect& frame = ui::Rect());

    // Outlets of the interface file, held by the sheet's view tree.
    std::shared_ptr<ui::Label> overview() const { return m_overview.lock(); }
    void setOverview(const std::shared_ptr<ui::Label>& label) { m_overview = label; }
    std::shared_ptr<ui::Button> okButton() const { return m_okButton.lock(); }
    void setOkButton(const std::shared_ptr<ui::Button>& button) { m_okButton = button; }
    std::shared_ptr<ui::Button> wrongButton() const { return m_wrongButton.lock(); }
    void setWrongButton(const std::shared_ptr<ui::Button>& button) { m_wrongButton = button; }

private:
    std::weak_ptr<ui::Label> m_overview;
    std::weak_ptr<ui::Button> m_okButton;
    std::weak_ptr<ui::Button> m_wrongButton;
};
