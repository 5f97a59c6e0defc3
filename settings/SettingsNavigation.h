#pragma once

// The way in and back of the screens pushed over the plug-ins tab: the tab bar hides for the
// pushed screen; on the way back it shows again, then the stack pops, animated. Main thread
// only.

#include <memory>

namespace ui {
class ViewController;
} // namespace ui

namespace settings {

/// How far the stack pops.
enum class PopTo { Previous, Root };

/// Shows the tab bar of the screen's tab and pops its navigation stack; nothing pops for a
/// screen outside a navigation stack.
void showTabbarAndPop(ui::ViewController& screen, PopTo popTo);

/// Hides the tab bar of the screen's tab and pushes `pushed` onto its stack, animated. False,
/// and nothing done, without a screen to push or a stack to push it on.
bool hideTabbarAndPush(ui::ViewController& screen,
                       const std::shared_ptr<ui::ViewController>& pushed);

} // namespace settings
