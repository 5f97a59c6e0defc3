#pragma once

// The window over every other that shows alerts and action sheets, one at a time: the last one
// shown is on top over a dimmed screen, and the one below comes back when it goes. It also
// records every alert and action sheet shown since the process (or the test) began, which is
// what the automation layer reads and answers. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "uikit/Types.h"

namespace ui {

class AlertPanel;
class Window;

class AlertWindow {
public:
    enum class Kind { Alert, ActionSheet };

    /// What was shown: the texts as they were when it came on screen.
    struct Record {
        Kind kind = Kind::Alert;
        std::string title;
        std::string message;
        std::vector<std::string> buttonTitles;
        int cancelButtonIndex = -1;
        int tag = 0;
        std::weak_ptr<AlertPanel> panel;
    };

    AlertWindow() = delete;

    /// Puts `panel` on top (keeping it alive while it shows) and records it.
    static void show(const std::shared_ptr<AlertPanel>& panel, Record record);
    /// Takes `panel` away; the window hides when none is left.
    static void remove(const AlertPanel& panel);
    /// The panel on top, or null.
    static std::shared_ptr<AlertPanel> top();
    /// The panels showing, bottom first.
    static const std::vector<std::shared_ptr<AlertPanel>>& shown();
    /// Every panel shown, in order.
    static const std::vector<Record>& history();
    static void clearHistory();
    /// The window itself (made on first use).
    static const std::shared_ptr<Window>& window();
    /// Drops every panel without telling anyone and forgets the history (test isolation).
    static void reset();
};

} // namespace ui
