/*
 * Drives the shared application through its states (Inactive, Active, Background) the way the
 * system would. Each public step checks the present state, calls the matching delegate method when
 * a delegate is set, and posts the matching notification on the default centre with the
 * application as sender. The steps build on each other: becomeActive runs the
 * will-enter-foreground steps when coming from the background, enterBackground and terminate
 * resign first, and launch ends by becoming active. Every entry point asserts it runs on the main
 * thread.
 */
#include "uikit/ApplicationLifecycle.h"

#include "foundation/Bundle.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "runtime/Loading.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/Image.h"
#include "uikit/URLSchemeRegistry.h"

namespace ui {

namespace {

using State = Application::State;

// Info dictionary keys read by ownDeclaredSchemes: an array of URL types, each holding an array of
// schemes.
constexpr const char* kBundleURLTypesKey = "CFBundleURLTypes";
constexpr const char* kBundleURLSchemesKey = "CFBundleURLSchemes";

// Posts on the default centre with the shared application as sender; userInfo is left out unless a
// dictionary is given.
void post(const char* name, std::optional<ns::Dictionary> userInfo = std::nullopt)
{
    ns::NotificationCenter::defaultCenter().post(name, Application::sharedApplication(),
                                                 std::move(userInfo));
}

// The steps of coming back from the background up to, not including, becoming active.
void willEnterForeground()
{
    // The delegate and observers are told before the state changes, so during those calls the
    // application still reports Background.
    const auto& application = Application::sharedApplication();
    if (auto delegate = application->delegate())
        delegate->applicationWillEnterForeground(*application);
    post(kApplicationWillEnterForegroundNotification);
    application->setApplicationState(State::Inactive);
}

// The app takes the URLs of the schemes its Info dictionary declares ("CFBundleURLTypes") from
// the other processes for the rest of the run. A scheme a living process owns already stays
// with it (the registry logs it) and the app runs on.
void ownDeclaredSchemes(const ns::Bundle& bundle)
{
    // A missing or non-array value makes the loop run over an empty array, so an Info dictionary
    // without URL types claims nothing.
    const ns::Value types = bundle.objectForInfoDictionaryKey(kBundleURLTypesKey);
    const ns::Array* typeList = types.ifArray();
    for (const ns::Value& type : typeList ? *typeList : ns::Array()) {
        const ns::Value schemes = type[kBundleURLSchemesKey];
        const ns::Array* schemeList = schemes.ifArray();
        for (const ns::Value& scheme : schemeList ? *schemeList : ns::Array()) {
            // Entries that are not strings are skipped; a type without a schemes array adds
            // nothing.
            if (scheme.isString())
                URLSchemeRegistry::shared().ownScheme(scheme.stringValue());
        }
    }
}

} // namespace

bool ApplicationLifecycle::launch(const ns::Dictionary& launchOptions)
{
    ns::assertMainThread();
    // Classes' load entries have all run before the app's own code starts.
    rt::runLoadEntries();
    // The resource directory is set before the delegate runs, so images loaded by name inside
    // didFinishLaunchingWithOptions already find the bundle's resources.
    if (auto bundle = ns::Bundle::mainBundle())
        Image::setResourceDirectory(bundle->resourcePath());
    const auto& application = Application::sharedApplication();
    // The delegate's launch method sees the app as Inactive; becomeActive at the end moves it to
    // Active.
    application->setApplicationState(State::Inactive);
    bool launched = true;
    if (auto delegate = application->delegate())
        launched = delegate->didFinishLaunchingWithOptions(*application, launchOptions);
    // Schemes are claimed only after the delegate has finished launching.
    if (auto bundle = ns::Bundle::mainBundle())
        ownDeclaredSchemes(*bundle);
    // The launch notification carries the options as userInfo only when they hold at least one
    // entry; empty options post no userInfo.
    post(kApplicationDidFinishLaunchingNotification,
         launchOptions.size() > 0 ? std::optional<ns::Dictionary>(launchOptions) : std::nullopt);
    // The app is Inactive here, so becomeActive skips the foreground steps and goes straight to
    // Active, whatever the delegate answered.
    becomeActive();
    return launched;
}

ns::Dictionary
ApplicationLifecycle::launchOptionsWithRemoteNotification(const ns::Dictionary& payload)
{
    ns::Dictionary options;
    options.set(kLaunchOptionsRemoteNotificationKey, payload);
    return options;
}

void ApplicationLifecycle::becomeActive()
{
    ns::assertMainThread();
    const auto& application = Application::sharedApplication();
    // A second call while already Active does nothing and posts nothing.
    if (application->applicationState() == State::Active)
        return;
    if (application->applicationState() == State::Background)
        willEnterForeground();
    // State is set before the delegate call and notification, so both see Active.
    application->setApplicationState(State::Active);
    if (auto delegate = application->delegate())
        delegate->applicationDidBecomeActive(*application);
    post(kApplicationDidBecomeActiveNotification);
}

void ApplicationLifecycle::resignActive()
{
    ns::assertMainThread();
    const auto& application = Application::sharedApplication();
    // Only an Active app resigns; from Inactive or Background nothing is called or posted.
    if (application->applicationState() != State::Active)
        return;
    // The delegate hears it while the app is still active, as on the device.
    if (auto delegate = application->delegate())
        delegate->applicationWillResignActive(*application);
    post(kApplicationWillResignActiveNotification);
    // The state drops to Inactive only after the delegate and observers have been told.
    application->setApplicationState(State::Inactive);
}

void ApplicationLifecycle::enterBackground()
{
    ns::assertMainThread();
    const auto& application = Application::sharedApplication();
    if (application->applicationState() == State::Background)
        return;
    // From Active this posts will-resign first; from Inactive the call returns at once and the app
    // goes straight to Background.
    resignActive();
    application->setApplicationState(State::Background);
    if (auto delegate = application->delegate())
        delegate->applicationDidEnterBackground(*application);
    post(kApplicationDidEnterBackgroundNotification);
}

void ApplicationLifecycle::enterForeground()
{
    ns::assertMainThread();
    // Only a backgrounded app comes forward; willEnterForeground leaves it Inactive, so
    // becomeActive then runs only its activation half.
    if (Application::sharedApplication()->applicationState() != State::Background)
        return;
    willEnterForeground();
    becomeActive();
}

void ApplicationLifecycle::terminate()
{
    ns::assertMainThread();
    // Termination resigns an active app but does not move it to Background; the state stays
    // Inactive, or Background if it was already there.
    resignActive();
    const auto& application = Application::sharedApplication();
    if (auto delegate = application->delegate())
        delegate->applicationWillTerminate(*application);
    post(kApplicationWillTerminateNotification);
}

bool ApplicationLifecycle::openURL(const std::string& url)
{
    ns::assertMainThread();
    const auto& application = Application::sharedApplication();
    // From the background the app becomes Inactive before the delegate sees the URL, and it
    // becomes active only after handling, whether or not the delegate handled it.
    if (application->applicationState() == State::Background)
        willEnterForeground();
    bool handled = false;
    if (auto delegate = application->delegate())
        handled = delegate->handleOpenURL(*application, url);
    becomeActive();
    return handled;
}

void ApplicationLifecycle::receiveMemoryWarning()
{
    ns::assertMainThread();
    const auto& application = Application::sharedApplication();
    if (auto delegate = application->delegate())
        delegate->applicationDidReceiveMemoryWarning(*application);
    post(kApplicationDidReceiveMemoryWarningNotification);
}

} // namespace ui
