#pragma once

// A toolbar: a bar of bar button items laid out from left to right. Fixed spaces take their
// width; flexible spaces share out the width the other items leave, so that two of them centre
// what lies between. Its style picks a light or a dark background (a bar tint colour overrides
// it); its tint colours the items that have none of their own. Main thread only.

#include <memory>
#include <vector>

#include "uikit/View.h"

namespace ui {

class BarButtonItem;

class Toolbar : public View {
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    static constexpr double kHeight = 44;
    /// The distance of the first and the last item from the bar's edges.
    static constexpr double kItemMargin = 16;
    /// The gap between neighbouring items (spaces stand in place of it).
    static constexpr double kItemSpacing = 8;

    explicit Toolbar(const Rect& frame = Rect(0, 0, 320, kHeight));

    const Items& items() const { return m_items; }
    void setItems(Items items, bool animated = false);
    const std::optional<Color>& barTintColor() const { return m_barTintColor; }
    void setBarTintColor(std::optional<Color> color);
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    /// The colour of the items' titles and images; the platform's blue unless set.
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);

    void layoutSubviews() override;
    std::string className() const override { return "UIToolbar"; }

private:
    void relayout();

    void updateBackground();

    Items m_items;
    std::optional<Color> m_barTintColor;
    BarStyle m_barStyle = BarStyle::Default;
    std::optional<Color> m_tintColor;
    std::vector<ViewRef> m_itemViews;
};

} // namespace ui
