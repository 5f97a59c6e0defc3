#pragma once

// One-call tap handlers for any view, and a block iteration over its subviews. Main thread only.
// Also methods of UIView for the class runtime ("bu_whenTouches:tapped:handler:",
// "bu_whenTapped:", "bu_whenDoubleTapped:", "bu_eachSubview:").

#include <functional>
#include <memory>

namespace ui {
class View;
} // namespace ui

namespace blockutils {

/// Adds a tap recognizer (touches, taps) that calls `handler` when it recognises; it waits for
/// the view's tap recognizers of the same counts to fail. An empty handler adds nothing.
void bu_whenTouches(ui::View& view, unsigned touches, unsigned taps, std::function<void()> handler);
void bu_whenTapped(ui::View& view, std::function<void()> handler);
void bu_whenDoubleTapped(ui::View& view, std::function<void()> handler);
/// Calls `block` with each subview in order. An empty block is a caller's error, reported to
/// the assertion handler.
void bu_eachSubview(ui::View& view,
                    const std::function<void(const std::shared_ptr<ui::View>&)>& block);

} // namespace blockutils
