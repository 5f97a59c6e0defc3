/*
 * Builds a new 44-point back button that takes its look from the opener's button when one is given
 * and otherwise falls back to the module's own background picture.
 */
#include "news/NewsBackButton.h"

#include "uikit/Button.h"
#include "uikit/Image.h"

namespace newsbackbutton {

std::shared_ptr<ui::Button> make(const std::shared_ptr<ui::Button>& opener)
{
    auto back = std::make_shared<ui::Button>(ui::Rect(0, 0, kSize, kSize));
    if (opener) {
        back->setImage(opener->imageForState(ui::kControlStateNormal), ui::kControlStateNormal);
        // Only the opener's normal image and its pressed background are copied, so the new button
        // then has no normal background.
        back->setBackgroundImage(opener->backgroundImageForState(ui::kControlStateHighlighted),
                                 ui::kControlStateHighlighted);
    } else {
        back->setBackgroundImage(ui::Image::named(kOwnImage), ui::kControlStateNormal);
    }
    return back;
}

} // namespace newsbackbutton
