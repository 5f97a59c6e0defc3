/*
 * Runs a parsed automation script against the app in this process, one step at a time, and reports
 * the first step that fails. run() skips steps already done before a restart, and perform() sends
 * each step by kind to a method. That method finds its target on screen with waitFor(), acts
 * through the ui::testing API, then lets clock time pass with pass(). settle() pumps the main loop
 * until the app is quiet, and pass() and waitFor() call it. The runner's state is the manual
 * clock, the launched flag and the pictures written so far. The constructor must set the time zone
 * before the clock is read, and a "launch" step must come before any step that touches the screen.
 */
#include "app/ScriptRunner.h"

#include <cmath>
#include <filesystem>

#include "Libs/NetKit/NKNetworkActivityIndicatorManager.h"
#include "app/DemoLogin.h"
#include "app/LinkedScreens.h"
#include "app/LocalServer.h"
#include "chat/DialogArchive.h"
#include "core/BrimolaSetting.h"
#include "corelocation/LocationError.h"
#include "corelocation/LocationProvider.h"
#include "devserver/NTLMAuthenticator.h"
#include "devserver/Server.h"
#include "devserver/UpdateServer.h"
#include "foundation/Calendar.h"
#include "foundation/CurlEngine.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Testing.h"
#include "foundation/UserDefaults.h"
#include "framework/ZolViewController.h"
#include "messageui/MailComposeViewController.h"
#include "messageui/MessageComposeViewController.h"
#include "systemconfiguration/NetworkConditions.h"
#include "uikit/AccessibilityElement.h"
#include "uikit/AlertPanel.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Automation.h"
#include "uikit/Control.h"
#include "uikit/Device.h"
#include "uikit/Image.h"
#include "uikit/ImagePickerController.h"
#include "uikit/NavigationController.h"
#include "uikit/PickerView.h"
#include "uikit/SystemAutomation.h"
#include "uikit/TextField.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

// Time passes in steps this long (0.1 s), so that what one timer starts gets its turn before the
// next. Counted in whole nanoseconds: a sum of 0.1 s doubles would come short of a whole second.
constexpr long long kTimeStepNanoseconds = 100'000'000;
// Converts between the seconds a script writes and the whole nanoseconds pass() counts in.
constexpr double kNanosecondsPerSecond = 1e9;
// The app counts as quiet after this many passes of the loop in a row with nothing to do.
constexpr int kCalmPasses = 3;
// Real time settle() lets the run loop wait between passes that are not yet quiet; with three calm
// passes a quiet app costs two such waits (4 ms) per settle.
constexpr std::chrono::milliseconds kCalmWait{2};
// A transfer that never ends (a stream nobody reads) must not hold the run for ever.
constexpr std::chrono::seconds kSettleLimit{5};
// Real time, not clock time, that login() waits for the demo account's answer; it does not use the
// options' waitTimeout.
constexpr std::chrono::seconds kLoginTimeout{30};
// The constructor writes the default language here only when the key is absent, so a value already
// in the defaults is kept.
constexpr const char* kLanguagesKey = "AppleLanguages";
// What a path the script fails answers.
constexpr int kServerErrorStatus = 500;
// Sent with a Proxy-Authenticate challenge by the proxy-login server step.
constexpr int kProxyLoginStatus = 407;

// Busy while a transfer runs that is not one the in-process server holds without an answer on
// the script's word (those never end: waiting for them would only cost time).
bool busy(LocalServer* server)
{
    // Silently held requests still count as running transfers, so they are subtracted: 2 running
    // with 1 held stays busy, 1 running with 1 held does not. With no server nothing is
    // subtracted.
    const size_t held = server ? server->server().heldSilentlyCount() : 0;
    return ns::CurlEngine::runningTransferCount() > held ||
           NKNetworkActivityIndicatorManager::sharedManager()->activityCount() > 0 ||
           ui::AnimationScheduler::pendingCount() > 0;
}

// The moment "YYYY-MM-DD HH:MM" names in the default time zone.
std::optional<ns::Date> clockMoment(const std::string& text)
{
    // Fields sit at fixed offsets (year 0–3, month 5–6, day 8–9, hour 11–12, minute 14–15); the
    // separators are never checked, and a field that is not a number makes std::stoi throw.
    auto field = [&](size_t from, size_t length) { return std::stoi(text.substr(from, length)); };
    ns::DateComponents components;
    components.year = field(0, 4);
    components.month = field(5, 2);
    components.day = field(8, 2);
    components.hour = field(11, 2);
    components.minute = field(14, 2);
    components.second = 0;
    // Uses the default zone, so the constructor must install kTimeZone before it parses the
    // default clock.
    ns::Calendar calendar(ns::TimeZone::defaultTimeZone());
    std::optional<ns::Date> date = calendar.dateFromComponents(components);
    // A day past the month's end would roll over into the next month: refuse it.
    if (date && calendar.components(ns::CalendarUnit::day, *date).day != components.day)
        return std::nullopt;
    return date;
}

// A match on part of the text, on views first and then on accessibility elements; expect() and
// expectNot() both use it.
bool shows(const std::string& part)
{
    return ui::testing::findByTextContaining(part) ||
           ui::testing::findElementByTextContaining(part);
}

// The front-most screens shown inside `view` other than `host` (a form laid over home, a sheet,
// a pop-up and the screen it holds, a child screen), outermost first; none when there is none.
std::vector<std::shared_ptr<ui::ViewController>> innerScreens(const ui::View& view,
                                                              const ui::ViewController* host)
{
    const auto& subviews = view.subviews();
    // Walks from the last subview, the front-most, backwards. The first visible subview that owns
    // a screen, or holds one deeper, ends the search, so siblings drawn behind it are never looked
    // at.
    for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview) {
        // A hidden or fully transparent subview is skipped with everything inside it.
        if ((*subview)->isHidden() || (*subview)->alpha() <= 0)
            continue;
        auto owner = std::dynamic_pointer_cast<ui::ViewController>((*subview)->owner());
        if (owner && owner.get() != host) {
            // The search goes on inside the found screen with that screen as the new host, so its
            // own view is not counted a second time.
            std::vector<std::shared_ptr<ui::ViewController>> chain{owner};
            auto deeper = innerScreens(**subview, owner.get());
            chain.insert(chain.end(), deeper.begin(), deeper.end());
            return chain;
        }
        auto inner = innerScreens(**subview, host);
        if (!inner.empty())
            return inner;
    }
    return {};
}

// Whether `screen` is `container` or is shown inside it (the top of a navigation stack, a child).
bool isWithin(std::shared_ptr<ui::ViewController> screen, const ui::ViewController* container)
{
    // Walks up through parent controllers. A null container never matches a live screen, so it
    // gives false.
    for (; screen; screen = screen->parentViewController()) {
        if (screen.get() == container)
            return true;
    }
    return false;
}

// Builds the name printed beside each picture: "<seen> > <laid over> > …", then the platform
// picker's or composer's class when one holds the innermost screen, then the title of any alert.
std::string screenName()
{
    auto controller = ui::testing::visibleViewController();
    // The screens laid over the one on top, in the window or in its view, follow its name.
    std::vector<std::shared_ptr<ui::ViewController>> inner;
    if (auto window = ui::testing::keyWindow(); window && controller) {
        const auto root = window->rootViewController();
        const auto& layers = window->subviews();
        // Layers are walked front to back. The walk stops at the root's layer or at the layer of
        // whatever contains the seen controller; the first visible layer in front of that stop
        // supplies the screens laid over it.
        for (auto layer = layers.rbegin(); inner.empty() && layer != layers.rend(); ++layer) {
            auto owner = (*layer)->owner();
            // The layer of the screen seen (or of the navigation stack presented around it) is
            // where the screens laid over it end.
            if (owner &&
                (owner == root ||
                 isWithin(controller, dynamic_cast<const ui::ViewController*>(owner.get()))))
                break;
            if ((*layer)->isHidden() || (*layer)->alpha() <= 0)
                continue;
            auto screen = std::dynamic_pointer_cast<ui::ViewController>(owner);
            if (screen) {
                inner = {screen};
                auto deeper = innerScreens(**layer, screen.get());
                inner.insert(inner.end(), deeper.begin(), deeper.end());
            } else {
                // A layer with no controller of its own is searched with the seen controller as
                // host, so the seen controller itself is not reported.
                inner = innerScreens(**layer, controller.get());
            }
        }
        // With nothing laid over it in the window, the screens shown inside the seen controller's
        // own view are used.
        if (inner.empty())
            inner = innerScreens(*controller->view(), controller.get());
    }
    std::string name = controller ? controller->className() : std::string("(no screen)");
    for (const auto& screen : inner)
        name += " > " + screen->className();
    if (!inner.empty())
        controller = inner.back();
    // The platform's own screens (the photo picker, the composers) show a screen of theirs
    // inside: they go by their own class.
    auto holder = controller ? controller->navigationController() : nullptr;
    if (std::dynamic_pointer_cast<ui::ImagePickerController>(holder) ||
        std::dynamic_pointer_cast<mf::MailComposeViewController>(holder) ||
        std::dynamic_pointer_cast<mf::MessageComposeViewController>(holder))
        name = holder->className();
    if (auto alert = ui::testing::visibleAlert())
        name += " + alert \"" + alert->title() + "\"";
    return name;
}

// What shows a text: a view, or an accessibility element of a view that draws parts of its own.
struct Target {
    ui::ViewRef view;
    std::shared_ptr<ui::AccessibilityElement> element;
};

// What shows exactly the text first, then an empty field with it as placeholder; a view whose
// text only contains it after that.
Target findTarget(const std::string& text)
{
    // Search order: exact text on a view, exact text on an element, an empty field whose
    // placeholder is the text, then a view or element that merely contains the text.
    Target target;
    target.view = ui::testing::findByText(text);
    if (!target.view)
        target.element = ui::testing::findElementByText(text);
    if (!target.view && !target.element)
        target.view = ui::testing::findView([&](const ui::View& candidate) {
            auto* field = dynamic_cast<const ui::TextField*>(&candidate);
            return field && field->text().empty() && field->placeholder() == text &&
                   ui::testing::isShown(candidate);
        });
    if (!target.view && !target.element)
        target.view = ui::testing::findByTextContaining(text);
    if (!target.view && !target.element)
        target.element = ui::testing::findElementByTextContaining(text);
    if (target.view) {
        // A finger on the text lands on what lies over it there: when that is a control (a
        // button laid over a label as a wider target), it is what a person touches; a cover or
        // a panel in the way stays a failure.
        ui::ViewRef view = target.view;
        auto window = view->window();
        const ui::Rect bounds = view->bounds();
        // The centre of the view's bounds, in window coordinates. With no window the point stays
        // at the origin but is unused, because hit is then null.
        const ui::Point point =
            window ? view->convertPoint(ui::Point{bounds.origin.x + bounds.size.width / 2,
                                                  bounds.origin.y + bounds.size.height / 2},
                                        window.get())
                   : ui::Point{};
        ui::ViewRef hit = window ? window->hitTest(point, nullptr) : nullptr;
        // The hit replaces the view only when it is a control unrelated to it. A label inside a
        // button (the view is inside the hit) or a control within the view keeps the view; a cover
        // that is no control keeps the view, and the tap then fails on it.
        if (std::dynamic_pointer_cast<ui::Control>(hit) && !hit->isDescendantOfView(view.get()) &&
            !view->isDescendantOfView(hit.get()))
            target.view = hit;
    }
    return target;
}

} // namespace

// The order of steps matters: the zone comes first because clockMoment reads the default zone, and
// a restarted process resumes at the clock time passed in its options.
ScriptRunner::ScriptRunner(std::ostream& out, Options options)
    : m_out(out), m_options(std::move(options))
{
    // The scoped default lives as long as the runner, so every calendar built during the run uses
    // this zone; named() is assumed to know it.
    m_zone = std::make_unique<ns::TimeZone::ScopedDefault>(*ns::TimeZone::named(kTimeZone));
    m_clock = std::make_unique<ns::testing::ManualClock>();
    // kDefaultClock is a valid moment, so the dereference holds for it.
    m_clock->set(m_options.resumeClock ? *m_options.resumeClock : *clockMoment(kDefaultClock));
    ui::testing::setInstantAnimations(true);
    auto defaults = ns::UserDefaults::standardUserDefaults();
    if (defaults->objectForKey(kLanguagesKey).isAbsent())
        defaults->setObject(ns::Array{std::string(kDefaultLanguage)}, kLanguagesKey);
}

ScriptRunner::~ScriptRunner()
{
    // Resets the global offline flag and instant animations, so a later runner or test starts from
    // normal conditions.
    sc::NetworkConditions::setOffline(false);
    ui::testing::setInstantAnimations(false);
}

std::optional<ScriptRunner::Failure> ScriptRunner::run(const Script& script)
{
    // Steps run in script order; the first failure ends the run, and no later step is performed.
    for (const Script::Step& step : script.steps()) {
        // Started again by a "kill": what came before it happened in the killed process.
        if (m_options.resumeAfterLine && step.line <= *m_options.resumeAfterLine)
            continue;
        if (auto problem = perform(step))
            return Failure{step.line, step.source, *problem};
    }
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::perform(const Script::Step& step)
{
    using Kind = Script::Kind;
    const bool serverStep =
        step.kind == Kind::LatestVersion || step.kind == Kind::ServerError ||
        step.kind == Kind::ServerReply || step.kind == Kind::ServerProxyLogin ||
        step.kind == Kind::ServerProxyLoginNTLM || step.kind == Kind::ServerSilent ||
        step.kind == Kind::ServerLoseAnswer || step.kind == Kind::ServerClockWrong;
    // Before launch, only steps that shape what the app meets at launch are allowed: server
    // set-up, login, clock, wait, defaults, network state and location failure.
    if (!m_launched && !serverStep && step.kind != Kind::Launch && step.kind != Kind::Login &&
        step.kind != Kind::Clock && step.kind != Kind::Wait && step.kind != Kind::Default &&
        step.kind != Kind::Offline && step.kind != Kind::Online && step.kind != Kind::LocationError)
        return std::string("the app has not been launched yet (a \"launch\" step comes first)");

    // Stays empty; it is returned only when a kind matches no case.
    std::optional<std::string> problem;
    switch (step.kind) {
    case Kind::Launch: return launch();
    case Kind::Login: return login();
    case Kind::Tap: return tap(step.text);
    case Kind::TapAt: {
        auto window = ui::testing::keyWindow();
        if (!window)
            return std::string("no window is shown");
        // A third number is the tap count, 1 by default; the first two numbers are taken as
        // present.
        const int taps = step.numbers.size() > 2 ? static_cast<int>(step.numbers[2]) : 1;
        auto result = ui::testing::tapAt(window, ui::Point{step.numbers[0], step.numbers[1]}, taps);
        if (!result)
            return result.message();
        pass(kActionSeconds);
        return std::nullopt;
    }
    case Kind::Type: {
        auto result = ui::testing::typeText(step.text);
        if (!result)
            return result.message();
        // Typing settles the app but lets no clock time pass, unlike a tap.
        settle();
        return std::nullopt;
    }
    case Kind::Pick:
        // The component defaults to 0 when the step gives only a row.
        return pick(static_cast<int>(step.numbers[0]),
                    step.numbers.size() > 1 ? static_cast<int>(step.numbers[1]) : 0);
    case Kind::Alert: return chooseAlert(step.text);
    case Kind::Back: {
        // Settles first so a push or pop still in flight ends before the back action looks for
        // what to go back from.
        settle();
        auto result = ui::testing::goBack();
        if (!result)
            return result.message();
        pass(kActionSeconds);
        return std::nullopt;
    }
    // Passes the given seconds in 0.1 s steps, settling after each, so timers fire in order.
    case Kind::Wait: pass(step.numbers[0]); return std::nullopt;
    case Kind::Clock: return setClock(step.text);
    case Kind::Expect: return expect(step.text);
    case Kind::ExpectExact: return expectExact(step.text);
    case Kind::ExpectNot: return expectNot(step.text);
    case Kind::Png: return writePicture(step.text, step.line);
    case Kind::Open: return open(step);
    case Kind::Photo: {
        if (!waitFor([] { return ui::testing::visibleImagePicker() != nullptr; }))
            return std::string("no photo picker is shown");
        auto image = ui::Image::named(step.text);
        if (!image)
            return ns::format("the app has no image \"%s\"", step.text);
        auto result = ui::testing::pickImage(image);
        if (!result)
            return result.message();
        pass(kActionSeconds);
        return std::nullopt;
    }
    case Kind::LatestVersion:
    case Kind::ServerError:
    case Kind::ServerReply:
    case Kind::ServerProxyLogin:
    case Kind::ServerProxyLoginNTLM:
    case Kind::ServerSilent:
    case Kind::ServerLoseAnswer:
    case Kind::ServerClockWrong: return scriptServer(step);
    case Kind::LongPress: return press(step.text, kLongPressSeconds, step);
    case Kind::LongPressAt: return pressAt(step.numbers[0], step.numbers[1], kLongPressSeconds);
    case Kind::Hold: return press(step.text, step.numbers[0], step);
    case Kind::Drag: return drag(step);
    case Kind::Offline:
    case Kind::Online:
        // The flag is global and stays set until an online step or the destructor.
        sc::NetworkConditions::setOffline(step.kind == Kind::Offline);
        settle();
        return std::nullopt;
    case Kind::Kill: return kill(step);
    case Kind::Rotate: {
        const std::map<std::string, ui::DeviceOrientation> ways{
            {"portrait", ui::DeviceOrientation::Portrait},
            {"upside-down", ui::DeviceOrientation::PortraitUpsideDown},
            {"landscape-left", ui::DeviceOrientation::LandscapeLeft},
            {"landscape-right", ui::DeviceOrientation::LandscapeRight},
        };
        // Any orientation name outside the map makes ways.at throw std::out_of_range.
        ui::Device::currentDevice()->setOrientation(ways.at(step.text));
        pass(kActionSeconds);
        return std::nullopt;
    }
    case Kind::LocationError:
        cl::LocationProvider::scriptFailure(cl::kErrorNetwork);
        settle();
        return std::nullopt;
    case Kind::Default: {
        // A number in the step stores an integer, cut toward zero; otherwise the text is stored.
        // The defaults key is the step's option.
        const ns::Value value = step.numbers.empty()
                                    ? ns::Value(step.text)
                                    : ns::Value(static_cast<long long>(step.numbers.front()));
        ns::UserDefaults::standardUserDefaults()->setObject(value, step.option);
        settle();
        return std::nullopt;
    }
    }
    return problem;
}

std::optional<std::string> ScriptRunner::kill(const Script::Step& step)
{
    // With no restart callback a kill step always fails.
    if (!m_options.restart)
        return std::string("this run cannot start the program again");
    // A person kills the app after seeing the screen: by then the chat's archive writer has
    // stored what the screen shows.
    settle();
    if (!waitFor([] { return !DialogArchive::shared().isWriting(); }))
        return std::string("the chat's archive is still being written");
    // Flushed so the picture lines printed so far reach the stream before the program starts
    // again.
    m_out.flush();
    // Any string restart returns, an empty one included, becomes an engaged optional and so counts
    // as the step's failure.
    return m_options.restart(step.line, ns::Date::now());
}

std::optional<std::string> ScriptRunner::launch()
{
    if (!m_launched) {
        m_launched = true;
        // Only the first launch step starts the app; later ones send it through background and
        // foreground.
        ui::ApplicationLifecycle::launch();
    } else {
        // The app goes to the background and comes back: it becomes active anew.
        ui::ApplicationLifecycle::enterBackground();
        // Lets the app finish its background work before it comes back.
        settle();
        ui::ApplicationLifecycle::enterForeground();
    }
    pass(kActionSeconds);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::login()
{
    // A login models an earlier run, so once the app has launched it is refused.
    if (m_launched)
        return std::string("\"login\" stands for a login on an earlier run: it comes before "
                           "\"launch\"");
    auto demo = std::make_shared<DemoLogin>(m_options.localServer);
    struct Outcome {
        bool done = false;
        std::optional<std::string> error;
    };
    // Shared with the callback, so a callback that comes after the time-out still writes to live
    // memory.
    auto outcome = std::make_shared<Outcome>();
    demo->start([outcome](std::optional<std::string> error) {
        outcome->done = true;
        outcome->error = std::move(error);
    });
    // Pumps in real time only; no clock time passes while login waits.
    if (!ns::testing::pumpMainLoopUntil([outcome] { return outcome->done; }, kLoginTimeout))
        return std::string("the demo account's login got no answer");
    settle();
    return outcome->error;
}

std::optional<std::string> ScriptRunner::tap(const std::string& text)
{
    Target target;
    // Assigned on each try, so target holds what the screen showed when the condition held.
    if (!waitFor([&] { return (target = findTarget(text)).view || target.element; }))
        return ns::format("nothing on the screen shows \"%s\"", text);
    auto result = target.view ? ui::testing::tap(target.view) : ui::testing::tap(target.element);
    if (!result)
        return result.message();
    pass(kActionSeconds);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::press(const std::string& text, double seconds,
                                               const Script::Step& step)
{
    Target target;
    if (!waitFor([&] { return (target = findTarget(text)).view || target.element; }))
        return ns::format("nothing on the screen shows \"%s\"", text);
    std::optional<std::string> pictureProblem;
    // Runs while the finger is down: clock time passes first, then the step's picture, so the
    // picture shows the pressed state.
    auto holdDown = [&] {
        pass(seconds);
        if (!step.option.empty())
            pictureProblem = writePicture(step.option, step.line);
    };
    ui::testing::Result result = ui::testing::Result::success();
    if (target.view) {
        result = ui::testing::press(target.view, holdDown);
    } else {
        // An element has no view of its own: the finger goes on its frame in its container.
        auto container =
            std::dynamic_pointer_cast<ui::View>(target.element->accessibilityContainer());
        auto window = container ? container->window() : nullptr;
        if (!window)
            return ns::format("what shows \"%s\" is in no window", text);
        const ui::Rect frame = target.element->accessibilityFrame();
        result = ui::testing::pressAt(window, ui::Point{frame.midX(), frame.midY()}, holdDown);
    }
    if (!result)
        return result.message();
    // A failed press is reported before a failed picture.
    if (pictureProblem)
        return pictureProblem;
    pass(kActionSeconds);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::pressAt(double x, double y, double seconds)
{
    settle();
    auto window = ui::testing::keyWindow();
    if (!window)
        return std::string("no window is shown");
    // Clock time passes while the finger is down, so long-press recognizers driven by the manual
    // clock can fire.
    auto result = ui::testing::pressAt(window, ui::Point{x, y}, [this, seconds] { pass(seconds); });
    if (!result)
        return result.message();
    pass(kActionSeconds);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::drag(const Script::Step& step)
{
    settle();
    auto window = ui::testing::keyWindow();
    if (!window)
        return std::string("no window is shown");
    // The numbers are start x, start y, end x, end y, and the size is their difference: from
    // 100,400 to 100,200 gives 0,-200, split into 12 moves of about -16.7 each.
    const std::vector<double>& points = step.numbers;
    std::optional<std::string> pictureProblem;
    auto result = ui::testing::dragFrom(
        window, ui::Point{points[0], points[1]},
        ui::Size{points[2] - points[0], points[3] - points[1]}, kDragMoves, [&] {
            // Called from inside dragFrom; a picture is written only when the step names one.
            if (!step.option.empty())
                pictureProblem = writePicture(step.option, step.line);
        });
    if (!result)
        return result.message();
    if (pictureProblem)
        return pictureProblem;
    pass(kActionSeconds);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::scriptServer(const Script::Step& step)
{
    using Kind = Script::Kind;
    // Every server step needs the in-process server; without it the step fails with the step as
    // written.
    if (!m_options.localServer)
        return ns::format("there is no in-process server for \"%s\"", step.source);
    devserver::Server& server = m_options.localServer->server();
    switch (step.kind) {
    case Kind::LatestVersion: m_options.localServer->setLatestVersion(step.text); break;
    case Kind::ServerError:
        // Each later request on the path gets status 500 with a short text body.
        server.reply(step.text, devserver::Reply::text("server-error step", kServerErrorStatus));
        break;
    case Kind::ServerReply: server.reply(step.text, devserver::Reply::json(step.option)); break;
    case Kind::ServerProxyLogin: {
        auto challenge = devserver::Reply::text("server-proxy-login step", kProxyLoginStatus);
        // A Basic challenge, so the app must answer the proxy login before it reaches the path.
        challenge.headers = {{"Proxy-Authenticate", "Basic realm=\"Gateway\""}};
        server.reply(step.text, challenge);
        break;
    }
    case Kind::ServerProxyLoginNTLM: {
        // The stand-in's own NTLM check stands in front of what the path answered so far.
        auto inner = server.handlerFor(step.text);
        if (!inner)
            return ns::format("the in-process server does not answer \"%s\"", step.text);
        // The proxy account the guard checks the app's NTLM exchange against.
        devserver::NTLMAuthenticator::Options account;
        account.party = devserver::NTLMAuthenticator::Party::Proxy;
        account.user = "pat";
        account.password = "open";
        account.domain = "CLINIC";
        server.handle(step.text, devserver::NTLMAuthenticator(account).guard(std::move(*inner)));
        break;
    }
    // The request is held without any answer; busy() does not wait on such held transfers.
    case Kind::ServerSilent: server.reply(step.text, devserver::Reply::neverAnswer()); break;
    case Kind::ServerLoseAnswer: {
        // The path's own handler does its work; only its answer is lost on the way back.
        auto inner = server.handlerFor(step.text);
        if (!inner)
            return ns::format("the in-process server does not answer \"%s\"", step.text);
        server.handle(step.text,
                      [inner = std::move(*inner)](const devserver::LoggedRequest& request) {
                          inner(request);
                          return devserver::Reply::neverAnswer();
                      });
        break;
    }
    case Kind::ServerClockWrong: {
        m_options.localServer->setClockWrong();
        // The app heeds the clock checks only against the production server; the stand-in
        // already answers at both of the settings' addresses.
        const auto& setting = BrimolaSetting::sharedSetting();
        // Copies the current parameters, or starts from an empty dictionary, sets the production
        // flag and writes the result back, leaving the other keys as they were.
        ns::Dictionary params = setting->params().value_or(ns::Dictionary()).copy();
        params.set(BrimolaSetting::kProductionKey, true);
        setting->setParams(params);
        break;
    }
    // Not reached from perform(), which sends only server kinds here.
    default: return ns::format("\"%s\" is no server step", step.source);
    }
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::pick(int row, int component)
{
    std::shared_ptr<ui::PickerView> picker;
    // Takes the first picker found; a screen with several pickers always gets the first one.
    if (!waitFor([&] { return (picker = ui::testing::findFirst<ui::PickerView>()) != nullptr; }))
        return std::string("no picker is on the screen");
    auto result = ui::testing::pickRow(picker, row, component);
    if (!result)
        return result.message();
    pass(kActionSeconds);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::chooseAlert(const std::string& button)
{
    // Waits for an alert or sheet before looking for the button by its title.
    if (!waitFor([] { return ui::testing::visibleAlert() != nullptr; }))
        return std::string("no alert or sheet is shown");
    auto result = ui::testing::chooseAlertButton(button);
    if (!result)
        return result.message();
    pass(kActionSeconds);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::open(const Script::Step& step)
{
    settle();
    auto shown = ui::testing::visibleViewController();
    // A screen can be opened only by a push, so the shown screen needs a navigation controller.
    auto navigation = shown ? shown->navigationController() : nullptr;
    if (!navigation)
        return std::string("the screen shown has no navigation stack to push onto");
    // A set-up of a tab's own screen while it is shown (a grid's function without an icon) is
    // done on it, as a person meets it: the app never pushes a tab's root screen again.
    const bool setUpShown =
        shown->className() == step.text && setsUpTabScreen(step.text, step.option);
    // Otherwise a new instance is made from the registry by class name.
    auto screen = setUpShown ? shown : ZolViewController::controllerInstance(step.text);
    if (!screen)
        return ns::format("no screen is registered as \"%s\"", step.text);
    if (!step.option.empty()) {
        // A set-up option needs a number, read from the step's first number.
        if (auto problem =
                setUpScreen(*screen, step.option, static_cast<int64_t>(step.numbers.front())))
            return problem;
    }
    if (!setUpShown) {
        // Pushed animated, with animations instant, and finishPushedScreen then runs on the pushed
        // screen.
        navigation->pushViewController(screen, true);
        finishPushedScreen(*screen);
    }
    pass(kActionSeconds);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::setClock(const std::string& text)
{
    // A malformed or rolled-over moment fails the step and leaves the clock untouched.
    std::optional<ns::Date> moment = clockMoment(text);
    if (!moment)
        return ns::format("\"%s\" is no moment of the calendar", text);
    // The clock jumps at once, without steps, and settling afterwards lets the timers now due
    // fire.
    m_clock->set(*moment);
    settle();
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::expect(const std::string& text)
{
    // Matches on part of the text and waits up to the wait time-out for it.
    if (!waitFor([&] { return shows(text); }))
        return ns::format("nothing on the screen shows \"%s\"", text);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::expectExact(const std::string& text)
{
    // A longer text that contains this one (a label behind a cover) is no match.
    if (!waitFor(
            [&] { return ui::testing::findByText(text) || ui::testing::findElementByText(text); }))
        return ns::format("nothing on the screen shows exactly \"%s\"", text);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::expectNot(const std::string& text)
{
    // Checks once after settling, without waiting, so a text that shows up later does not fail the
    // step.
    settle();
    if (shows(text))
        return ns::format("the screen shows \"%s\"", text);
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::writePicture(const std::string& name, int line)
{
    // A name may be written only once per run; the message gives the line that wrote it first.
    if (auto earlier = m_pictureLines.find(name); earlier != m_pictureLines.end())
        return ns::format("the picture \"%s\" was already written at line %d", name,
                          earlier->second);
    settle();
    std::error_code error;
    // An error making the folder is ignored here; it shows up when renderScreen fails to write.
    std::filesystem::create_directories(m_options.outputDirectory, error);
    // For example, prefix "04-home" and name "menu" give "04-home-menu.png".
    const std::string file = m_options.picturePrefix + "-" + name + ".png";
    const std::string path = (std::filesystem::path(m_options.outputDirectory) / file).string();
    if (auto failure = ui::testing::renderScreen(path))
        return ns::format("the screen cannot be written to \"%s\": %s", path,
                          failure->localizedDescription());
    m_pictures[name] = path;
    m_pictureLines[name] = line;
    // One line per picture: the file name, two spaces, then the screen name.
    m_out << file << "  " << screenName() << "\n";
    m_out.flush();
    return std::nullopt;
}

void ScriptRunner::settle()
{
    // A real-time cap on the loop, so a transfer that never ends cannot hold the run.
    const auto limit = std::chrono::steady_clock::now() + kSettleLimit;
    int calm = 0;
    while (calm < kCalmPasses) {
        const int handled = ns::testing::drainMainLoop();
        // Handled work or a busy app resets the count, so the loop ends only after three quiet
        // passes in a row.
        calm = handled > 0 || busy(m_options.localServer) ? 0 : calm + 1;
        if (std::chrono::steady_clock::now() >= limit) {
            ns::log("script: the app did not fall quiet within %lld s; going on",
                    static_cast<long long>(kSettleLimit.count()));
            break;
        }
        // No wait after the final quiet pass.
        if (calm < kCalmPasses)
            ns::RunLoop::main()->runOnce(kCalmWait);
    }
    // Runs even when the limit was hit, so a picture always shows the latest drawing.
    ui::testing::flushDisplay();
}

void ScriptRunner::pass(double seconds)
{
    settle();
    // For example, 0.5 s is 500,000,000 ns and gives five 0.1 s steps, and 0.25 s gives 0.1, 0.1
    // and 0.05. Zero or less gives no step, only the first settle.
    long long left = std::llround(seconds * kNanosecondsPerSecond);
    while (left > 0) {
        const long long step = std::min(kTimeStepNanoseconds, left);
        // Each step is turned back into seconds on its own; counting down in integers keeps the
        // total exact.
        m_clock->advance(double(step) / kNanosecondsPerSecond);
        left -= step;
        settle();
    }
}

bool ScriptRunner::waitFor(const std::function<bool()>& condition)
{
    // The deadline is in real time; no clock time passes while waiting.
    const auto deadline = std::chrono::steady_clock::now() + m_options.waitTimeout;
    while (true) {
        settle();
        // The condition is tested before the deadline, so a condition met on the last try still
        // counts.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A 10 ms real-time wait between tries lets other threads, such as transfers, make
        // progress.
        ns::RunLoop::main()->runOnce(std::chrono::milliseconds(10));
    }
}
