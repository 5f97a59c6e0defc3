/*
 * A table view that applies a fixed look when built in code and again when woken from an interface
 * file, and keeps an optional bottom view just below the last section. initWithPreference sets the
 * colours, the bottom margin and the weak bottom-view reference. reloadData runs the platform
 * reload and then reposBottomButton, which reads the fresh section layout, so the button follows
 * content changes only after a reload.
 */
#include "framework/UITableViewEx.h"

#include "core/Utility.h"
#include "framework/Skin.h"

namespace {

ui::Color rgb255(int red, int green, int blue)
{
    // Maps 0–255 channels onto the 0–1 components ui::Color::rgb takes; 255 gives 1.0 and 0 gives
    // 0.0.
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

// The first system version whose grouped tables sit closer to their bottom buttons.
constexpr int kModernSystemVersion = 7;
constexpr int32_t kLegacyBottomButtonMargin = 23;
constexpr int32_t kBottomButtonMargin = 15;

} // namespace

UITableViewEx::UITableViewEx(const ui::Rect& frame, ui::TableViewStyle style)
    : ui::TableView(frame, style)
{
    initWithPreference();
}

std::optional<ui::Color> UITableViewEx::skinBackgroundColor()
{
    std::shared_ptr<Skin> skin = Skin::selected();
    return skin ? skin->backgroundColor() : std::nullopt;
}

void UITableViewEx::initWithPreference()
{
    setBackgroundColor(skinBackgroundColor());
    setBackgroundView(nullptr);
    setScrollEnabled(false);
    setSeparatorColor(rgb255(204, 202, 202));
    m_cellBackgroundColor = ui::Color::whiteColor();
    m_selectedCellBackgroundColor = rgb255(246, 241, 240);
    setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    // A system major version of 6 gives a 23-point gap; 7 or later gives 15.
    m_bottomButtonMargin = Utility::systemMajorVersion() < kModernSystemVersion
                               ? kLegacyBottomButtonMargin
                               : kBottomButtonMargin;
    m_bottomButtonPointer.reset();
    m_headerColor = rgb255(154, 154, 154);
    m_footerColor = rgb255(154, 154, 154);
}

void UITableViewEx::awakeFromNib()
{
    initWithPreference();
}

void UITableViewEx::reloadData()
{
    ui::TableView::reloadData();
    reposBottomButton();
}

void UITableViewEx::reposBottomButton()
{
    std::shared_ptr<ui::View> button = m_bottomButtonPointer.lock();
    if (!button)
        return;
    // Without sections there is no last section to sit under: the button stays where it is.
    int sections = numberOfSections();
    if (sections == 0)
        return;
    ui::Rect last = rectForSection(sections - 1);
    ui::Rect frame = button->frame();
    // For example, a last section at y 200 that is 80 high, with a margin of 15, puts the button's
    // top at 295.
    frame.origin.y = last.origin.y + last.size.height + m_bottomButtonMargin;
    button->setFrame(frame);
}
