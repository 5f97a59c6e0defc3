/*
 * Lays out a keyword group's header once, at construction: a separator line, the heading tag and
 * the fold button. setUpMainKeyWord then fills it for each group. Only the fold button has an
 * action, which reaches this view through the responder chain and goes on to a weakly held
 * delegate.
 */
#include "news/NewsKeyWordHeaderView.h"

#include "core/Utility.h"
#include "framework/UIImage+Extensions.h"
#include "news/NewsKeyWordHeaderViewDeledate.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

constexpr const char* kLineImage = "news_line";
constexpr const char* kTagImage = "news_di";
constexpr ui::Size kSymbolSize{20, 20};

// The tag's picture: its left end stretches, its right 100 points keep their shape.
ui::ImageRef tagImage()
{
    const ui::ImageRef picture = ui::Image::named(kTagImage);
    // A missing picture leaves both states of the tag without a background.
    if (!picture)
        return nullptr;
    // The insets are in the order top, left, bottom, right, so the 100 is the right cap.
    const ui::EdgeInsets caps{10, 10, 10, 100};
    // Systems from major version 6 on are given the stretching mode explicitly; older ones use the
    // call without a mode.
    return Utility::systemMajorVersion() >= 6
               ? picture->resizableImage(caps, cg::Image::ResizingMode::Stretch)
               : picture->resizableImage(caps);
}

} // namespace

NewsKeyWordHeaderView::NewsKeyWordHeaderView(const ui::Rect& frame) : ui::View(frame)
{
    // The line starts at x 88, just right of the tag, which spans x 20 to 80.
    m_splitLine = std::make_shared<ui::ImageView>(ui::Rect(88, 20, 185, 3));
    m_splitLine->setImage(ui::Image::named(kLineImage));
    addSubview(m_splitLine);

    m_mainKeyWordButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_mainKeyWordButton->setFrame(ui::Rect(20, 10, 60, 25));
    const ui::ImageRef tag = tagImage();
    m_mainKeyWordButton->setBackgroundImage(tag, ui::kControlStateNormal);
    m_mainKeyWordButton->setBackgroundImage(tag, ui::kControlStateHighlighted);
    m_mainKeyWordButton->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    m_mainKeyWordButton->titleLabel()->setFont(ui::Font::withName("Helvetica", 21));
    addSubview(m_mainKeyWordButton);

    m_showDetailButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_showDetailButton->setFrame(ui::Rect(260, 0, 60, 50));
    // The 10-point bottom inset lifts the symbol toward the top of the 50-point-high button.
    m_showDetailButton->setImageEdgeInsets(ui::EdgeInsets{0, 0, 10, 0});
    // The header holding the button is the first one up its responder chain.
    m_showDetailButton->addTarget(nullptr, &NewsKeyWordHeaderView::mainKeyWordButtonClick,
                                  ui::kControlEventTouchUpInside);
    addSubview(m_showDetailButton);
}

void NewsKeyWordHeaderView::setUpMainKeyWord(const std::string& mainKeyWord, bool isUnfold)
{
    m_mainKeyWordButton->setTitle(mainKeyWord, ui::kControlStateNormal);
    ui::ImageRef symbol = ui::Image::named(isUnfold ? kUnfoldedImage : kFoldedImage);
    // The symbol is scaled to 20 × 20 points; when the named picture is missing, the button shows
    // no image.
    m_showDetailButton->setImage(symbol ? extensions::imageByScalingToSize(*symbol, kSymbolSize)
                                        : nullptr,
                                 ui::kControlStateNormal);
}

void NewsKeyWordHeaderView::mainKeyWordButtonClick(ui::Control& button)
{
    // A header whose delegate is gone drops the tap.
    if (auto target = delegate())
        target->mainKeyWordButtonClick(static_cast<ui::Button&>(button));
}
