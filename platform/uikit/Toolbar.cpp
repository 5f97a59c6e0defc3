/*
 * Lays out a toolbar's bar button items from left to right and keeps its background in step with
 * the bar style and tint. relayout works in two passes: the first adds up fixed widths and counts
 * flexible spaces, and the second places the item views, vertically centred, giving each flexible
 * space an equal share of the width left over. It then removes the item views that are no longer
 * shown and adds the new ones as subviews. Setting the items, the tint or laying out calls
 * relayout; the style and bar tint setters call updateBackground.
 */
#include "uikit/Toolbar.h"

#include <algorithm>
#include <cmath>

#include "foundation/MainThread.h"
#include "uikit/BarButtonItem.h"

namespace ui {

namespace {

const Color kDefaultBackground = Color::white(0.97);
const Color kBlackBackground = Color::white(0.11);

} // namespace

Toolbar::Toolbar(const Rect& frame) : View(frame)
{
    setBackgroundColor(kDefaultBackground);
    setAutoresizingMask(kAutoresizingFlexibleWidth);
}

void Toolbar::setItems(Items items, bool)
{
    ns::assertMainThread();
    // Null items are dropped before they are stored.
    std::erase(items, nullptr);
    m_items = std::move(items);
    relayout();
}

void Toolbar::setBarTintColor(std::optional<Color> color)
{
    m_barTintColor = std::move(color);
    updateBackground();
}

void Toolbar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    updateBackground();
}

void Toolbar::setTintColor(std::optional<Color> color)
{
    m_tintColor = std::move(color);
    relayout();
}

void Toolbar::updateBackground()
{
    // Any style other than Default is dark; a bar tint colour overrides both.
    Color styled = m_barStyle == BarStyle::Default ? kDefaultBackground : kBlackBackground;
    setBackgroundColor(m_barTintColor.value_or(styled));
}

void Toolbar::layoutSubviews()
{
    relayout();
}

void Toolbar::relayout()
{
    // Items are placed at once so that a toolbar's layout is right as soon as its items are set.
    Rect b = bounds();
    double width = b.size.width;
    double height = b.size.height;

    struct Slot {
        std::shared_ptr<BarButtonItem> item;
        ViewRef view;
    };
    std::vector<Slot> slots;
    double used = 0;
    int flexible = 0;
    bool previousWasView = false;
    for (const auto& item : m_items) {
        // The toolbar's tint is pushed to every item, spaces included, on each layout.
        item->setBarTintColor(m_tintColor);
        if (item->isFlexibleSpace()) {
            ++flexible;
            slots.push_back({item, nullptr});
            previousWasView = false;
            continue;
        }
        if (item->isSpace()) {
            used += item->width();
            slots.push_back({item, nullptr});
            previousWasView = false;
            continue;
        }
        ViewRef view = item->view();
        // An item with no view that is not a space takes no room at all.
        if (!view)
            continue;
        // Spacing is added only between two views in a row; a space in between replaces it.
        if (previousWasView)
            used += kItemSpacing;
        used += view->frame().size.width;
        slots.push_back({item, view});
        previousWasView = true;
    }
    // With a width of 320, margins of 16 and 200 points used, 88 are spare, so two flexible spaces
    // get 44 each; an overfull bar leaves 0.
    double spare = std::max(0.0, width - 2 * kItemMargin - used);
    double flexibleWidth = flexible > 0 ? spare / flexible : 0;

    std::vector<ViewRef> shown;
    double x = kItemMargin;
    previousWasView = false;
    for (const Slot& slot : slots) {
        if (!slot.view) {
            x += slot.item->isFlexibleSpace() ? flexibleWidth : slot.item->width();
            previousWasView = false;
            continue;
        }
        if (previousWasView)
            x += kItemSpacing;
        Rect f = slot.view->frame();
        // Positions are rounded to whole points; each view keeps its own size.
        slot.view->setFrame(Rect(std::round(x), std::round((height - f.size.height) / 2),
                                 f.size.width, f.size.height));
        x += f.size.width;
        shown.push_back(slot.view);
        previousWasView = true;
    }

    // Removes views shown last time but not now, only while this toolbar is still their superview.
    for (const ViewRef& view : m_itemViews) {
        if (std::find(shown.begin(), shown.end(), view) == shown.end() &&
            view->superview().get() == this)
            view->removeFromSuperview();
    }
    for (const ViewRef& view : shown) {
        // Adds only the views that are not already subviews, so existing ones keep their place.
        if (view->superview().get() != this)
            addSubview(view);
    }
    m_itemViews = std::move(shown);
}

} // namespace ui
