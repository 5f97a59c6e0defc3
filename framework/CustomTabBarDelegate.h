#pragma once

// What a CustomTabBar asks of its delegate: the pictures it is made of, and where touches on its
// tab buttons go. The touch methods are optional: the bar sends one only when the delegate
// says it implements it.

#include <cstddef>

#include "uikit/Types.h"

class CustomTabBar;

class CustomTabBarDelegate {
public:
    /// The optional methods, for implements().
    enum class Optional { TouchUpInsideItem, TouchDownFromUserActionAtItem, TouchDownAtItem };

    virtual ~CustomTabBarDelegate() = default;

    /// The tab's picture.
    virtual ui::ImageRef imageFor(CustomTabBar& bar, size_t atIndex) = 0;
    /// The picture behind the whole bar.
    virtual ui::ImageRef backgroundImage() = 0;
    /// What fills a tab's shape while it is selected.
    virtual ui::ImageRef selectedItemBackgroundImage() = 0;
    /// Shown under a glowing tab; null for none.
    virtual ui::ImageRef glowImage() = 0;
    /// Behind the selected tab, stretched over the button.
    virtual ui::ImageRef selectedItemImage() = 0;
    /// The arrow above the selected tab; null for none.
    virtual ui::ImageRef tabBarArrowImage() = 0;

    /// Whether the delegate implements the optional method.
    virtual bool implements(Optional method) const
    {
        (void)method;
        return false;
    }
    /// A finger lifted inside the tab's button.
    virtual void touchUpInsideItemAtIndex(size_t index) { (void)index; }
    /// A finger went down on the tab's button.
    virtual void touchDownFromUserActionAtItemAtIndex(size_t index) { (void)index; }
    /// The tab is switched to.
    virtual void touchDownAtItemAtIndex(size_t index) { (void)index; }
};
