#pragma once

// What a navigation bar shows for one screen: the title (or a title view in its place), the
// bar button items at the left and at the right, and the item that stands for this screen in
// the back button of the screen pushed after it. Each view controller has one; the navigation
// controller puts them on its bar. Changes show at once on the bar that holds the item. Main
// thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"

namespace ui {

class BarButtonItem;
class NavigationBar;
class View;

class NavigationItem : public ns::Object {
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    explicit NavigationItem(std::string title = std::string());

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    /// A line of text above the title, in a band of its own that makes the bar taller; none
    /// when empty.
    const std::string& prompt() const { return m_prompt; }
    void setPrompt(std::string prompt);
    /// Shown in place of the title, centred in the bar.
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);

    /// The left items, leftmost first.
    const Items& leftBarButtonItems() const { return m_leftItems; }
    void setLeftBarButtonItems(Items items, bool animated = false);
    /// The first left item, or null.
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const;
    /// Sets a single left item (null: none).
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    /// The right items, rightmost first.
    const Items& rightBarButtonItems() const { return m_rightItems; }
    void setRightBarButtonItems(Items items, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);

    /// The item whose title the next screen's back button shows (null: this item's title).
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_backItem; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);

    std::string className() const override { return "UINavigationItem"; }
    std::string description() const override;

private:
    friend class NavigationBar;
    void changed();

    std::string m_title;
    std::string m_prompt;
    std::shared_ptr<View> m_titleView;
    Items m_leftItems;
    Items m_rightItems;
    std::shared_ptr<BarButtonItem> m_backItem;
    bool m_hidesBackButton = false;
    // The bar showing the item, told of changes.
    std::weak_ptr<NavigationBar> m_bar;
};

} // namespace ui
