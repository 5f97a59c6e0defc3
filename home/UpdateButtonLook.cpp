/*
 * Styles an update button from the selected skin: picture by kind, size, top, title colour and
 * title inset.
 */
#include "home/UpdateButtonLook.h"

#include "framework/Skin.h"
#include "framework/UIImage+Zol.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"

namespace {

constexpr double kCentreX = 160;

} // namespace

void applyUpdateButtonLook(ui::Button& button, UpdateButtonKind kind)
{
    const auto skin = Skin::selected();
    // Without a selected skin the button keeps its current look.
    if (!skin)
        return;
    const bool start = kind == UpdateButtonKind::Start;
    button.setBackgroundImage(zol::tImageNamed(start ? "home_update_start" : "home_update_end"),
                              ui::kControlStateNormal);
    rz::setHeight(button, skin->updateButtonHeight());
    rz::setWidth(button, skin->updateButtonWidth());
    // Centres the button on x 160: a 200-point width gives a left edge of 60.
    rz::setLeft(button, kCentreX - skin->updateButtonWidth() / 2.0);
    rz::setTop(button, skin->updateButtonTop());
    button.setTitleColor(start ? skin->startButtonTextColor() : skin->endButtonTextColor(),
                         ui::kControlStateNormal);
    button.setTitleEdgeInsets(ui::EdgeInsets{0, static_cast<double>(skin->labelOffset()), 0, 0});
}
