/*
 * Builds the help cover and keeps handles to its parts. The registered interface builder makes a
 * 320×331 dark-grey cover, adds the white overview label, two text lines and two bordered help
 * buttons, and hands them to setOutlets. The outlets are held only weakly, so each getter returns
 * null once nothing else holds that part. hide2ndSection and show2ndSection toggle the first line
 * and the second line with its button together, skipping handles that have gone empty, and leave
 * the overview and the first button as they are.
 */
#include "history/RecordHelpCover.h"

#include "core/NSString+Zol.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"

namespace {

// White text on a clear background at the given size, wrapping by word with no line limit, so the
// cover's own grey shows through behind it.
std::shared_ptr<ui::Label> textLabel(const ui::Rect& frame, double size)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(ui::Color::white(1));
    label->setFont(ui::Font::systemFont(size));
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    return label;
}

// A custom button whose white 1-point border and 4-point corners outline its bold 13-point
// localized title against the grey cover.
std::shared_ptr<ui::Button> helpButton(const ui::Rect& frame)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setTitle(zol::localize("帮助"), ui::kControlStateNormal);
    button->setTitleColor(ui::Color::white(1), ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::boldSystemFont(13));
    button->layer()->setBorderColor(ui::Color::white(1));
    button->layer()->setBorderWidth(1);
    button->layer()->setCornerRadius(4);
    return button;
}

// The interface file: a dark panel over the page, the overview at its top, then the two lines
// with their buttons. It is opaque: the page's month and charts under it would run through the
// texts. The screen stretches it to its bottom.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>&)
{
    auto cover = std::make_shared<RecordHelpCover>(ui::Rect(0, 0, 320, 331));
    cover->setBackgroundColor(ui::Color::white(0.2));
    auto overview = textLabel(ui::Rect(15, 15, 290, 120), 14);
    auto label1 = textLabel(ui::Rect(15, 190, 200, 40), 13);
    auto button1 = helpButton(ui::Rect(225, 195, 80, 30));
    auto label2 = textLabel(ui::Rect(15, 245, 200, 40), 13);
    auto button2 = helpButton(ui::Rect(225, 250, 80, 30));
    // Each button sits 5 points below its label's top and ends at x 225 + 80 = 305, the same right
    // edge as the overview at 15 + 290.
    for (const ui::ViewRef& view :
         std::initializer_list<ui::ViewRef>{overview, label1, button1, label2, button2})
        cover->addSubview(view);
    // The local pointers go away when the builder returns, so after that these outlets stay filled
    // only while something else, such as the cover's subviews, keeps the parts.
    cover->setOutlets(overview, label1, button1, label2, button2);
    return ui::Nib::Objects{cover};
}

// Registered at static initialization so the builder can be looked up by the class's name.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder("RecordHelpCover", buildInterface), true);

} // namespace

RecordHelpCover::RecordHelpCover(const ui::Rect& frame) : ui::View(frame) {}

void RecordHelpCover::setOutlets(const std::shared_ptr<ui::Label>& overview,
                                 const std::shared_ptr<ui::Label>& label1,
                                 const std::shared_ptr<ui::Button>& button1,
                                 const std::shared_ptr<ui::Label>& label2,
                                 const std::shared_ptr<ui::Button>& button2)
{
    m_overviewLabel = overview;
    m_label1 = label1;
    m_button1 = button1;
    m_label2 = label2;
    m_button2 = button2;
}

void RecordHelpCover::hide2ndSection()
{
    // The null checks skip parts whose weak handle has expired.
    for (const ui::ViewRef& view :
         std::initializer_list<ui::ViewRef>{label1(), label2(), button2()}) {
        if (view)
            view->setHidden(true);
    }
}

void RecordHelpCover::show2ndSection()
{
    for (const ui::ViewRef& view :
         std::initializer_list<ui::ViewRef>{label1(), label2(), button2()}) {
        if (view)
            view->setHidden(false);
    }
}
