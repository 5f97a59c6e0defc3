/*
 * Builds the protection pop-up as two sibling views: the panel, holding the date label and the
 * three choice buttons, and a separate close button. Because they are siblings, showIn and hide
 * must add and remove both. The constructor lays everything out once from middleY, and
 * setShadowText later only resizes and recentres the title. Each choice button sends its tag from
 * kChoices to the owner's choice block, and the close button runs the close block. Both blocks
 * live inside the buttons' actions, so they last as long as the buttons do. isShown looks only at
 * the panel's superview.
 */
#include "history/IntimacyPopUp.h"

#include <string>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

constexpr double kCentreX = 160;
const ui::Rect kDateLabelFrame(0, 5, 100, 30);
const ui::Rect kChoiceFrame(10, 33, 130, 39);
constexpr double kChoiceGap = 10;
constexpr double kMarkLeft = 10;
constexpr double kCloseReach = 26;
constexpr double kCloseSize = 52;
constexpr double kCloseIconInset = 13;

// One row of kChoices: the tag sent to the owner, the title text, and the name of the mark's
// picture, all read once by the constructor's loop.
struct Choice {
    int tag;
    const char* title;
    const char* mark;
};

constexpr Choice kChoices[] = {
    {IntimacyPopUp::kNoProtection, "   无措施", "intimate"},
    {IntimacyPopUp::kCondom, "   避孕套", "intimate_con"},
    {IntimacyPopUp::kPill, "   避孕药", "intimate_pill"},
};

} // namespace

IntimacyPopUp::IntimacyPopUp(double middleY, ChoiceBlock onChoice, CloseBlock onClose)
{
    m_shadowView = std::make_shared<ui::ImageView>(ui::Image::named("popup_bg"));
    m_shadowView->setUserInteractionEnabled(true);
    // Centres the panel on x 160 whatever its picture's size; for example, a 280-wide picture gets
    // left 20.
    rz::setLeft(*m_shadowView, kCentreX - rz::width(*m_shadowView) / 2);
    rz::setTop(*m_shadowView, middleY - rz::height(*m_shadowView) / 2);

    m_dateLabel = std::make_shared<ui::Label>(kDateLabelFrame);
    m_dateLabel->setText("");
    m_dateLabel->setBackgroundColor(ui::Color::clearColor());
    m_dateLabel->setTextColor(ui::Color::whiteColor());
    m_dateLabel->setFont(ui::Font::systemFont(16));
    m_shadowView->addSubview(m_dateLabel);

    // The owner's blocks are shared by the buttons, which the pop-up owns.
    auto choose = std::make_shared<ChoiceBlock>(std::move(onChoice));
    for (size_t i = 0; i < std::size(kChoices); ++i) {
        const Choice& choice = kChoices[i];
        auto button = std::make_shared<ui::Button>(kChoiceFrame, ui::ButtonType::Custom);
        button->setTag(choice.tag);
        button->setTitle(zol::localize(choice.title), ui::kControlStateNormal);
        button->setBackgroundImage(ui::Image::named("popup_button"), ui::kControlStateNormal);
        button->titleLabel()->setFont(ui::Font::systemFont(16));
        button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
        // The action reads the tag from the button that fired, so one shared block serves all
        // three buttons; an empty block is skipped rather than called.
        button->addAction(
            [choose](ui::Control& sender) {
                if (*choose)
                    (*choose)(sender.tag());
            },
            ui::kControlEventTouchUpInside);
        auto mark = std::make_shared<ui::ImageView>(ui::Image::named(zol::localize(choice.mark)));
        rz::setLeft(*mark, kMarkLeft);
        // Centres the mark vertically inside the button, whatever the mark picture's height.
        rz::setTop(*mark, rz::height(*button) / 2 - rz::height(*mark) / 2);
        button->addSubview(mark);
        m_shadowView->addSubview(button);
        m_choices[i] = button;
    }
    // All three buttons share kChoiceFrame, so the first button's height holds for all. With
    // height 39 and gap 10, the first stays at top 33, the second goes to 82 and the third to 131.
    const double height = rz::height(*m_choices[0]);
    rz::setTop(*m_choices[1], height + kChoiceFrame.origin.y + kChoiceGap);
    rz::setTop(*m_choices[2], (height + kChoiceGap) * 2 + kChoiceFrame.origin.y);

    // The close area is a 52-point square centred on the panel's top right corner, reaching 26
    // points out on each side. It is placed from the panel's frame at construction time, so it
    // does not follow the panel if the panel is moved later.
    m_closeButton = std::make_shared<ui::Button>(ui::Rect(rz::right(*m_shadowView) - kCloseReach,
                                                          rz::top(*m_shadowView) - kCloseReach,
                                                          kCloseSize, kCloseSize),
                                                 ui::ButtonType::Custom);
    m_closeButton->setUserInteractionEnabled(true);
    auto cross = std::make_shared<ui::ImageView>(ui::Image::named("popup_cancel"));
    // An inset of 13 inside the 52-point square centres the cross when its picture is 26 points
    // square.
    rz::setOrigin(*cross, ui::Point{kCloseIconInset, kCloseIconInset});
    m_closeButton->addSubview(cross);
    m_closeButton->addAction(
        [close = std::move(onClose)](ui::Control&) {
            if (close)
                close();
        },
        ui::kControlEventTouchUpInside);
}

void IntimacyPopUp::setShadowText(std::string_view text)
{
    m_dateLabel->setText(std::string(text));
    // The width is measured on a scratch label with the same text and font, so the shown label is
    // not touched while measuring. The shown label keeps its top of 5 and its height, and is
    // recentred on the panel's width.
    auto scratch = std::make_shared<ui::Label>();
    scratch->setText(std::string(text));
    scratch->setFont(m_dateLabel->font());
    const ui::Size size = Utility::makeLabelAdaptiveSize(scratch.get());
    rz::setWidth(*m_dateLabel, size.width);
    rz::setLeft(*m_dateLabel, rz::width(*m_shadowView) / 2 - size.width / 2);
}

void IntimacyPopUp::showIn(ui::View& view)
{
    view.addSubview(m_shadowView);
    view.addSubview(m_closeButton);
}

void IntimacyPopUp::hide()
{
    m_shadowView->removeFromSuperview();
    m_closeButton->removeFromSuperview();
}

bool IntimacyPopUp::isShown() const
{
    return m_shadowView->superview() != nullptr;
}

std::shared_ptr<ui::Button> IntimacyPopUp::choice(int tag) const
{
    if (tag < kNoProtection || tag > kPill)
        return nullptr;
    // Tags 1 to 3 map to slots 0 to 2 because kChoices lists them in that order and the loop fills
    // m_choices by index.
    return m_choices[tag - 1];
}
