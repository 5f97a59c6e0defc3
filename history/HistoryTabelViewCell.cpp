/*
 * One row of the history list: the start date centred at x 80, the end date at x 240, an add
 * button on the line at the row's foot, and a delete button at the right. The screen configures
 * each row through setPeriodBegin, setButtonTag and setDeleteOps. A tap on the delete button
 * reaches onDeleteClicked through the responder chain, which then calls the stored delete
 * operation. Both buttons' touch areas grow by 10 points on each side.
 */
#include "history/HistoryTabelViewCell.h"

#include "core/NSDate+Zol.h"
#include "core/Utility.h"
#include "framework/UIButton+Extensions.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"

namespace {

const ui::Rect kLineFrame(0, 42, 320, 1);
const ui::Rect kAddFrame(149, 30, 23, 23);
const ui::Rect kLeftFrame(9, 15, 140, 16);
const ui::Rect kRightFrame(175, 15, 140, 16);
const ui::Rect kDeleteFrame(287, 15, 23, 23);
constexpr double kLeftCentre = 80;
constexpr double kRightCentre = 240;
// The width limit handed to the label sizing before the label is centred.
constexpr int32_t kFitWidth = 1000;
// Negative insets widen the hit area; a 23-point button answers over 43 points.
const ui::EdgeInsets kGrownTouchArea{-10, -10, -10, -10};

std::shared_ptr<ui::Button> imageButton(const ui::Rect& frame, const char* normal,
                                        const char* highlighted)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setBackgroundImage(ui::Image::named(normal), ui::kControlStateNormal);
    button->setBackgroundImage(ui::Image::named(highlighted), ui::kControlStateHighlighted);
    return button;
}

std::shared_ptr<ui::Label> clearLabel(const ui::Rect& frame)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

void showCentred(ui::Label& label, ns::Date date, double centre)
{
    label.setText(zol::formatTo(date, "yyyy-MM-dd"));
    Utility::makeLabelAdaptiveSizeEx(&label, kFitWidth);
    // For example, an 80-point label centred on 240 gets left 200.
    rz::setLeft(label, centre - rz::width(label) / 2);
}

} // namespace

HistoryTabelViewCell::HistoryTabelViewCell(ui::TableViewCellStyle style,
                                           std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    m_line = std::make_shared<ui::View>(kLineFrame);
    // The same grey as the history screen's separator.
    m_line->setBackgroundColor(ui::Color::rgb(0.8, 0.792157, 0.792157));
    addSubview(m_line);
    m_addButton = imageButton(kAddFrame, "h_add_off", "h_add_on");
    // The add button's touch area is grown once here; the delete button's is grown in
    // setDeleteOps.
    extensions::setHitTestEdgeInsets(*m_addButton, kGrownTouchArea);
    addSubview(m_addButton);
    m_leftLabel = clearLabel(kLeftFrame);
    addSubview(m_leftLabel);
    m_rightLabel = clearLabel(kRightFrame);
    addSubview(m_rightLabel);
    m_deleteButton = imageButton(kDeleteFrame, "subtract_off", "subtract_on");
    // The cell is the button's superview: the responder chain finds it while the button is in
    // it, without the button holding the cell.
    m_deleteButton->addTarget<HistoryTabelViewCell>(nullptr, &HistoryTabelViewCell::onDeleteClicked,
                                                    ui::kControlEventTouchUpInside);
    addSubview(m_deleteButton);
}

void HistoryTabelViewCell::setPeriodBegin(ns::Date begin, ns::Date andEnd)
{
    showCentred(*m_leftLabel, begin, kLeftCentre);
    showCentred(*m_rightLabel, andEnd, kRightCentre);
}

void HistoryTabelViewCell::setButtonTag(int tag, std::weak_ptr<ns::Object> target,
                                        ui::Control::Action andAction)
{
    // onAddButtonClicked reads this tag back as the row index.
    m_addButton->setTag(tag);
    // Removing every earlier touch-up target means a reused cell fires only its latest row's
    // action.
    m_addButton->removeTarget(nullptr, ui::kControlEventTouchUpInside);
    m_addButton->addTarget(std::move(target), std::move(andAction), ui::kControlEventTouchUpInside);
}

void HistoryTabelViewCell::setDeleteOps(DeleteOp ops)
{
    // Replaces the previous operation, so a reused cell deletes the entry of its current row.
    m_deleteOp = std::move(ops);
    extensions::setHitTestEdgeInsets(*m_deleteButton, kGrownTouchArea);
}

void HistoryTabelViewCell::onDeleteClicked(ui::Control& sender)
{
    // Senders that are not buttons are ignored, and nothing happens before setDeleteOps has been
    // called.
    if (auto* button = dynamic_cast<ui::Button*>(&sender); button && m_deleteOp)
        m_deleteOp(*button);
}
