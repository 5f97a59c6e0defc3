#pragma once

// The home screen as the tab shell sees it: after rebuilding its bar, the shell asks the home
// screen to put the dot badges back. The home screen sits above the framework, so the app's
// launch registers where it is found; until then (and in a shell without a home screen) the
// shell asks no one. Main thread only.

#include <functional>
#include <memory>

class TabbarHomeScreen {
public:
    /// Answers the home screen in use, or null.
    using Provider = std::function<std::shared_ptr<TabbarHomeScreen>()>;

    virtual ~TabbarHomeScreen() = default;

    /// Shows or removes the dot badges the home screen is in charge of.
    virtual void refreshPointBadge() = 0;

    /// Registers how the home screen is found (an empty provider: none).
    static void setProvider(Provider provider);
    /// The home screen the provider answers, or null.
    static std::shared_ptr<TabbarHomeScreen> current();
};
