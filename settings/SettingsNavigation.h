#pragma once

// The way back from the screens pushed over the plug-ins tab: the tab bar, hidden for the
// pushed screen, shows again, then the stack pops, animated. Main thread only.

namespace ui {
class ViewController;
} // namespace ui

namespace settings {

/// How far the stack pops.
enum class PopTo { Previous, Root };

/// Shows the tab bar of the screen's tab and pops its navigation stack; nothing pops for a
/// screen outside a navigation stack.
void showTabbarAndPop(ui::ViewController& screen, PopTo popTo);

} // namespace settings
