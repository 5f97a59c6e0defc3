/*
 * Builds one table row: a content view holding a text label (and, for every style but Default, a
 * detail label) with an optional image view, plus accessory, background, selected background,
 * editing control, delete confirmation button and a one-pixel separator as the cell's own
 * subviews. Most setters only change state and call setNeedsLayout, and layoutSubviews places
 * every piece from the current bounds. Selection and highlight both go through
 * updateSelectionLook, which adds or removes the selected background and flips label highlighting.
 * The owning table talks back through setEditingActions: the editing control's tap and the
 * confirmation button's tap find the cell at tap time and call the stored callbacks.
 */
#include "uikit/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace ui {

namespace {

// Horizontal margin used at the content's left edge, between image and text, at the content's
// right edge and on each side of a custom accessory view.
constexpr double kMargin = 15;

// The accessory the cell draws for its accessory type: a chevron, a check mark, or a chevron
// beside an info circle.
class AccessoryIndicator : public View {
public:
    // Always 20 by 20 points. With interaction off, touches on the indicator go to the cell
    // beneath it.
    explicit AccessoryIndicator(TableViewCellAccessoryType type)
        : View(Rect(0, 0, 20, 20)), m_type(type)
    {
        setUserInteractionEnabled(false);
    }

    // Strokes a three-point path 2 points wide around the bounds' center: a blue tick for
    // Checkmark, and a gray right-pointing chevron for every other type.
    void drawRect(const Rect&) override
    {
        cg::Context* context = cg::currentContext();
        // No current drawing context means there is nothing to draw into.
        if (!context)
            return;
        Rect b = bounds();
        double cx = b.midX();
        double cy = b.midY();
        context->setLineWidth(2);
        context->beginPath();
        if (m_type == TableViewCellAccessoryType::Checkmark) {
            context->setStrokeColor(Color::rgb(0, 0.478, 1));
            context->moveToPoint(Point{cx - 6, cy});
            context->addLineToPoint(Point{cx - 2, cy + 4});
            context->addLineToPoint(Point{cx + 6, cy - 5});
        } else {
            context->setStrokeColor(Color::white(0.78));
            context->moveToPoint(Point{cx - 2, cy - 6});
            context->addLineToPoint(Point{cx + 4, cy});
            context->addLineToPoint(Point{cx - 2, cy + 6});
        }
        context->strokePath();
    }

    std::string className() const override { return "UITableViewCellAccessory"; }

private:
    TableViewCellAccessoryType m_type;
};

// The red round delete control shown at the left of an editing cell.
ImageRef deleteControlImage()
{
    // Built once, on the first call, at the main screen's scale at that moment; later calls return
    // the same image. It is a 22-point red circle inset 1 point, crossed by a white 10-by-2 bar
    // whose center sits at 11, the image's middle.
    static ImageRef image = [] {
        double scale = Screen::mainScreen()->scale();
        auto context = cg::Context::imageContext(Size{22, 22}, false, scale);
        context->setFillColor(Color::rgb(1, 0.23, 0.19));
        context->fillEllipseInRect(Rect(1, 1, 20, 20));
        context->setFillColor(Color::whiteColor());
        context->fillRect(Rect(6, 10, 10, 2));
        return cg::Image::withBitmap(context->makeBitmap(), scale);
    }();
    return image;
}

} // namespace

// Starts at 320 by 44 with a white background, and the content view starts at the same bounds.
// Value1 gives a gray, right-aligned detail; Value2 gives a bold blue right-aligned text label and
// a 15-point detail; the default branch (Subtitle) gives a 12-point detail.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), m_style(style), m_reuseIdentifier(std::move(reuseIdentifier))
{
    View::setBackgroundColor(Color::whiteColor());
    m_contentView = std::make_shared<View>(bounds());
    m_textLabel = std::make_shared<Label>();
    m_textLabel->setHighlightedTextColor(Color::whiteColor());
    m_contentView->addSubview(m_textLabel);
    if (style != TableViewCellStyle::Default) {
        m_detailTextLabel = std::make_shared<Label>();
        m_detailTextLabel->setHighlightedTextColor(Color::whiteColor());
        switch (style) {
        case TableViewCellStyle::Value1:
            m_detailTextLabel->setTextColor(Color::white(0.56));
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            m_textLabel->setFont(Font::boldSystemFont(12));
            m_textLabel->setTextColor(Color::rgb(0, 0.478, 1));
            m_textLabel->setTextAlignment(TextAlignment::Right);
            m_detailTextLabel->setFont(Font::systemFont(15));
            break;
        default: m_detailTextLabel->setFont(Font::systemFont(12)); break;
        }
        m_contentView->addSubview(m_detailTextLabel);
    }
    addSubview(m_contentView);
    // Stays hidden until setSeparator receives a color.
    m_separator = std::make_shared<View>();
    m_separator->setUserInteractionEnabled(false);
    m_separator->setHidden(true);
    addSubview(m_separator);
}

// Created on first access and inserted at index 0 of the content view, so the labels draw above
// it. Layout treats it as present only while it is still a subview of the content view.
const std::shared_ptr<ImageView>& TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<ImageView>();
        m_contentView->insertSubview(m_imageView, 0);
        setNeedsLayout();
    }
    return m_imageView;
}

void TableViewCell::setBackgroundColor(std::optional<Color> color)
{
    View::setBackgroundColor(std::move(color));
}

// The old indicator is discarded on every call. accessoryWidth and layoutSubviews use the
// accessory view first and the indicator only when no accessory view is set.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    m_accessoryType = type;
    if (m_accessoryIndicator)
        m_accessoryIndicator->removeFromSuperview();
    m_accessoryIndicator.reset();
    if (type != TableViewCellAccessoryType::None) {
        m_accessoryIndicator = std::make_shared<AccessoryIndicator>(type);
        addSubview(m_accessoryIndicator);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(ViewRef view)
{
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    m_selectionStyle = style;
    updateSelectionLook();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

// Index 0 puts the background view below every other subview.
void TableViewCell::setBackgroundView(ViewRef view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

// The old view is removed at once. The new one is inserted only when updateSelectionLook finds the
// cell selected or highlighted.
void TableViewCell::setSelectedBackgroundView(ViewRef view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    updateSelectionLook();
}

// The selection look shows while the cell is selected or highlighted, unless the style is None. A
// light gray default background is created the first time it is needed and is then kept for later,
// only removed from the view.
void TableViewCell::updateSelectionLook()
{
    bool shown =
        (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    if (shown && !m_selectedBackgroundView) {
        m_selectedBackgroundView = std::make_shared<View>(bounds());
        m_selectedBackgroundView->setBackgroundColor(Color::white(0.85));
    }
    if (m_selectedBackgroundView) {
        // Inserted below the content view so the labels stay on top; the superview check keeps an
        // already shown background from being inserted again.
        if (shown && m_selectedBackgroundView->superview().get() != this)
            insertSubviewBelow(m_selectedBackgroundView, m_contentView.get());
        else if (!shown)
            m_selectedBackgroundView->removeFromSuperview();
    }
    // White highlighted label text is used only for styles other than None, Gray and Default. The
    // image view highlights whenever the look is shown.
    bool highlightLabels = shown && m_selectionStyle != TableViewCellSelectionStyle::Gray &&
                           m_selectionStyle != TableViewCellSelectionStyle::Default;
    m_textLabel->setHighlighted(highlightLabels);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(highlightLabels);
    if (m_imageView)
        m_imageView->setHighlighted(shown);
    setNeedsLayout();
}

void TableViewCell::setEditing(bool editing, bool)
{
    // An unchanged state returns early, so the control is neither re-added nor the confirmation
    // hidden.
    if (m_editing == editing)
        return;
    m_editing = editing;
    if (editing && !m_editingControl) {
        m_editingControl = std::make_shared<Button>(Rect(0, 0, kEditingIndent, 44));
        m_editingControl->setImage(deleteControlImage(), kControlStateNormal);
        m_editingControl->setAccessibilityLabel("Delete");
        // The control lives inside this cell: its action reaches the cell through the sender.
        m_editingControl->addAction(
            [](Control& sender) {
                // The action captures nothing and finds the cell through the button's superview
                // when tapped. If that superview is not a TableViewCell, or no callback is set,
                // the tap does nothing.
                if (auto cell = std::dynamic_pointer_cast<TableViewCell>(sender.superview());
                    cell && cell->m_onEditingControl)
                    cell->m_onEditingControl();
            },
            kControlEventTouchUpInside);
    }
    if (m_editingControl) {
        if (editing)
            addSubview(m_editingControl);
        else
            m_editingControl->removeFromSuperview();
    }
    // Leaving editing also takes down any delete confirmation.
    if (!editing)
        hideDeleteConfirmation();
    setNeedsLayout();
}

// The two callbacks are run by the editing control's tap and by the delete confirmation's tap. An
// empty function makes that tap do nothing.
void TableViewCell::setEditingActions(std::function<void()> onEditingControl,
                                      std::function<void()> onConfirmDelete)
{
    m_onEditingControl = std::move(onEditingControl);
    m_onConfirmDelete = std::move(onConfirmDelete);
}

// The button is created and added only once; repeated calls only change its title. While the
// button exists, layout widens the right-hand area to at least kDeleteConfirmationWidth, which
// narrows the content view.
void TableViewCell::showDeleteConfirmation(const std::string& title)
{
    if (!m_deleteConfirmation) {
        m_deleteConfirmation = std::make_shared<Button>();
        m_deleteConfirmation->setBackgroundColor(Color::rgb(1, 0.23, 0.19));
        m_deleteConfirmation->addAction(
            [](Control& sender) {
                if (auto cell = std::dynamic_pointer_cast<TableViewCell>(sender.superview());
                    cell && cell->m_onConfirmDelete)
                    cell->m_onConfirmDelete();
            },
            kControlEventTouchUpInside);
        addSubview(m_deleteConfirmation);
    }
    m_deleteConfirmation->setTitle(title, kControlStateNormal);
    setNeedsLayout();
}

void TableViewCell::hideDeleteConfirmation()
{
    // Returning early keeps repeated hides from relayout when no confirmation is shown.
    if (!m_deleteConfirmation)
        return;
    m_deleteConfirmation->removeFromSuperview();
    // Dropping the button means the next showDeleteConfirmation builds a fresh one.
    m_deleteConfirmation.reset();
    setNeedsLayout();
}

void TableViewCell::setSeparator(std::optional<Color> color, double leftInset)
{
    // No color hides the separator but leaves its last color in place. The inset is the x where
    // the line begins.
    m_separator->setHidden(!color);
    if (color)
        m_separator->setBackgroundColor(*color);
    m_separatorInset = leftInset;
    setNeedsLayout();
}

// Clears selection, highlight and the delete confirmation. Text, image, accessory and editing
// state stay as they were, so whoever reuses the cell must set them again.
void TableViewCell::prepareForReuse()
{
    setSelected(false, false);
    setHighlighted(false, false);
    hideDeleteConfirmation();
}

double TableViewCell::accessoryWidth() const
{
    // For example, a custom accessory 30 points wide takes 30 + 2 × 15 = 60.
    if (m_accessoryView)
        return m_accessoryView->frame().size.width + 2 * kMargin;
    return m_accessoryType == TableViewCellAccessoryType::None ? 0 : kAccessoryWidth;
}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    double indent = m_editing ? kEditingIndent : 0;
    double accessory = accessoryWidth();
    if (m_deleteConfirmation)
        accessory = std::max(accessory, kDeleteConfirmationWidth);
    // For example, with width 320, no editing and a 30-point accessory view, the content view is
    // 260 wide at x 0.
    Rect content(indent, 0, std::max(0.0, b.size.width - indent - accessory), b.size.height);
    m_contentView->setFrame(content);
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);
    if (m_editingControl)
        m_editingControl->setFrame(Rect(0, 0, kEditingIndent, b.size.height));
    if (m_deleteConfirmation) {
        m_deleteConfirmation->setFrame(Rect(b.size.width - kDeleteConfirmationWidth, 0,
                                            kDeleteConfirmationWidth, b.size.height));
    }
    if (m_accessoryView) {
        Rect f = m_accessoryView->frame();
        m_accessoryView->setFrame(Rect(b.size.width - kMargin - f.size.width,
                                       (b.size.height - f.size.height) / 2, f.size.width,
                                       f.size.height));
    } else if (m_accessoryIndicator) {
        m_accessoryIndicator->setFrame(
            Rect(b.size.width - kAccessoryWidth + 2, (b.size.height - 20) / 2, 20, 20));
    }
    // One device pixel: at scale 2 the line is 0.5 points high and sits at height − 0.5.
    double onePixel = 1 / Screen::mainScreen()->scale();
    m_separator->setFrame(Rect(m_separatorInset, b.size.height - onePixel,
                               std::max(0.0, b.size.width - m_separatorInset), onePixel));
    // Keeps the separator above subviews added after it, such as the editing control or
    // confirmation button.
    bringSubviewToFront(m_separator.get());

    // The content view's own layout, by style.
    double w = content.size.width;
    double h = content.size.height;
    double x = kMargin;
    // Only an image view still inside the content view with an image takes space; otherwise its
    // frame is zeroed. A 29-point-wide image moves the text to x = 15 + 29 + 15 = 59.
    ImageRef image =
        m_imageView && m_imageView->superview() == m_contentView ? m_imageView->image() : nullptr;
    if (image) {
        Size size = image->size();
        m_imageView->setFrame(
            Rect(kMargin, std::round((h - size.height) / 2), size.width, size.height));
        x = kMargin + size.width + kMargin;
    } else if (m_imageView) {
        m_imageView->setFrame(Rect());
    }
    double right = w - kMargin;
    switch (m_style) {
    case TableViewCellStyle::Default:
        m_textLabel->setFrame(Rect(x, 0, std::max(0.0, right - x), h));
        break;
    case TableViewCellStyle::Value1: {
        // The detail keeps its natural width, capped at the free space, and ends at right. The
        // text label takes the rest less a 6-point gap. With w 290, x 15 and a detail 60 wide, the
        // detail sits at 215 and the text is 275 − 60 − 6 − 15 = 194 wide.
        Size detail = m_detailTextLabel->sizeThatFits(Size{});
        detail.width = std::min(detail.width, std::max(0.0, right - x));
        m_detailTextLabel->setFrame(Rect(right - detail.width, 0, detail.width, h));
        m_textLabel->setFrame(Rect(x, 0, std::max(0.0, right - detail.width - 6 - x), h));
        break;
    }
    case TableViewCellStyle::Value2:
        // A fixed 67-point text column, with the detail starting 6 points after it.
        m_textLabel->setFrame(Rect(x, 0, 67, h));
        m_detailTextLabel->setFrame(Rect(x + 73, 0, std::max(0.0, right - x - 73), h));
        break;
    case TableViewCellStyle::Subtitle: {
        // A label of several lines wraps at the width the cell gives it.
        const Size available{std::max(0.0, right - x), 0};
        Size text = m_textLabel->sizeThatFits(available);
        Size detail = m_detailTextLabel->sizeThatFits(available);
        // The two labels are centered together. With h 44, text 20 high and detail 15 high, top is
        // round(4.5) = 5, so the detail starts at 25.
        double top = std::round((h - text.height - detail.height) / 2);
        m_textLabel->setFrame(Rect(x, top, std::max(0.0, right - x), text.height));
        m_detailTextLabel->setFrame(
            Rect(x, top + text.height, std::max(0.0, right - x), detail.height));
        break;
    }
    }
}

std::string TableViewCell::description() const
{
    std::string text = View::description();
    // Drops the last character of the base description and appends the text label's text before a
    // closing '>'.
    text.pop_back();
    return text + "; text = '" + m_textLabel->text() + "'>";
}

} // namespace ui
