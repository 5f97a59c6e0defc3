#pragma once

// Bar button items whose action is a block: the platform initialiser makes the item its own
// target with the action "bu_handleAction:", which calls the kept handler with the item. Main
// thread only.
//
// Also methods of UIBarButtonItem for the class runtime ("bu_initWithTitle:style:handler:",
// "bu_initWithImage:style:handler:", "bu_initWithImage:landscapeImagePhone:style:handler:",
// "bu_initWithBarButtonSystemItem:handler:", "bu_handleAction:"); their handler is a block
// taking the item.

#include <functional>
#include <memory>
#include <string>

#include "uikit/BarButtonItem.h"

namespace blockutils {

using BarButtonHandler = std::function<void(ui::BarButtonItem& sender)>;

std::shared_ptr<ui::BarButtonItem> bu_initWithTitle(std::string title, ui::BarButtonItemStyle style,
                                                    BarButtonHandler handler);
std::shared_ptr<ui::BarButtonItem>
bu_initWithImage(ui::ImageRef image, ui::BarButtonItemStyle style, BarButtonHandler handler);
/// An item showing `landscapeImagePhone` in place of `image` while a phone is landscape.
std::shared_ptr<ui::BarButtonItem> bu_initWithImage(ui::ImageRef image,
                                                    ui::ImageRef landscapeImagePhone,
                                                    ui::BarButtonItemStyle style,
                                                    BarButtonHandler handler);
std::shared_ptr<ui::BarButtonItem> bu_initWithBarButtonSystemItem(ui::BarButtonSystemItem item,
                                                                  BarButtonHandler handler);

} // namespace blockutils
