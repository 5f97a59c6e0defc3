/*
 * Builds a form row whose label and field sit on the cell itself. The constructor gives them
 * placeholder frames, and setLayoutWith, called for each row, sizes the title and places both
 * against the cell's height and the screen's width.
 */
#include "framework/InfoInputCell.h"

#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/TextField.h"

namespace {

constexpr double kFontSize = 14;
constexpr int32_t kTitleWidth = 200;
constexpr double kTitleLeft = 10;
constexpr double kGap = 10;
constexpr double kFieldWidth = 200;
constexpr double kFieldHeight = 100;

} // namespace

InfoInputCell::InfoInputCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    // Empty and at the origin for now; setLayoutWith later sets its text, size and position.
    m_title = Utility::simpleLabel("", 0, 0);
    m_contentField = std::make_shared<ui::TextField>(
        ui::Rect(rz::right(*m_title) + kGap, rz::top(*m_title), kFieldWidth, kFieldHeight));
    m_title->setFont(ui::Font::systemFont(kFontSize));
    m_contentField->setFont(ui::Font::systemFont(kFontSize));
    addSubview(m_title);
    addSubview(m_contentField);
}

void InfoInputCell::setLayoutWith(std::string_view title, std::string_view andContentPlaceHolder,
                                  bool secEntry)
{
    m_title->setText(std::string(title));
    Utility::makeLabelAdaptiveSizeEx(m_title.get(), kTitleWidth);
    double middle = rz::height(*this) / 2;
    // Centres the title on the cell's middle: in a 44-point cell, a 17-point label gets top 22 −
    // 8.5 = 13.5.
    rz::setTop(*m_title, middle - rz::height(*m_title) / 2);
    rz::setLeft(*m_title, kTitleLeft);
    rz::setLeft(*m_contentField, rz::right(*m_title) + kGap);
    rz::setTop(*m_contentField, middle - rz::height(*m_contentField) / 2);
    // Runs the field to the screen's right edge: on a 320-point screen with the title's right at
    // 70, the field starts at 80 and is 320 − 70 − 10 = 240 wide.
    rz::setWidth(*m_contentField,
                 ui::Screen::mainScreen()->bounds().size.width - rz::right(*m_title) - kGap);
    m_contentField->setPlaceholder(std::string(andContentPlaceHolder));
    m_contentField->setSecureTextEntry(secEntry);
    // Every input row takes the e-mail keyboard, password rows included.
    m_contentField->setKeyboardType(ui::KeyboardType::EmailAddress);
}
