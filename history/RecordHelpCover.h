#pragma once

// The help cover of the daily record screen's pages: an overview text, and one or two lines each
// with a button to a help topic. Made from its interface file ("RecordHelpCover"); the record
// screen fills it per page. Main thread only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class RecordHelpCover : public ui::View {
    UI_CLASS(RecordHelpCover)

    explicit RecordHelpCover(const ui::Rect& frame = ui::Rect());

    /// Hides the first line and the second line with its button.
    void hide2ndSection();
    void show2ndSection();

    std::shared_ptr<ui::Label> overviewLabel() const { return m_overviewLabel.lock(); }
    std::shared_ptr<ui::Label> label1() const { return m_label1.lock(); }
    std::shared_ptr<ui::Button> button1() const { return m_button1.lock(); }
    std::shared_ptr<ui::Label> label2() const { return m_label2.lock(); }
    std::shared_ptr<ui::Button> button2() const { return m_button2.lock(); }
    void setOutlets(const std::shared_ptr<ui::Label>& overview,
                    const std::shared_ptr<ui::Label>& label1,
                    const std::shared_ptr<ui::Button>& button1,
                    const std::shared_ptr<ui::Label>& label2,
                    const std::shared_ptr<ui::Button>& button2);

private:
    std::weak_ptr<ui::Label> m_overviewLabel;
    std::weak_ptr<ui::Label> m_label1;
    std::weak_ptr<ui::Button> m_button1;
    std::weak_ptr<ui::Label> m_label2;
    std::weak_ptr<ui::Button> m_button2;
};
