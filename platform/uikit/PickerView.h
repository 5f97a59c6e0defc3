#pragma once

// A picker: one wheel a component, each a column of rows with one selected row in the middle
// band. The data source gives the counts; the delegate the titles (or views), sizes, and hears
// of the row a user settles on. Wheels of the delegate's widths narrower than the picker sit
// centred together; the band's lines lie over the rows, whatever the rows draw. A tap on a row
// above or below the band turns the wheel to it; a drag turns it by the rows dragged over; either
// way the delegate hears didSelectRow when the row changed. Selecting from code tells no one. The
// rows around the selection are subviews (labels for titles), so the picker shows and describes
// what it offers.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uikit/View.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& picker) = 0;
    virtual int numberOfRowsInComponent(PickerView& picker, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<double> widthForComponent(PickerView&, int) { return std::nullopt; }
    virtual std::optional<double> rowHeightForComponent(PickerView&, int) { return std::nullopt; }
    virtual std::optional<std::string> titleForRow(PickerView&, int, int) { return std::nullopt; }
    /// A view for the row (reusingView: the view shown for it before, or null); null: the title.
    virtual ViewRef viewForRow(PickerView&, int, int, ViewRef reusingView)
    {
        (void)reusingView;
        return nullptr;
    }
    virtual void didSelectRow(PickerView&, int, int) {}
};

class PickerView : public View {
public:
    static constexpr double kDefaultHeight = 216;
    static constexpr double kDefaultRowHeight = 32;
    /// How many rows show above and below the selected one.
    static constexpr int kVisibleRowsAround = 3;

    explicit PickerView(const Rect& frame = Rect(0, 0, 320, kDefaultHeight));

    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
    std::shared_ptr<PickerViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);
    std::shared_ptr<PickerViewDelegate> delegate() const { return m_delegate.lock(); }
    bool showsSelectionIndicator() const { return m_showsSelectionIndicator; }
    void setShowsSelectionIndicator(bool shows);

    int numberOfComponents();
    int numberOfRowsInComponent(int component);
    Size rowSizeForComponent(int component);
    void reloadAllComponents();
    void reloadComponent(int component);
    /// Selects the row from code (clamped to the rows there are): no delegate call.
    void selectRow(int row, int component, bool animated);
    /// The selected row, or -1 for a component without rows.
    int selectedRowInComponent(int component);
    /// The view shown for the row, when it is near enough to the selection to be shown.
    ViewRef viewForRow(int row, int component);
    /// Turns the wheel to the row as a user would: selects it and, when it changed, tells the
    /// delegate (the automation layer's "pick").
    void pickRow(int row, int component);

    ~PickerView() override;

    void layoutSubviews() override;
    bool drawLayer(Layer& layer, cg::Context& context) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    std::string className() const override { return "UIPickerView"; }

private:
    struct Component {
        int rows = 0;
        int selected = 0;
        double x = 0;
        double width = 0;
        double rowHeight = kDefaultRowHeight;
        std::map<int, ViewRef> views;
    };
    void ensureComponents();
    void loadComponent(int component);
    void placeComponents();
    int componentAtX(double x);
    void placeSelectionBand();

    std::weak_ptr<PickerViewDataSource> m_dataSource;
    std::weak_ptr<PickerViewDelegate> m_delegate;
    bool m_showsSelectionIndicator = true;
    bool m_needsReload = true;
    std::vector<Component> m_components;
    int m_touchComponent = -1;
    Point m_touchStart;
    /// The selection band's two lines, a layer above the rows' views (drawn by this view).
    std::shared_ptr<Layer> m_selectionBand;
};

} // namespace ui
