#pragma once

// The daily records' help page ("帮助"): when to measure the body signs, and a button to the
// reminder tab. Made from its interface file ("RecordHelpController") by class name and pushed
// with the tab bar hidden; leaving shows the tab bar again. Main thread only.

#include <optional>
#include <string>

#include "framework/ZolViewController.h"

namespace ui {
class Control;
} // namespace ui

class RecordHelpController : public ZolViewController {
    UI_CLASS(RecordHelpController)

    /// The tab of the reminders.
    static constexpr size_t kReminderTab = 2;

    RecordHelpController();
    explicit RecordHelpController(std::optional<std::string> nibName);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    /// The tab bar back, the page popped at once, and the reminder tab selected.
    void goNotification(ui::Control& sender);
};
