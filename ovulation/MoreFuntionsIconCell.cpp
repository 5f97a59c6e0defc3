/*
 * Lays out one row of icons as buttons with localized titles under them, and forwards a tapped
 * button's tag to the weakly held delegate. Icon i is placed at x = 16 × (i + 1) + 60 × i. Each
 * layout first removes the views of the previous one, so a reused row can take any model.
 */
#include "ovulation/MoreFuntionsIconCell.h"

#include "core/NSString+Zol.h"
#include "foundation/Format.h"
#include "ovulation/MoreFunctionsIconObj.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"

MoreFuntionsIconCell::MoreFuntionsIconCell() : MoreFuntionsIconCell(std::string()) {}

MoreFuntionsIconCell::MoreFuntionsIconCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{}

void MoreFuntionsIconCell::reuseTableViewCellWithModel(
    const std::vector<std::shared_ptr<MoreFunctionsIconObj>>& model, int AndRowIndex)
{
    // Without this, a reused row would stack the new icons over the old ones.
    for (const auto& view : m_iconViews)
        view->removeFromSuperview();
    m_iconViews.clear();

    // The buttons target the row through a shared pointer, which requires the row to be owned by a
    // shared_ptr already.
    auto cell = std::static_pointer_cast<MoreFuntionsIconCell>(shared_from_this());
    for (size_t i = 0; i < model.size(); ++i) {
        // A null entry is skipped but still keeps its slot, so later icons keep their x and their
        // tag.
        if (!model[i])
            continue;
        const MoreFunctionsIconObj& icon = *model[i];
        // For example, icon 2 sits at 16 × 3 + 60 × 2 = 168.
        const double x =
            kLeftMargin * static_cast<double>(i + 1) + kButtonSize * static_cast<double>(i);
        auto button = std::make_shared<ui::Button>(ui::Rect(x, kTop, kButtonSize, kButtonSize),
                                                   ui::ButtonType::Custom);
        button->setImage(ui::Image::named(icon.iconOffName()), ui::kControlStateNormal);
        button->setImage(ui::Image::named(icon.iconOnName()), ui::kControlStateHighlighted);
        // The tag is the two numbers written one after the other: row 3, icon 1 gives "31", so 31.
        button->setTag(std::stoi(ns::format("%d%d", AndRowIndex, static_cast<int>(i))));
        button->addTarget(cell, &MoreFuntionsIconCell::clickButton, ui::kControlEventTouchUpInside);
        contentView()->addSubview(button);
        m_iconViews.push_back(button);

        auto title = std::make_shared<ui::Label>(
            ui::Rect(x, kTop + kButtonSize + kTitleGap, kButtonSize, kTitleHeight));
        title->setFont(ui::Font::systemFont(11));
        title->setTextAlignment(ui::TextAlignment::Center);
        title->setTextColor(ui::Color::blackColor());
        title->setBackgroundColor(ui::Color::clearColor());
        title->setText(zol::localize(icon.iconTitle()));
        contentView()->addSubview(title);
        m_iconViews.push_back(title);
    }
}

void MoreFuntionsIconCell::clickButton(ui::Control& sender)
{
    // If the delegate is gone, the tap does nothing.
    if (auto target = m_delegate.lock())
        target->comeToDetailView(sender.tag());
}
