/*
 * Runs one command to its end on the main thread. It swaps in a fresh AppDelegate and starts the
 * command with a callback that records the outcome in shared state. It then pumps the main run
 * loop in 100 ms steps. After each step it checks, in order, for the command's finish, a welcome
 * screen or a new alert (only for commands that do not drive screens), and the deadline. The
 * previous delegate is put back on every way out of the loop.
 */
#include "app/CommandRunner.h"

#include "app/AppDelegate.h"
#include "app/Command.h"
#include "foundation/Format.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"

namespace {

constexpr std::chrono::milliseconds kPumpStep{100};

} // namespace

std::optional<std::string> CommandRunner::run(Command& command, std::chrono::milliseconds timeout)
{
    ns::assertMainThread();
    auto application = ui::Application::sharedApplication();
    auto previousDelegate = application->delegate();
    auto delegate = std::make_shared<AppDelegate>();
    application->setDelegate(delegate);
    // Only alerts shown after this count belong to this run; earlier entries in the shown-alert
    // list are ignored.
    const size_t alertsBefore = ui::testing::shownAlerts().size();

    // Shared with the finish callback: a command that ends after the run gave up on it must
    // not write into a stack frame that is gone.
    struct Outcome {
        bool finished = false;
        std::optional<std::string> error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The callback keeps only the first result, so a command that calls finish twice cannot
    // overwrite its outcome.
    command.start([outcome](std::optional<std::string> result) {
        if (outcome->finished)
            return;
        outcome->finished = true;
        outcome->error = std::move(result);
    });

    std::optional<std::string> error;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The finish is checked before the screen checks, so a command that finished in the same
        // pump step wins over an alert or welcome screen it caused.
        if (outcome->finished) {
            error = outcome->error;
            break;
        }
        if (!command.drivesScreens() && delegate->root() == AppDelegate::Root::Welcome) {
            error = "the server no longer accepts the login token (status 1); the app would show "
                    "the welcome screen";
            break;
        }
        if (const auto& alerts = ui::testing::shownAlerts();
            !command.drivesScreens() && alerts.size() > alertsBefore) {
            // Names the first alert of this run, not the newest: with alertsBefore 2 and four
            // alerts shown, alerts[2] is reported.
            const auto& alert = alerts[alertsBefore];
            error = ns::format("the app shows an alert: %s%s%s", alert.title,
                               alert.title.empty() ? "" : ": ", alert.message);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Whole seconds, truncated: a 1500 ms timeout reads "no answer within 1 seconds".
            error =
                ns::format("no answer within %lld seconds",
                           static_cast<long long>(
                               std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
            break;
        }
        ns::RunLoop::main()->runOnce(kPumpStep);
    }
    // Marks the outcome finished even when the run gave up, so a late callback is dropped instead
    // of stored.
    outcome->finished = true;
    application->setDelegate(previousDelegate);
    return error;
}
