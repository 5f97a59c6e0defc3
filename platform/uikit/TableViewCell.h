#pragma once

// A table row's view: a content view with a text label, a detail label (by style) and an image
// view, an accessory at the right, a background and a selected background, a separator line at
// the bottom, and while editing a delete control at the left. Cells are made by the data source,
// usually taken back from the table's reuse queue by their reuse identifier.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "uikit/View.h"

namespace ui {

class Button;
class ImageView;
class Label;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
};
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };

class TableViewCell : public View {
public:
    /// The width the accessory takes at the right of the content view.
    static constexpr double kAccessoryWidth = 33;
    /// How far the content moves right while the delete control shows.
    static constexpr double kEditingIndent = 38;
    static constexpr double kDeleteConfirmationWidth = 82;

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = std::string());

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    TableViewCellStyle style() const { return m_style; }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    const std::shared_ptr<Label>& textLabel() const { return m_textLabel; }
    /// Null for the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return m_detailTextLabel; }
    /// Made and put into the content view on first use (as the platform does, so a cell whose
    /// image view was never asked for has none among its content view's subviews).
    const std::shared_ptr<ImageView>& imageView();

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    const ViewRef& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(ViewRef view);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated);
    const ViewRef& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(ViewRef view);
    /// A grey view unless set; shown while selected or highlighted (unless the selection style
    /// is None).
    const ViewRef& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(ViewRef view);

    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    bool showingDeleteConfirmation() const { return m_deleteConfirmation != nullptr; }
    /// The red button of the delete confirmation while it shows.
    const std::shared_ptr<Button>& deleteConfirmationButton() const { return m_deleteConfirmation; }
    /// The round control at the left while editing.
    const std::shared_ptr<Button>& editingControl() const { return m_editingControl; }

    /// Called when the cell is taken from the reuse queue; the base clears the selection.
    virtual void prepareForReuse();
    void layoutSubviews() override;
    void setBackgroundColor(std::optional<Color> color) override;

    std::string className() const override { return "UITableViewCell"; }
    std::string description() const override;

    // Used by the table.
    void setSeparator(std::optional<Color> color, double leftInset);
    /// What the delete control and the confirmation do; set by the table for each row shown.
    void setEditingActions(std::function<void()> onEditingControl,
                           std::function<void()> onConfirmDelete);
    void showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();

private:
    void updateSelectionLook();
    double accessoryWidth() const;

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    ViewRef m_accessoryView;
    ViewRef m_accessoryIndicator;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Blue;
    bool m_selected = false;
    bool m_highlighted = false;
    ViewRef m_backgroundView;
    ViewRef m_selectedBackgroundView;
    ViewRef m_separator;
    double m_separatorInset = 15;
    bool m_editing = false;
    std::shared_ptr<Button> m_editingControl;
    std::shared_ptr<Button> m_deleteConfirmation;
    std::function<void()> m_onEditingControl;
    std::function<void()> m_onConfirmDelete;
};

} // namespace ui
