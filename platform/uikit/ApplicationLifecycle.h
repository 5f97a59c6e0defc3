#pragma once

// The application's life cycle, driven as the system drives it: launching (with launch options,
// which may carry the remote notification that launched the app), becoming active, resigning,
// going to the background and coming back, opening a URL into the app, low-memory warnings and
// termination. Each step moves the application's state, calls the application delegate's
// method (locked at the call: a delegate that is gone is not called) and then posts the
// platform's notification on the default centre with the application as sender. Steps that do
// not fit the present state do nothing (becoming active while active, resigning while not
// active). The quorvane program and tests call these where the system would. Main thread only.

#include <string>

#include "foundation/Value.h"

namespace ui {

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";

class ApplicationLifecycle {
public:
    ApplicationLifecycle() = delete;

    /// Starts the app: images by name come from the main bundle's resources from now on; the
    /// delegate's didFinishLaunchingWithOptions runs (inactive), the app takes the URL schemes
    /// its Info dictionary declares ("CFBundleURLTypes") from other processes for the rest of
    /// the run (one a living process owns stays with it, with a log line), then the app
    /// becomes active.
    /// Answers what the delegate answered (true without a delegate).
    static bool launch(const ns::Dictionary& launchOptions = ns::Dictionary());
    /// Launch options holding `payload` as the remote notification that launched the app.
    static ns::Dictionary launchOptionsWithRemoteNotification(const ns::Dictionary& payload);

    /// Inactive (or coming from the background) → active.
    static void becomeActive();
    /// Active → inactive: an alert of the system, a call, the way to the background.
    static void resignActive();
    /// Resigns first when active, then → background.
    static void enterBackground();
    /// Background → inactive (will-enter-foreground), then active.
    static void enterForeground();
    /// The system ends the app: resigns first when active, then will-terminate.
    static void terminate();
    /// Another app opens `url` into this one: from the background the app comes to the
    /// foreground first and becomes active after the delegate has handled the URL. Answers
    /// whether the delegate handled it.
    static bool openURL(const std::string& url);
    /// The system warns of low memory: the delegate hears it, then every loaded view
    /// controller through the notification.
    static void receiveMemoryWarning();
};

} // namespace ui
