/*
 * Tests ApplicationLifecycle, which drives the shared Application through launch, activation,
 * background, foreground, termination, URL opening and memory warnings. A transition calls the
 * ApplicationDelegate and posts the matching notification. The Delegate and the fixture's
 * observers write into one shared Events log, with delegate lines tagged by the application state
 * at the call, so one comparison checks order and state together. take() empties the log between
 * checks, and the observers added in SetUp are removed in TearDown.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "runtime/Loading.h"
#include "support/UIKitTestSupport.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Image.h"
#include "uikit/Pasteboard.h"
#include "uikit/URLSchemeRegistry.h"
#include "uikit/ViewController.h"

using namespace ui;

namespace {

using Events = std::vector<std::string>;

// Turns a state into the word used in log lines; "?" covers any value outside the three cases.
const char* stateName(Application::State state)
{
    switch (state) {
    case Application::State::Active: return "active";
    case Application::State::Inactive: return "inactive";
    case Application::State::Background: return "background";
    }
    return "?";
}

// Records what the application tells its delegate, with the state it was in at the time, into
// a log shared with the notification observers.
class Delegate : public ApplicationDelegate {
public:
    explicit Delegate(std::shared_ptr<Events> log) : m_log(std::move(log)) {}
    bool didFinishLaunchingWithOptions(Application& application,
                                       const ns::Dictionary& options) override
    {
        // Records the state at the call and keeps the options for the test to read. It returns
        // launchAnswer so a test can check that launch passes the delegate's answer on.
        record(application, "launch");
        launchOptions = options;
        return launchAnswer;
    }
    void applicationDidBecomeActive(Application& a) override { record(a, "didBecomeActive"); }
    void applicationWillResignActive(Application& a) override { record(a, "willResignActive"); }
    void applicationDidEnterBackground(Application& a) override { record(a, "didEnterBackground"); }
    void applicationWillEnterForeground(Application& a) override
    {
        record(a, "willEnterForeground");
    }
    void applicationWillTerminate(Application& a) override { record(a, "willTerminate"); }
    void applicationDidReceiveMemoryWarning(Application& a) override { record(a, "memoryWarning"); }
    bool handleOpenURL(Application& a, const std::string& url) override
    {
        record(a, "open " + url);
        return url.rfind("quorvane:", 0) == 0;
    }

    ns::Dictionary launchOptions;
    bool launchAnswer = true;

private:
    void record(Application& application, const std::string& what)
    {
        // Example: a launch while inactive logs "launch (inactive)".
        m_log->push_back(what + " (" + stateName(application.applicationState()) + ")");
    }
    std::shared_ptr<Events> m_log;
};

// A screen that notes memory warnings in the same log.
class WarnedScreen : public ViewController {
public:
    explicit WarnedScreen(std::shared_ptr<Events> log) : m_log(std::move(log)) {}
    // Shares the fixture's log, so its line is ordered against the delegate's and the
    // notification's.
    void didReceiveMemoryWarning() override { m_log->push_back("screen memoryWarning"); }

private:
    std::shared_ptr<Events> m_log;
};

class ApplicationLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        // The delegate is set before each test; a test that resets its own pointer leaves the
        // application with no delegate to call.
        Application::sharedApplication()->setDelegate(delegate);
        for (const char* name :
             {kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
              kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
              kApplicationWillEnterForegroundNotification, kApplicationWillTerminateNotification,
              kApplicationDidReceiveMemoryWarningNotification}) {
            // Each observer listens for one name posted by the shared application and logs it in
            // short form.
            tokens.push_back(ns::NotificationCenter::defaultCenter().addObserver(
                name, Application::sharedApplication(), [this](const ns::Notification& n) {
                    // "UIApplicationDidBecomeActiveNotification" → "posted DidBecomeActive".
                    std::string name = n.name().substr(std::string("UIApplication").size());
                    // "UIApplication" is 13 characters; dropping them leaves
                    // "DidBecomeActiveNotification", and dropping the last 12, "Notification",
                    // leaves "DidBecomeActive".
                    log->push_back("posted " + name.substr(0, name.size() - 12));
                }));
        }
    }
    void TearDown() override
    {
        // The observers capture this, so they are removed before the fixture goes away.
        for (const auto& token : tokens)
            ns::NotificationCenter::defaultCenter().removeObserver(token);
    }
    Events take() { return std::exchange(*log, Events{}); }
    Application::State state() const
    {
        return Application::sharedApplication()->applicationState();
    }

    // Held by shared_ptr so the Delegate and any WarnedScreen write into the same vector the
    // fixture reads.
    std::shared_ptr<Events> log = std::make_shared<Events>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>(log);
    std::vector<ns::NotificationCenter::ObserverToken> tokens;
};

} // namespace

TEST_F(ApplicationLifecycleTest, launch_with_a_remote_notification_then_become_active)
{
    ns::Dictionary aps{{"news_id", 12}, {"url", "http://example.com/n/12"}};
    ns::Dictionary payload{{"aps", aps}};
    // Set to a path of its own first, so the check after launch shows that launch replaced it with
    // the main bundle's resource path.
    Image::setResourceDirectory("/nowhere");
    EXPECT_TRUE(ApplicationLifecycle::launch(
        ApplicationLifecycle::launchOptionsWithRemoteNotification(payload)));
    // The delegate hears launch while still inactive, DidFinishLaunching is posted after it, and
    // the app then becomes active.
    EXPECT_EQ(take(), (Events{"launch (inactive)", "posted DidFinishLaunching",
                              "didBecomeActive (active)", "posted DidBecomeActive"}));
    EXPECT_EQ(state(), Application::State::Active);
    auto push = delegate->launchOptions[kLaunchOptionsRemoteNotificationKey];
    EXPECT_EQ(push.asDictionary()["aps"].asDictionary()["news_id"].integerValue(), 12);
    EXPECT_EQ(Image::resourceDirectory(), ns::Bundle::mainBundle()->resourcePath())
        << "images by name come from the main bundle once the app runs";

    delegate->launchAnswer = false;
    EXPECT_FALSE(ApplicationLifecycle::launch()) << "the delegate's answer is passed on";
}

TEST_F(ApplicationLifecycleTest, the_way_to_the_background_and_back)
{
    ApplicationLifecycle::launch();
    take();
    // One row per transition: the function to call, the log lines it should produce and the state
    // after it.
    struct Step {
        const char* what;
        void (*act)();
        Events expected;
        Application::State after;
    };
    // Repeating a transition already in effect logs nothing. Going to the background from active
    // resigns first, and terminating from active resigns and ends inactive.
    const Step steps[] = {
        {"resign",
         ApplicationLifecycle::resignActive,
         {"willResignActive (active)", "posted WillResignActive"},
         Application::State::Inactive},
        {"resign again", ApplicationLifecycle::resignActive, {}, Application::State::Inactive},
        {"active again",
         ApplicationLifecycle::becomeActive,
         {"didBecomeActive (active)", "posted DidBecomeActive"},
         Application::State::Active},
        {"background",
         ApplicationLifecycle::enterBackground,
         {"willResignActive (active)", "posted WillResignActive", "didEnterBackground (background)",
          "posted DidEnterBackground"},
         Application::State::Background},
        {"background again",
         ApplicationLifecycle::enterBackground,
         {},
         Application::State::Background},
        {"foreground",
         ApplicationLifecycle::enterForeground,
         {"willEnterForeground (background)", "posted WillEnterForeground",
          "didBecomeActive (active)", "posted DidBecomeActive"},
         Application::State::Active},
        {"foreground while active",
         ApplicationLifecycle::enterForeground,
         {},
         Application::State::Active},
        {"terminate",
         ApplicationLifecycle::terminate,
         {"willResignActive (active)", "posted WillResignActive", "willTerminate (inactive)",
          "posted WillTerminate"},
         Application::State::Inactive},
    };
    for (const Step& step : steps) {
        step.act();
        // step.what names the row in a failure.
        EXPECT_EQ(take(), step.expected) << step.what;
        EXPECT_EQ(state(), step.after) << step.what;
    }
}

TEST_F(ApplicationLifecycleTest, a_url_opened_from_the_background_brings_the_app_forward)
{
    ApplicationLifecycle::launch();
    ApplicationLifecycle::enterBackground();
    take();
    // From the background the app first comes forward, and the delegate's URL call lands while it
    // is inactive. Only then does it become active, and openURL returns the delegate's answer.
    EXPECT_TRUE(ApplicationLifecycle::openURL("quorvane://news/12"));
    EXPECT_EQ(take(), (Events{"willEnterForeground (background)", "posted WillEnterForeground",
                              "open quorvane://news/12 (inactive)", "didBecomeActive (active)",
                              "posted DidBecomeActive"}));
    EXPECT_FALSE(ApplicationLifecycle::openURL("other://x"));
    // Already active, so only the delegate's call is logged, and its refusal makes openURL return
    // false.
    EXPECT_EQ(take(), (Events{"open other://x (active)"}));
}

TEST_F(ApplicationLifecycleTest, a_memory_warning_reaches_the_delegate_then_the_screens)
{
    auto screen = std::make_shared<WarnedScreen>(log);
    // Loads the screen's view before the warning.
    screen->view();
    // The app was never launched, so the delegate sees the warning while inactive; the delegate,
    // then the notification, then the screen are told.
    ApplicationLifecycle::receiveMemoryWarning();
    EXPECT_EQ(take(), (Events{"memoryWarning (inactive)", "posted DidReceiveMemoryWarning",
                              "screen memoryWarning"}));
}

TEST_F(ApplicationLifecycleTest, a_delegate_that_is_gone_is_not_called_but_the_system_still_tells)
{
    // With no delegate, launch still returns true, both notifications are posted and the state
    // still becomes active.
    delegate.reset();
    EXPECT_TRUE(ApplicationLifecycle::launch());
    EXPECT_EQ(take(), (Events{"posted DidFinishLaunching", "posted DidBecomeActive"}));
    EXPECT_EQ(state(), Application::State::Active);
}

TEST_F(ApplicationLifecycleTest, load_entries_that_joined_late_run_once_before_the_launch)
{
    int runs = 0;
    // Added under "UIApplication" after start-up; across two launches it runs once, and before the
    // delegate's launch call.
    rt::addLoadEntry("UIApplication", [&](rt::Class&) {
        ++runs;
        log->push_back("load entry");
    });
    ApplicationLifecycle::launch();
    ApplicationLifecycle::launch();
    EXPECT_EQ(runs, 1);
    ASSERT_GE(log->size(), 2u);
    EXPECT_EQ((*log)[0], "load entry");
    EXPECT_EQ((*log)[1], "launch (inactive)");
}

TEST_F(ApplicationLifecycleTest, launch_owns_the_declared_schemes_and_runs_on_when_one_is_taken)
{
    // A living process owns "quorvane-taken": its socket is bound and open.
    const std::string takenPath = Pasteboard::directory() + "/quorvane-taken.scheme";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so the zeroed address keeps a terminating NUL after
    // the copy.
    ASSERT_LT(takenPath.size(), sizeof(address.sun_path));
    std::copy(takenPath.begin(), takenPath.end(), address.sun_path);
    // A bound datagram socket at the scheme's path stands as the living owner.
    const int owner = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(owner, 0);
    ASSERT_EQ(::bind(owner, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    // Saved so the main bundle path can be put back at the end.
    const std::string previousBundle = ns::Bundle::mainBundle()->bundlePath();
    const std::string bundle = ns::Sandbox::temporaryDirectory() + "/Schemes.app";
    std::filesystem::create_directories(bundle);
    // Two URL types. The first declares one free scheme and the taken one. The second has no
    // CFBundleURLName and a mixed-case scheme that is later opened in lower case.
    ns::Array types{
        ns::Dictionary{{"CFBundleURLName", "one"},
                       {"CFBundleURLSchemes", ns::Array{"quorvane-one", "quorvane-taken"}}},
        ns::Dictionary{{"CFBundleURLSchemes", ns::Array{"Quorvane-Two"}}}};
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
        ns::Dictionary{{"CFBundleURLTypes", types}}, bundle + "/Info.plist",
        ns::PropertyListFormat::XML));
    // Launch reads the schemes from this bundle's Info.plist.
    ns::Bundle::setMainBundlePath(bundle);

    ns::testing::LogCapture capture;
    EXPECT_TRUE(ApplicationLifecycle::launch());
    EXPECT_EQ(state(), Application::State::Active) << "a taken scheme does not stop the app";
    const auto lines = capture.lines();
    // Exactly one captured log line names the taken scheme, and the launch still succeeds.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("quorvane-taken") != std::string::npos;
                            }),
              1);
    take();
    auto& registry = URLSchemeRegistry::shared();
    EXPECT_TRUE(registry.openURL("quorvane-one://a"));
    EXPECT_TRUE(registry.openURL("quorvane-two://b"));
    // Registry opens reach the delegate on the main loop, so it runs until both delegate lines are
    // in.
    ns::testing::runMainLoopUntil([&] { return log->size() >= 2; });
    EXPECT_EQ(take(), (Events{"open quorvane-one://a (active)", "open quorvane-two://b (active)"}));

    ::close(owner);
    ns::Bundle::setMainBundlePath(previousBundle);
}
