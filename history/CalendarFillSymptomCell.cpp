/*
 * A table cell built by a registered interface builder. The builder makes the cell, a title label,
 * a switch and a hidden detail label, hands them to the cell and returns the cell as the only
 * object. The cell holds its parts and its delegate weakly, so each method locks them and skips
 * whatever is gone. showTemperature swaps the switch for the detail text, and the switch's
 * value-changed action reports to the delegate.
 */
#include "history/CalendarFillSymptomCell.h"

#include <string>

#include "uikit/Label.h"
#include "uikit/Nib.h"
#include "uikit/Switch.h"

namespace {

// The interface file: the title at the left, the switch and the (hidden) value text at the
// right, the switch wired to the cell.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>&)
{
    auto cell = std::make_shared<CalendarFillSymptomCell>();
    cell->setFrame(ui::Rect(0, 0, 320, 44));
    auto title = std::make_shared<ui::Label>(ui::Rect(20, 0, 180, 44));
    title->setBackgroundColor(ui::Color::clearColor());
    auto control = std::make_shared<ui::Switch>(ui::Rect(221, 8, 79, 27));
    auto detail = std::make_shared<ui::Label>(ui::Rect(200, 0, 100, 44));
    detail->setBackgroundColor(ui::Color::clearColor());
    detail->setTextAlignment(ui::TextAlignment::Right);
    detail->setHidden(true);
    // The content view's ownership keeps the parts alive; the cell's own references to them are
    // weak.
    for (const ui::ViewRef& part : {ui::ViewRef(title), ui::ViewRef(control), ui::ViewRef(detail)})
        cell->contentView()->addSubview(part);
    cell->setTitleLabel(title);
    cell->setSymptomSwitch(control);
    cell->setDetailLabel(detail);
    control->addTarget(cell, &CalendarFillSymptomCell::valueChanged, ui::kControlEventValueChanged);
    return ui::Nib::Objects{cell};
}

// Registration runs during static initialisation; the bool exists only to give the call a place to
// run.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(CalendarFillSymptomCell::kNibName, buildInterface), true);

} // namespace

CalendarFillSymptomCell::CalendarFillSymptomCell(ui::TableViewCellStyle style,
                                                 std::string reuseIdentifier)
    : ZolTableViewCell(style, std::move(reuseIdentifier))
{}

void CalendarFillSymptomCell::showTemperature(std::string_view text)
{
    if (auto label = m_detailLabel.lock()) {
        label->setText(std::string(text));
        label->setHidden(false);
    }
    if (auto control = m_symptomSwitch.lock())
        control->setHidden(true);
}

void CalendarFillSymptomCell::valueChanged(ui::Control&)
{
    auto delegate = m_delegate.lock();
    auto control = m_symptomSwitch.lock();
    if (!delegate || !control)
        return;
    auto title = m_titleLabel.lock();
    // A missing title label sends an empty title rather than skipping the call.
    delegate->value(control->isOn(), title ? title->text() : std::string());
}
