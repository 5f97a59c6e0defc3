/*
 * Builds one grid icon from a description. It makes a button with normal and highlighted pictures
 * and the function number as its tag, a centred title under it, and two hidden overlays for the
 * new mark and the badge. A tap travels from the button through the responder chain to
 * iconFunction here. That method passes the button's tag on to the delegate, if the delegate still
 * exists.
 */
#include "settings/SudokuIconView.h"

#include <string>

#include "core/NSString+Zol.h"
#include "settings/SudokuIconObj.h"
#include "settings/SudokuIconViewDelegate.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

const ui::Rect kButtonFrame(0, 0, 60, 60);
// The title starts 2 points under the 60-point button: 62 + 12 = 74, the view's height.
const ui::Rect kTitleFrame(0, 62, 60, 12);
const ui::Rect kNewMarkFrame(15, 0, 44, 44);
// The badge overlaps the button's top edge.
const ui::Rect kBadgeFrame(43, -9, 25, 25);
constexpr double kTitleFontSize = 11;

// The new mark's picture has words on it: its name comes from the string tables.
constexpr const char* kNewMarkImage = "flag_badge";
constexpr const char* kBadgeImage = "badge_1";

ui::ImageRef pictureNamed(const std::string& name)
{
    // An empty name gives a null image, so a description without pictures leaves the button
    // without a background.
    return name.empty() ? nullptr : ui::Image::named(name);
}

std::shared_ptr<ui::ImageView> hiddenImageView(const ui::Rect& frame, ui::ImageRef image)
{
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(std::move(image));
    view->setHidden(true);
    return view;
}

} // namespace

SudokuIconView::SudokuIconView(const ui::Rect& frame) : SudokuIconView(frame, nullptr) {}

SudokuIconView::SudokuIconView(const ui::Rect& frame, const SudokuIconObj* andIconData)
    : ui::View(frame)
{
    // A null description is treated as a default one: no pictures, empty title, tag 0.
    const SudokuIconObj empty;
    const SudokuIconObj& icon = andIconData ? *andIconData : empty;

    m_button = std::make_shared<ui::Button>(kButtonFrame, ui::ButtonType::Custom);
    m_button->setBackgroundImage(pictureNamed(icon.iconImgOff()), ui::kControlStateNormal);
    m_button->setBackgroundImage(pictureNamed(icon.iconImgOn()), ui::kControlStateHighlighted);
    // iconFunction reads the function number back from this tag, since the description itself is
    // not kept.
    m_button->setTag(static_cast<int>(icon.iconTag()));
    // The view is the button's next responder: the tap reaches iconFunction of this view.
    m_button->addTarget<SudokuIconView>(nullptr, &SudokuIconView::iconFunction,
                                        ui::kControlEventTouchUpInside);
    addSubview(m_button);

    m_titleLabel = std::make_shared<ui::Label>(kTitleFrame);
    m_titleLabel->setText(icon.iconTitle());
    m_titleLabel->setTextAlignment(ui::TextAlignment::Center);
    m_titleLabel->setFont(ui::Font::systemFont(kTitleFontSize));
    m_titleLabel->setBackgroundColor(ui::Color::clearColor());
    addSubview(m_titleLabel);

    // The new mark's picture name is localized before lookup; the badge's name is used as it
    // stands.
    m_newImg = hiddenImageView(kNewMarkFrame, ui::Image::named(zol::localize(kNewMarkImage)));
    addSubview(m_newImg);
    m_badge = hiddenImageView(kBadgeFrame, ui::Image::named(kBadgeImage));
    addSubview(m_badge);
}

void SudokuIconView::iconFunction(ui::Control& sender)
{
    if (auto delegate = m_delegate.lock())
        delegate->iconFunction(sender.tag(), *this);
}

void SudokuIconView::showNewImg(bool show)
{
    showNewImg(show, false);
}

void SudokuIconView::showBadge(bool show)
{
    // Showing or hiding the badge always hides the new mark, because both marks are set in one
    // call.
    showNewImg(false, show);
}

void SudokuIconView::showNewImg(bool show, bool andshowBadge)
{
    // Both marks are set on every call, so showing one hides the other unless both are asked for.
    m_newImg->setHidden(!show);
    m_badge->setHidden(!andshowBadge);
}
