/*
 * Tests system-level facts that app code reads: the application's window list and key window, the
 * keyboard's host window and its announced height, and device rotation with the status bar that
 * follows it. It also covers device and screen defaults, background-task expiry, and how a form
 * sheet presents on a pad versus a phone. Two helpers look these up by window level and by view
 * class name, so the tests pin down the order and names those lookups depend on. Turning logs
 * rotation and disappearance callbacks into a shared vector, and a manual clock with a drained
 * main loop finishes rotations.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/Device.h"
#include "uikit/GeometryValue.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/TextField.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;
using ns::testing::drainMainLoop;
using ns::testing::ManualClock;
namespace automation = ui::testing;

namespace {

// What a heads-up display does to find its host: the frontmost window of the normal level.
std::shared_ptr<Window> frontmostNormalWindow()
{
    // The list runs from back to front, so walking it in reverse meets the frontmost window first
    // and skips any window not at the normal level, such as a status-bar overlay.
    auto windows = Application::sharedApplication()->windows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if ((*window)->windowLevel() == Window::kWindowLevelNormal)
            return *window;
    }
    return nullptr;
}

// What it does to find the keyboard: the first window not of the plain class, and in it the
// view of the keyboard's class, found by name.
double visibleKeyboardHeight()
{
    // Only the first window whose class name is not UIWindow is searched, and only its direct
    // subviews. If that window holds no host view the answer is 0, without looking further.
    for (const auto& window : Application::sharedApplication()->windows()) {
        if (window->className() == "UIWindow")
            continue;
        for (const auto& view : window->subviews()) {
            if (view->className() == "UIPeripheralHostView")
                return view->bounds().size.height;
        }
        return 0;
    }
    return 0;
}

// A screen that turns as far as it allows and logs what it hears.
class Turning : public ViewController {
public:
    // The mask limits which interface orientations a rotation may reach. The log is held by
    // reference, so it must outlive this controller.
    Turning(unsigned long long mask, std::vector<std::string>& log) : m_mask(mask), m_log(log) {}
    unsigned long long supportedInterfaceOrientations() const override { return m_mask; }
    void willRotateToInterfaceOrientation(InterfaceOrientation to, double duration) override
    {
        // The duration is cut to its first three characters, so 0.4 seconds logs as "0.4".
        m_log.push_back("will rotate to " + std::to_string(int(to)) + " in " +
                        std::to_string(duration).substr(0, 3));
        ViewController::willRotateToInterfaceOrientation(to, duration);
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override
    {
        m_log.push_back("did rotate from " + std::to_string(int(from)));
    }
    void viewWillDisappear(bool) override { m_log.push_back("presenter will disappear"); }

private:
    unsigned long long m_mask;
    std::vector<std::string>& m_log;
};

class Sheet : public ViewController {
public:
    // 300 by 200 is the size a pad's form sheet takes, centred in the window.
    Size preferredContentSize() const override { return Size{300, 200}; }
};

class SystemFactsTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::resetToolkit(); }
    ManualClock clock;
};

} // namespace

TEST_F(SystemFactsTest, windows_are_listed_by_level_and_the_frontmost_normal_one_is_found)
{
    EXPECT_FALSE(frontmostNormalWindow()) << "no window, no host";
    auto main = std::make_shared<Window>();
    main->makeKeyAndVisible();
    auto overlay = std::make_shared<Window>();
    overlay->setWindowLevel(Window::kWindowLevelStatusBar);
    overlay->setHidden(false);
    auto second = std::make_shared<Window>();
    EXPECT_EQ(frontmostNormalWindow(), second) << "hidden windows are listed too";
    second->setHidden(false);
    // Hiding and showing main again moves it in front of second within the normal level.
    main->setHidden(true);
    main->setHidden(false);
    auto windows = Application::sharedApplication()->windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0], second) << "within a level, the one shown last is in front";
    EXPECT_EQ(windows[1], main);
    EXPECT_EQ(windows[2], overlay);
    EXPECT_EQ(frontmostNormalWindow(), main);
    EXPECT_EQ(Application::sharedApplication()->keyWindow(), main);

    // Drops every strong reference the test holds, including the copies in windows. Only the
    // status-bar overlay stays, and it is not at the normal level.
    windows.clear();
    second.reset();
    main.reset();
    EXPECT_FALSE(frontmostNormalWindow()) << "a window that is gone is not listed";
}

TEST_F(SystemFactsTest, the_keyboard_window_holds_a_host_view_as_tall_as_the_keys)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto field = std::make_shared<TextField>(Rect(20, 100, 200, 30));
    window->addSubview(field);
    std::vector<double> announced;
    // The observer reads the end frame of each will-show notice. It captures announced by
    // reference, which is why it is removed before the test returns.
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillShowNotification, nullptr, [&announced](const ns::Notification& note) {
            auto frame = note.userInfo()->get(kKeyboardFrameEndUserInfoKey);
            announced.push_back(GeometryValue::rectValue(frame).size.height);
        });
    EXPECT_EQ(visibleKeyboardHeight(), 0) << "no keyboard, no keyboard window";

    ASSERT_TRUE(field->becomeFirstResponder());
    // 216 is the default key height. Changing the keys' height while shown resizes the host view
    // and sends a new will-show notice.
    EXPECT_EQ(visibleKeyboardHeight(), 216);
    Keyboard::shared().setKeysHeight(252);
    EXPECT_EQ(visibleKeyboardHeight(), 252);
    EXPECT_EQ(announced, (std::vector<double>{216, 252})) << "the new height is announced";
    // The keyboard sits at the bottom of the 568-point screen, so its top is at 568 - 252 = 316.
    EXPECT_EQ(Keyboard::shared().frame(), Rect(0, 568 - 252, 320, 252));

    field->resignFirstResponder();
    EXPECT_EQ(visibleKeyboardHeight(), 0);
    ns::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SystemFactsTest, turning_the_device_is_announced_and_turns_the_screen_that_allows_it)
{
    std::vector<std::string> log;
    auto device = Device::currentDevice();
    auto application = Application::sharedApplication();
    auto screen = std::make_shared<Turning>(kInterfaceOrientationMaskAll, log);
    auto window = std::make_shared<Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    int announcements = 0;
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        kDeviceOrientationDidChangeNotification, nullptr,
        [&announcements](const ns::Notification&) { ++announcements; });
    int barTurns = 0;
    auto barToken = ns::NotificationCenter::defaultCenter().addObserver(
        kApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [&barTurns](const ns::Notification&) { ++barTurns; });

    EXPECT_EQ(device->orientation(), DeviceOrientation::Unknown) << "until someone asks";
    device->beginGeneratingDeviceOrientationNotifications();
    EXPECT_EQ(device->orientation(), DeviceOrientation::Portrait);
    EXPECT_EQ(application->statusBarFrame(), Rect(0, 0, 320, 20));

    // A device turned to its left faces the interface to the right, value 3, with a 0.4-second
    // rotation. The status bar becomes a 20-point strip along the right edge of the turned
    // 568-point height.
    device->setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(log, std::vector<std::string>{"will rotate to 3 in 0.4"});
    EXPECT_EQ(application->statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(screen->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(barTurns, 1);
    EXPECT_EQ(application->statusBarFrame(), Rect(300, 0, 20, 568));
    // The did-rotate call waits for the rotation's time to pass, and it names the old orientation,
    // portrait, as 1.
    clock.advance(Window::kRotationDuration);
    drainMainLoop();
    EXPECT_EQ(log.back(), "did rotate from 1");

    // Face up turns nothing; without notifications the change is not announced.
    device->setOrientation(DeviceOrientation::FaceUp);
    // Face up is still announced, making two announcements, but no rotation is logged.
    EXPECT_EQ(log.size(), 2u);
    device->endGeneratingDeviceOrientationNotifications();
    // With notifications ended, turning back to portrait is not announced, so the count stays 2,
    // yet the screen still rotates.
    device->setOrientation(DeviceOrientation::Portrait);
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(log.back(), "will rotate to 1 in 0.4");

    // A portrait-only screen stays upright.
    window->setRootViewController(
        std::make_shared<Turning>(kInterfaceOrientationMaskPortrait, log));
    log.clear();
    // A portrait-only root ignores the turn: no callbacks are logged and the status bar stays
    // portrait.
    device->setOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(application->statusBarOrientation(), InterfaceOrientation::Portrait);

    ns::NotificationCenter::defaultCenter().removeObserver(token);
    ns::NotificationCenter::defaultCenter().removeObserver(barToken);
}

TEST_F(SystemFactsTest, device_and_screen_facts_have_defaults_and_test_settings)
{
    auto device = Device::currentDevice();
    EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Phone);
    EXPECT_TRUE(device->isMultitaskingSupported());
    auto vendor = device->identifierForVendor();
    ASSERT_TRUE(vendor);
    // 36 characters is the length of a UUID in its hyphenated text form.
    EXPECT_EQ(vendor->UUIDString().size(), 36u);
    EXPECT_EQ(device->identifierForVendor(), vendor) << "the same on every ask";
    // The test setters override the device's values, so the checks that follow see no vendor id
    // and a pad idiom.
    device->setIdentifierForVendor(std::nullopt);
    EXPECT_FALSE(device->identifierForVendor());
    device->setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Pad);

    // Mode sizes are in pixels, twice the points: 320 by 568 gives 640 by 1136, and 375 by 667
    // gives 750 by 1334.
    EXPECT_EQ(Screen::mainScreen()->currentMode().size, (Size{640, 1136}));
    Screen::mainScreen()->setSize(Size{375, 667});
    EXPECT_EQ(Screen::mainScreen()->currentMode().size, (Size{750, 1334}));
}

TEST_F(SystemFactsTest, firing_the_background_expiry_runs_the_handlers_of_open_tasks)
{
    auto application = Application::sharedApplication();
    std::vector<std::string> ran;
    // Starts at 0 because the handler captures upload by reference and reads it only when run,
    // after the assignment below; the handler ends its own task.
    Application::BackgroundTaskIdentifier upload = 0;
    upload = application->beginBackgroundTaskWithExpirationHandler([&] {
        ran.push_back("upload");
        application->endBackgroundTask(upload);
    });
    auto finished = application->beginBackgroundTaskWithExpirationHandler(
        [&ran] { ran.push_back("finished"); });
    application->endBackgroundTask(finished);
    // A task with no handler has nothing to run at expiry and, never ended, is the only one still
    // listed afterwards.
    auto plain = application->beginBackgroundTaskWithExpirationHandler(nullptr);

    application->expireBackgroundTasks();
    EXPECT_EQ(ran, std::vector<std::string>{"upload"}) << "ended tasks are not told";
    EXPECT_EQ(application->backgroundTasks(),
              std::vector<Application::BackgroundTaskIdentifier>{plain});
}

TEST_F(SystemFactsTest, a_form_sheet_on_a_pad_leaves_its_presenter_seen)
{
    std::vector<std::string> log;
    auto presenter = std::make_shared<Turning>(kInterfaceOrientationMaskAll, log);
    auto window = std::make_shared<Window>();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    auto caption = std::make_shared<Label>(Rect(10, 30, 200, 20));
    caption->setText("Underneath");
    presenter->view()->addSubview(caption);

    // The pad idiom is what lets a form sheet stay a sheet; the phone case below presents the same
    // controller over the whole window.
    Device::currentDevice()->setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    auto sheet = std::make_shared<Sheet>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presenter->presentViewController(sheet, false);
    EXPECT_TRUE(sheet->isPresentedAsSheet());
    // Centred means x = (320 - 300) / 2 = 10 and y = (568 - 200) / 2 = 184.
    EXPECT_EQ(sheet->view()->frame(), Rect(10, 184, 300, 200)) << "its preferred size, centred";
    EXPECT_TRUE(log.empty()) << "the presenter does not disappear";
    EXPECT_TRUE(automation::findByText("Underneath")) << "it is still seen";
    EXPECT_FALSE(automation::tap(caption)) << "but the dimmed screen takes no touches";
    presenter->dismissViewControllerAnimated(false);

    // On a phone every style covers the window.
    Device::currentDevice()->setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    // On the phone the same sheet covers the window, so the presenter gets viewWillDisappear and
    // its caption is no longer found.
    presenter->presentViewController(sheet, false);
    EXPECT_FALSE(sheet->isPresentedAsSheet());
    EXPECT_EQ(sheet->view()->frame(), window->bounds());
    EXPECT_EQ(log, std::vector<std::string>{"presenter will disappear"});
    EXPECT_FALSE(automation::findByText("Underneath"));
}
