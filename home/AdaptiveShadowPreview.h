#pragma once

// The skin chooser's preview panel: a black rounded card showing a picture of a skin, with a
// cancel button at its top left and a confirm button at its top right. The chooser shows it in
// a pop-up panel and aims the buttons. Main thread only.

#include <memory>
#include <string_view>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class ImageView;
} // namespace ui

class AdaptiveShadowPreview : public ui::View {
    UI_CLASS(AdaptiveShadowPreview)

    /// initWithFrame:withContentImage:: the card in the frame showing the image of that name.
    explicit AdaptiveShadowPreview(const ui::Rect& frame = ui::Rect(),
                                   std::string_view withContentImage = {});

    const std::shared_ptr<ui::Button>& confirmButton() const { return m_confirmButton; }
    void setConfirmButton(std::shared_ptr<ui::Button> button)
    {
        m_confirmButton = std::move(button);
    }
    const std::shared_ptr<ui::Button>& cancelButton() const { return m_cancelButton; }
    void setCancelButton(std::shared_ptr<ui::Button> button) { m_cancelButton = std::move(button); }
    const std::shared_ptr<ui::ImageView>& contentView() const { return m_contentView; }
    void setContentView(std::shared_ptr<ui::ImageView> view) { m_contentView = std::move(view); }

private:
    std::shared_ptr<ui::Button> m_confirmButton;
    std::shared_ptr<ui::Button> m_cancelButton;
    std::shared_ptr<ui::ImageView> m_contentView;
};
