#pragma once

// Bar button items whose action is a block: the item is its own target and sends itself
// "bu_handleAction:", which calls the kept handler with the item. Main thread only.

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
std::shared_ptr<ui::BarButtonItem> bu_initWithBarButtonSystemItem(ui::BarButtonSystemItem item,
                                                                  BarButtonHandler handler);

} // namespace blockutils
