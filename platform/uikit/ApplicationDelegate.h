#pragma once

// What the application object tells its delegate: the life cycle (launch, activation,
// background, termination), URLs opened into the app, memory warnings and remote-notification
// registration. Every method is optional: the defaults do nothing (and answer false or true as
// the platform's absent methods would).

#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace ui {

class Application;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    /// `launchOptions` may hold a remote notification under kLaunchOptionsRemoteNotificationKey.
    virtual bool didFinishLaunchingWithOptions(Application&, const ns::Dictionary& launchOptions)
    {
        (void)launchOptions;
        return true;
    }
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
    /// A URL opened into the app; answers whether the app handled it.
    virtual bool handleOpenURL(Application&, const std::string& url)
    {
        (void)url;
        return false;
    }
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                  const ns::Data& deviceToken)
    {
        (void)deviceToken;
    }
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application&,
                                                                  const ns::Error& error)
    {
        (void)error;
    }
    virtual void didReceiveRemoteNotification(Application&, const ns::Dictionary& userInfo)
    {
        (void)userInfo;
    }
};

/// Key of the remote notification in the launch options.
inline constexpr const char* kLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
/// Posted on the default centre when the system warns of low memory.
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

} // namespace ui
