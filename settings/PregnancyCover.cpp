/*
 * Builds the cover once in its constructor and fills it through refreshText. refreshText reads the
 * stored period record, formats its start and end dates into the label, and then lays out the
 * label and the button again. The constructor gives the subviews provisional frames and calls
 * refreshText last, so layout runs only after all three subviews exist.
 */
#include "settings/PregnancyCover.h"

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace {

constexpr double kCoverWidth = 320;
// Where the label and the button are made before they are laid out.
const ui::Rect kLabelFrame(20, 60, 280, 105);
const ui::Rect kButtonFrame(24, 275, 105, 52);
constexpr const char* kOverviewFormat = "怀孕前的最后一次月经：\n开始日期 %@\n结束日期 %@";
constexpr const char* kDateFormat = "yyyy年MM月dd日";
constexpr const char* kButtonTitle = "怀孕结束了\n月经开始";
constexpr const char* kPicture = "girl";
constexpr const char* kButtonBackground = "pregnacy_button_off";

// A missing date formats as an empty string, so the label still shows its headings.
std::string formattedDate(const std::optional<ns::Date>& date)
{
    return date ? zol::formatTo(*date, zol::localize(kDateFormat)) : std::string();
}

} // namespace

PregnancyCover::PregnancyCover()
    : ui::View(ui::Rect(0, 0, kCoverWidth, ui::Screen::mainScreen()->bounds().size.height))
{
    setBackgroundColor(ui::Color::whiteColor());

    const ui::ImageRef picture = ui::Image::named(kPicture);
    m_picture = std::make_shared<ui::ImageView>(picture);
    // Right-aligns the picture in the 320-point cover: a picture 120 points wide gets left 200.
    rz::setLeft(*m_picture, kCoverWidth - rz::width(*m_picture));
    rz::setBottom(*m_picture, Utility::viewHeight() - kPictureBottomMargin);
    addSubview(m_picture);

    m_overviewLabel = std::make_shared<ui::Label>(kLabelFrame);
    m_overviewLabel->setFont(ui::Font::systemFont(kLabelFontSize));
    m_overviewLabel->setNumberOfLines(0);
    m_overviewLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    addSubview(m_overviewLabel);

    m_pregnancyIsOverButton = std::make_shared<ui::Button>(kButtonFrame);
    m_pregnancyIsOverButton->setTitle(zol::localize(kButtonTitle), ui::kControlStateNormal);
    m_pregnancyIsOverButton->titleLabel()->setNumberOfLines(0);
    m_pregnancyIsOverButton->titleLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
    // The caps are half the image's size, so 40 by 30 gives 20 and 15 and only the centre
    // stretches. Without the image, the button gets no background image.
    if (const ui::ImageRef background = ui::Image::named(kButtonBackground)) {
        const ui::Size size = background->size();
        m_pregnancyIsOverButton->setBackgroundImage(
            background->stretchableImage(static_cast<int>(size.width / 2),
                                         static_cast<int>(size.height / 2)),
            ui::kControlStateNormal);
    }
    m_pregnancyIsOverButton->setBackgroundColor(ui::Color::clearColor());
    addSubview(m_pregnancyIsOverButton);

    refreshText();
}

std::string PregnancyCover::overviewText()
{
    // No record leaves both dates empty; a record without an end date leaves only the end empty.
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    const std::optional<ns::Date> start = record ? record->startDate() : std::nullopt;
    const std::optional<ns::Date> end = record ? record->bloodEndDate() : std::nullopt;
    return ns::format(zol::localize(kOverviewFormat), formattedDate(start), formattedDate(end));
}

void PregnancyCover::refreshText()
{
    m_overviewLabel->setText(overviewText());
    layoutTexts();
}

void PregnancyCover::layoutTexts()
{
    // The label is fitted to a 280-point width first and then moved, so its height follows the
    // text while its top-left corner settles at (20, 20).
    Utility::makeLabelAdaptiveSizeEx(m_overviewLabel.get(), static_cast<int32_t>(kLabelWidth));
    rz::setLeft(*m_overviewLabel, kTextLeft);
    rz::setTop(*m_overviewLabel, kLabelTop);

    const std::string title =
        m_pregnancyIsOverButton->titleForState(ui::kControlStateNormal).value_or(std::string());
    // The width is the title's measured width plus 15, so 90 becomes 105; a button with no title
    // gets 15.
    rz::setWidth(*m_pregnancyIsOverButton,
                 Utility::getStringWidth(title, m_pregnancyIsOverButton->titleLabel()->font()) +
                     kButtonTitlePadding);
    rz::setLeft(*m_pregnancyIsOverButton, kTextLeft);
    rz::setTop(*m_pregnancyIsOverButton, kButtonTop);
    // Keeps the button above every other subview, including any added after construction.
    bringSubviewToFront(m_pregnancyIsOverButton.get());
}
