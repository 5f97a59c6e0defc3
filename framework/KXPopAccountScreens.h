#pragma once

// The account screens that the pop-up manager's log-in prompt opens. The accounts subsystem sits
// above the framework, so the app's start-up registers them (setShared); until then, and in each
// test until the test registers its own, the prompt's buttons only close it. Main thread only.

#include <cstdint>
#include <memory>

class ZolViewController;

namespace ui {
class ViewController;
} // namespace ui

class KXPopAccountScreens {
public:
    virtual ~KXPopAccountScreens() = default;

    /// A new login screen (LoginViewController) with its `status` set.
    virtual std::shared_ptr<ZolViewController> loginViewController(int32_t status) = 0;
    /// A new e-mail registration screen (UserRegisterViewController).
    virtual std::shared_ptr<ui::ViewController> userRegisterViewController() = 0;

    /// Registers the screens (null: none).
    static void setShared(std::shared_ptr<KXPopAccountScreens> screens);
    /// The registered screens, or null.
    static std::shared_ptr<KXPopAccountScreens> shared();
};
