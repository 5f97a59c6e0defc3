/*
 * Builds one brand row and relays its field's editing to the list: the static maker points the
 * field's delegate and keyboard bar at the row itself, reuserTableViewAtIndex captions the row and
 * keeps its index in the field's tag, and the editing callbacks hand that tag to the list through
 * a weak reference.
 */
#include "ovulation/BrandTableViewCell.h"

#include "core/NSString+Zol.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "uikit/Label.h"

BrandTableViewCell::BrandTableViewCell()
    : BrandTableViewCell(ui::TableViewCellStyle::Default, std::string())
{}

BrandTableViewCell::BrandTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)),
      m_brandLb(std::make_shared<ui::Label>(ui::Rect(15, 12, 70, 20))),
      m_brandField(std::make_shared<ui::TextField>(ui::Rect(100, 10, 190, 30)))
{
    m_brandLb->setTextAlignment(ui::TextAlignment::Left);
    m_brandLb->setFont(ui::Font::systemFont(15));
    m_brandLb->setBackgroundColor(ui::Color::clearColor());
    contentView()->addSubview(m_brandLb);

    m_brandField->setTextAlignment(ui::TextAlignment::Right);
    m_brandField->setBorderStyle(ui::TextBorderStyle::None);
    m_brandField->setKeyboardType(ui::KeyboardType::Default);
    contentView()->addSubview(m_brandField);
}

std::shared_ptr<BrandTableViewCell>
BrandTableViewCell::initBrandTabelViewCellWithStye(ui::TableViewCellStyle style,
                                                   std::string andIdentifity)
{
    // The delegate and keyboard bar are set here, not in the constructor, because they need the
    // row's shared pointer, which exists only once make_shared returns.
    auto cell = std::make_shared<BrandTableViewCell>(style, std::move(andIdentifity));
    cell->m_brandField->setInputAccessoryView(ZolToolbarHeader::singleButtonToolbarByTarget(
        std::static_pointer_cast<ZolToolbarHeader::Target>(cell)));
    cell->m_brandField->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(cell));
    return cell;
}

void BrandTableViewCell::reuserTableViewAtIndex(int row, const std::string& AndBrandName)
{
    // The caption counts from one while the tag keeps the zero-based row: row 0 reads "品牌1" with
    // tag 0, and that tag is the index the list receives.
    m_brandLb->setText(ns::format(zol::localize("品牌%d"), row + 1));
    m_brandField->setText(AndBrandName);
    m_brandField->setTag(row);
}

void BrandTableViewCell::toolbarOK()
{
    m_brandField->resignFirstResponder();
}

bool BrandTableViewCell::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void BrandTableViewCell::textFieldDidBeginEditing(ui::TextField& field)
{
    // If the list is already gone the lock fails and nothing is told.
    if (auto list = m_delegate.lock())
        list->addBrandNameWithIndex(field.tag());
}

void BrandTableViewCell::textFieldDidEndEditing(ui::TextField& field)
{
    ns::log("%@ %d", field.text(), field.tag());
    if (auto list = m_delegate.lock())
        list->saveBrandName(field.text(), field.tag());
}
