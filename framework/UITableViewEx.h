#pragma once

// The app's grouped-table look: the skin's background behind the table, white cells with a
// light warm highlight (read by Utility::makeCommonPropertyCell), grey section texts for the
// screens' own header and footer views, and a bottom button that sits a fixed gap below the
// last section after every reload. A table made in code and one from an interface file get the
// same look. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/ThemedCellColors.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Nib.h"
#include "uikit/TableView.h"

class UITableViewEx : public ui::TableView, public ThemedCellColors, public ui::NibAwakable {
    UI_CLASS(UITableViewEx)

    explicit UITableViewEx(const ui::Rect& frame = ui::Rect(),
                           ui::TableViewStyle style = ui::TableViewStyle::Plain);

    /// The background of the skin in force, read at each call; none while no skin is.
    static std::optional<ui::Color> skinBackgroundColor();

    /// Applies the look again, putting every property below back to its value at creation (the
    /// bottom button forgotten): the skin's background, no background view, scrolling off, the
    /// separator line and colours, the margin of the system version.
    void initWithPreference();
    void awakeFromNib() override;

    /// The platform's reload, then reposBottomButton.
    void reloadData() override;
    /// Moves the bottom button's top to the last section's bottom + bottomButtonMargin, in the
    /// button's own superview's coordinates as given; its left and size stay. Nothing happens
    /// without a bottom button or without sections.
    void reposBottomButton();

    /// Points between the last section and the bottom button: 23 before system version 7, 15
    /// from 7 on.
    int32_t bottomButtonMargin() const { return m_bottomButtonMargin; }
    void setBottomButtonMargin(int32_t margin) { m_bottomButtonMargin = margin; }
    cg::Color selectedCellBackgroundColor() const override { return m_selectedCellBackgroundColor; }
    void setSelectedCellBackgroundColor(const ui::Color& color)
    {
        m_selectedCellBackgroundColor = color;
    }
    cg::Color cellBackgroundColor() const override { return m_cellBackgroundColor; }
    void setCellBackgroundColor(const ui::Color& color) { m_cellBackgroundColor = color; }
    /// The view kept under the last section, held weakly (the screen owns it); setting it moves
    /// nothing until the next reload.
    std::shared_ptr<ui::View> bottomButtonPointer() const { return m_bottomButtonPointer.lock(); }
    void setBottomButtonPointer(std::weak_ptr<ui::View> button)
    {
        m_bottomButtonPointer = std::move(button);
    }
    /// The text colour screens give their section-header labels.
    const ui::Color& headerColor() const { return m_headerColor; }
    void setHeaderColor(const ui::Color& color) { m_headerColor = color; }
    /// The text colour screens give their section-footer labels.
    const ui::Color& footerColor() const { return m_footerColor; }
    void setFooterColor(const ui::Color& color) { m_footerColor = color; }

private:
    int32_t m_bottomButtonMargin = 0;
    ui::Color m_selectedCellBackgroundColor;
    ui::Color m_cellBackgroundColor;
    std::weak_ptr<ui::View> m_bottomButtonPointer;
    ui::Color m_headerColor;
    ui::Color m_footerColor;
};
