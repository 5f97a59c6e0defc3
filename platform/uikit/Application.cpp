/*
 * Implements the one shared application, made on first use and reset before each test through a
 * per-test hook registered during static initialisation. Plain flags are atomics; the delegate,
 * background tasks, notification settings and the local-notification schedule sit under m_mutex.
 * The schedule is read lazily from its sandbox file, fire dates bound to a time zone are moved
 * into the device's zone when used, and each change is taken as a numbered snapshot under m_mutex
 * and written outside it under m_writeMutex, skipping any snapshot older than the last one
 * written. Status-bar changes run on the main thread and post notifications.
 */
#include "uikit/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/Calendar.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "foundation/Value.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/RemoteNotifications.h"
#include "uikit/Screen.h"
#include "uikit/URLSchemeRegistry.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// Runs during static initialisation so the per-test reset is registered once; reset() refers to it
// so the variable counts as used.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { Application::sharedApplication()->reset(); });
    return true;
}();

std::string scheduleFilePath()
{
    return ns::path::appendingPathComponent(ns::Sandbox::libraryDirectory(),
                                            Application::kLocalNotificationsFileName);
}

// The instant that shows, in `to`, the wall-clock time `date` shows in `from`.
ns::Date sameWallClockTime(ns::Date date, const ns::TimeZone& from, const ns::TimeZone& to)
{
    using ns::CalendarUnit;
    // The calendar fields stop at whole seconds, so the fraction is split off and added back;
    // floor keeps it non-negative, e.g. -1.25 gives 0.75. For example, 09:00:00.5 in a UTC+1 zone
    // becomes 09:00:00.5 in a UTC-5 zone, six hours later as an instant. When `to` cannot build
    // those fields, the date is returned unchanged.
    double seconds = date.timeIntervalSince1970();
    double fraction = seconds - std::floor(seconds);
    auto fields = ns::Calendar(from).components(
        CalendarUnit::era | CalendarUnit::year | CalendarUnit::month | CalendarUnit::day |
            CalendarUnit::hour | CalendarUnit::minute | CalendarUnit::second,
        date);
    auto moved = ns::Calendar(to).dateFromComponents(fields);
    return moved ? moved->addingTimeInterval(fraction) : date;
}

} // namespace

const std::shared_ptr<Application>& Application::sharedApplication()
{
    static ns::NoDestructor<std::shared_ptr<Application>> application(
        std::make_shared<Application>(Key{}));
    return *application;
}

Application::Application(Key) {}

Application::~Application() = default;

std::shared_ptr<ApplicationDelegate> Application::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void Application::setDelegate(const std::shared_ptr<ApplicationDelegate>& delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

Application::BackgroundTaskIdentifier
Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> expirationHandler)
{
    std::lock_guard lock(m_mutex);
    // Identifiers start at 1 and only grow, so none equals kBackgroundTaskInvalid and an ended
    // task's identifier is never handed out again.
    BackgroundTaskIdentifier identifier = m_nextTask++;
    m_tasks.push_back(BackgroundTask{identifier, std::move(expirationHandler)});
    return identifier;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_tasks, [identifier](const BackgroundTask& task) {
        return task.identifier == identifier;
    });
}

std::vector<Application::BackgroundTaskIdentifier> Application::backgroundTasks() const
{
    std::lock_guard lock(m_mutex);
    std::vector<BackgroundTaskIdentifier> identifiers;
    for (const BackgroundTask& task : m_tasks)
        identifiers.push_back(task.identifier);
    return identifiers;
}

void Application::expireBackgroundTasks()
{
    // Copies taken under the lock, so tasks a handler ends or begins do not change which handlers
    // this call runs.
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(m_mutex);
        for (const BackgroundTask& task : m_tasks)
            handlers.push_back(task.expirationHandler);
    }
    // Outside the lock: a handler ends its task, or begins another.
    for (const auto& handler : handlers) {
        if (handler)
            handler();
    }
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    return Window::windows();
}

std::shared_ptr<Window> Application::keyWindow() const
{
    return Window::keyWindow();
}

InterfaceOrientation Application::statusBarOrientation() const
{
    return static_cast<InterfaceOrientation>(m_statusBarOrientation.load());
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool)
{
    ns::assertMainThread();
    auto old = statusBarOrientation();
    if (orientation == old)
        return;
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::Dictionary willInfo;
    // The will notification carries the new orientation and the did notification the old one; the
    // stored value changes between the two posts, so observers of the first still read the old
    // orientation.
    willInfo.set(kApplicationStatusBarOrientationUserInfoKey, static_cast<int64_t>(orientation));
    center.post(kApplicationWillChangeStatusBarOrientationNotification, shared_from_this(),
                willInfo);
    m_statusBarOrientation.store(static_cast<int>(orientation));
    ns::Dictionary didInfo;
    didInfo.set(kApplicationStatusBarOrientationUserInfoKey, static_cast<int64_t>(old));
    center.post(kApplicationDidChangeStatusBarOrientationNotification, shared_from_this(), didInfo);
}

Rect Application::statusBarFrame() const
{
    ns::assertMainThread();
    auto key = Window::keyWindow();
    // Only a key window that hides the status bar gives the zero rectangle; with no key window the
    // bar is laid out.
    if (key && key->isStatusBarHidden())
        return Rect();
    Size screen = Screen::mainScreen()->bounds().size;
    constexpr double kBar = Screen::kStatusBarHeight;
    // With a 20-point bar on a 320x480 screen: portrait (0,0,320,20), upside down (0,460,320,20),
    // landscape left (0,0,20,480), landscape right (300,0,20,480).
    switch (statusBarOrientation()) {
    case InterfaceOrientation::PortraitUpsideDown:
        return Rect(0, screen.height - kBar, screen.width, kBar);
    case InterfaceOrientation::LandscapeLeft: return Rect(0, 0, kBar, screen.height);
    case InterfaceOrientation::LandscapeRight:
        return Rect(screen.width - kBar, 0, kBar, screen.height);
    default: return Rect(0, 0, screen.width, kBar);
    }
}

bool Application::canOpenURL(const std::string& url) const
{
    return URLSchemeRegistry::shared().canOpenURL(url);
}

bool Application::openURL(const std::string& url)
{
    return URLSchemeRegistry::shared().openURL(url);
}

void Application::registerForRemoteNotificationTypes(unsigned types)
{
    (void)types;
    RemoteNotifications::registrationRequested();
}

void Application::registerForRemoteNotifications()
{
    RemoteNotifications::registrationRequested();
}

void Application::registerUserNotificationSettings(const UserNotificationSettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_userNotificationSettings = settings;
}

std::optional<UserNotificationSettings> Application::currentUserNotificationSettings() const
{
    std::lock_guard lock(m_mutex);
    return m_userNotificationSettings;
}

void Application::deliverDeviceToken(const ns::Data& token)
{
    // Set before the delegate hears and even with no delegate, so a delegate asking
    // isRegisteredForRemoteNotifications during the callback already sees true.
    m_registeredForRemote.store(true);
    if (auto delegate = this->delegate())
        delegate->didRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::deliverRegistrationError(const ns::Error& error)
{
    if (auto delegate = this->delegate())
        delegate->didFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::deliverRemoteNotification(const ns::Dictionary& payload)
{
    if (auto delegate = this->delegate())
        delegate->didReceiveRemoteNotification(*this, payload);
}

void Application::scheduleLocalNotification(const LocalNotification& notification)
{
    // Raises for user info that cannot be stored, before anything changes.
    (void)notification.propertyList();
    ScheduleSnapshot snapshot;
    {
        std::lock_guard lock(m_mutex);
        // The time-zone move runs first, so the snapshot holds any moved fire dates together with
        // the new notification.
        followDefaultTimeZone();
        loadedSchedule().push_back(notification);
        snapshot = snapshotSchedule();
    }
    writeSchedule(snapshot);
}

void Application::cancelLocalNotification(const LocalNotification& notification)
{
    ScheduleSnapshot snapshot;
    {
        std::lock_guard lock(m_mutex);
        bool moved = followDefaultTimeZone();
        auto& schedule = loadedSchedule();
        auto found = std::find(schedule.begin(), schedule.end(), notification);
        // Nothing is written only when nothing matched and no fire date moved; a move alone still
        // rewrites the file.
        if (found == schedule.end() && !moved)
            return;
        if (found != schedule.end())
            schedule.erase(found);
        snapshot = snapshotSchedule();
    }
    writeSchedule(snapshot);
}

void Application::cancelAllLocalNotifications()
{
    ScheduleSnapshot snapshot;
    {
        std::lock_guard lock(m_mutex);
        auto& schedule = loadedSchedule();
        // An empty schedule leaves the file untouched.
        if (schedule.empty())
            return;
        schedule.clear();
        snapshot = snapshotSchedule();
    }
    writeSchedule(snapshot);
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const
{
    std::vector<LocalNotification> schedule;
    std::optional<ScheduleSnapshot> snapshot;
    {
        std::lock_guard lock(m_mutex);
        // Even this reader writes the file when fire dates moved, so the stored schedule follows
        // the device's zone; the caller gets a copy, not the internal vector.
        if (followDefaultTimeZone())
            snapshot = snapshotSchedule();
        schedule = loadedSchedule();
    }
    if (snapshot)
        writeSchedule(*snapshot);
    return schedule;
}

std::vector<LocalNotification>& Application::loadedSchedule() const
{
    if (m_schedule)
        return *m_schedule;
    // Needs m_mutex held. The vector exists before any reading, so a missing or unreadable file
    // still leaves a loaded, empty schedule that is not read again until reset().
    m_schedule.emplace();
    std::string path = scheduleFilePath();
    if (!ns::FileManager::defaultManager().fileExistsAtPath(path))
        return *m_schedule;
    std::optional<ns::Error> error;
    auto stored = ns::PropertyListSerialization::propertyListWithContentsOfFile(path, &error);
    if (!stored || !stored->isArray()) {
        // Kept beside for inspection; the schedule starts empty.
        ns::log("Application: the local notifications in \"%s\" cannot be read (%s); the file "
                "is kept as \"%s.corrupt\"",
                path, error ? error->localizedDescription() : std::string("not a list"), path);
        std::rename(path.c_str(), (path + ".corrupt").c_str());
        return *m_schedule;
    }
    // Entries that do not parse are logged and skipped; the rest keep their order.
    for (const auto& entry : stored->asArray()) {
        if (auto notification = LocalNotification::fromPropertyList(entry))
            m_schedule->push_back(std::move(*notification));
        else
            ns::log("Application: a stored local notification in \"%s\" is not one: %@", path,
                    entry);
    }
    return *m_schedule;
}

bool Application::followDefaultTimeZone() const
{
    auto& schedule = loadedSchedule();
    ns::TimeZone device = ns::TimeZone::defaultTimeZone();
    bool moved = false;
    for (auto& notification : schedule) {
        const auto& zone = notification.timeZone();
        auto fireDate = notification.fireDate();
        // Notifications with no zone or fire date, or already in the device's zone, are left
        // alone; moved ones also take the device's zone, so a second pass moves nothing.
        if (!zone || !fireDate || *zone == device)
            continue;
        notification.setFireDate(sameWallClockTime(*fireDate, *zone, device));
        notification.setTimeZone(device);
        moved = true;
    }
    return moved;
}

Application::ScheduleSnapshot Application::snapshotSchedule() const
{
    ScheduleSnapshot snapshot;
    for (const auto& notification : loadedSchedule())
        snapshot.list.push_back(notification.propertyList());
    snapshot.path = scheduleFilePath();
    // Versions rise under m_mutex, so they follow the order in which the schedule changed even if
    // the writes run in another order.
    snapshot.version = ++m_scheduleVersion;
    return snapshot;
}

void Application::writeSchedule(const ScheduleSnapshot& snapshot) const
{
    std::lock_guard lock(m_writeMutex);
    // A thread that snapshotted earlier but reaches the write later finds a newer version already
    // written and skips, so the file never goes back to an older schedule.
    if (snapshot.version <= m_writtenVersion)
        return;
    std::optional<ns::Error> error;
    if (!ns::PropertyListSerialization::writePropertyList(snapshot.list, snapshot.path,
                                                          ns::PropertyListFormat::Binary, &error))
        ns::log("Application: cannot store the local notifications in \"%s\": %s", snapshot.path,
                error ? error->localizedDescription() : std::string("unknown error"));
    // The version counts as written even when the write failed; only a later change writes again.
    m_writtenVersion = snapshot.version;
}

void Application::reset()
{
    (void)kRegisteredReset;
    m_state.store(State::Inactive);
    m_badgeNumber.store(0);
    m_idleTimerDisabled.store(false);
    m_networkActivityVisible.store(false);
    m_registeredForRemote.store(false);
    m_statusBarOrientation.store(static_cast<int>(InterfaceOrientation::Portrait));
    m_statusBarStyle.store(0);
    // m_nextTask, m_scheduleVersion and m_writtenVersion are not reset, so task identifiers and
    // snapshot versions keep rising across resets; clearing m_schedule makes its next use read the
    // file again.
    std::lock_guard lock(m_mutex);
    m_delegate.reset();
    m_tasks.clear();
    m_userNotificationSettings.reset();
    m_schedule.reset();
}

} // namespace ui
