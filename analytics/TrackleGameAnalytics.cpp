/*
 * Keeps per-level play time and turns level, payment, item and bonus calls into game events sent
 * through TrackleEvent::gameEvent. Each level name maps to a TYGameLevel holding the seconds
 * played (du), the time its current stretch began (ts) and whether it is running; m_runningLevel
 * and m_lastLevel track which level is being played and which came before. The static interface
 * forwards to one shared instance whose application observers bank the running stretch on resign
 * or terminate and restart it on becoming active, gated by m_applicationActive. All state sits
 * under m_mutex: each operation collects its events in an Events list while locked and records
 * them after the lock is released.
 */
#include "analytics/TrackleGameAnalytics.h"

#include <cmath>

#include "analytics/TYANBaseEvent.h"
#include "analytics/TYGameLevel.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleShared.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

// The level event id and the attribute key naming a level share the same text, kept as two
// constants.
constexpr const char* kLevelEvent = "level";
constexpr const char* kLevelKey = "level";
constexpr const char* kUserLevelKey = "user_level";
// Stretches of play this short are not counted.
constexpr double kMinimumStretch = 0.001;

// Seconds since 1970 as a double; ts and du stay in seconds until calculateDurationLocked converts
// du for the report.
double now()
{
    return ns::Date::now().timeIntervalSince1970();
}

// A text with something besides blanks and tabs (line ends count as something).
std::optional<std::string> validName(const ns::Value& name)
{
    const std::string* text = name.ifString();
    if (!text || ns::text::trimWhitespace(*text).empty())
        return std::nullopt;
    return *text;
}

// Money and coins in cents, truncated toward zero.
int64_t cents(double amount)
{
    // For example 1.999 gives 199.9 and then 199; -0.004 gives -0.4 and then 0, so tiny negatives
    // pass the checks that ask for at least 0 cents.
    return static_cast<int64_t>(std::trunc(amount * 100));
}

} // namespace

std::shared_ptr<TrackleGameAnalytics> TrackleGameAnalytics::sharedInstance()
{
    // A per-test reset drops the instance and its observers.
    static ns::NoDestructor<TrackleShared<TrackleGameAnalytics>> shared([](const auto& instance) {
        ns::NotificationCenter::defaultCenter().removeObserver(instance.get());
    });
    // The factory runs only when no instance is held; the observers capture a weak pointer so they
    // never keep the instance alive, and a notification after it is gone does nothing.
    return shared->get([] {
        auto instance = std::make_shared<TrackleGameAnalytics>(Key{});
        auto& center = ns::NotificationCenter::defaultCenter();
        const auto& application = ui::Application::sharedApplication();
        std::weak_ptr<TrackleGameAnalytics> weak = instance;
        // Becoming active restarts the running level's stretch from now and re-enables counting.
        center.addObserver(instance, ui::kApplicationDidBecomeActiveNotification, application,
                           [weak](const ns::Notification&) {
                               if (auto locked = weak.lock())
                                   locked->updateLevelTimestamp();
                           });
        // Resigning and terminating both bank the running stretch and stop counting until the next
        // activation.
        for (const char* name : {ui::kApplicationWillResignActiveNotification,
                                 ui::kApplicationWillTerminateNotification}) {
            center.addObserver(instance, name, application, [weak](const ns::Notification&) {
                if (auto locked = weak.lock())
                    locked->updateLevelDuration();
            });
        }
        return instance;
    });
}

TrackleGameAnalytics::TrackleGameAnalytics(Key) {}

TrackleGameAnalytics::~TrackleGameAnalytics()
{
    // Removes the observers registered against this instance in sharedInstance.
    ns::NotificationCenter::defaultCenter().removeObserver(this);
}

// MARK: The public interface

void TrackleGameAnalytics::startLevel(const ns::Value& level)
{
    // Each public class operation forwards to the shared instance, creating it and its observers
    // on first use.
    sharedInstance()->levelStart(level);
}

void TrackleGameAnalytics::finishLevel(const ns::Value& level)
{
    sharedInstance()->levelFinish(level, true);
}

void TrackleGameAnalytics::failLevel(const ns::Value& level)
{
    sharedInstance()->levelFinish(level, false);
}

void TrackleGameAnalytics::pauseLevel(const ns::Value& level)
{
    sharedInstance()->levelPause(level);
}

void TrackleGameAnalytics::resumeLevel(const ns::Value& level)
{
    sharedInstance()->levelResume(level);
}

bool TrackleGameAnalytics::validLevel(const ns::Value& level)
{
    return validName(level).has_value();
}

void TrackleGameAnalytics::pay(double cash, int32_t source, double coin)
{
    sharedInstance()->recordPay(cash, source, coin);
}

void TrackleGameAnalytics::pay(double cash, int32_t source, const ns::Value& item, int32_t amount,
                               double price)
{
    sharedInstance()->recordPay(cash, source, item, amount, price);
}

void TrackleGameAnalytics::buy(const ns::Value& item, int32_t amount, double price)
{
    sharedInstance()->recordBuy(item, amount, price);
}

void TrackleGameAnalytics::use(const ns::Value& item, int32_t amount, double price)
{
    sharedInstance()->recordUse(item, amount, price);
}

void TrackleGameAnalytics::bonus(double coin, int32_t source)
{
    sharedInstance()->recordBonus(coin, source);
}

void TrackleGameAnalytics::bonus(const ns::Value& item, int32_t amount, double price,
                                 int32_t source)
{
    sharedInstance()->recordBonus(item, amount, price, source);
}

void TrackleGameAnalytics::setUserLevelId(int32_t level)
{
    // The number goes in as decimal text, e.g. 7 becomes "7", which always passes validName.
    sharedInstance()->changeUserLevel(std::to_string(level));
}

void TrackleGameAnalytics::setUserLevel(const ns::Value&)
{
    // Only logs a warning; the level given is ignored and nothing is stored.
    ns::log("%@", "TYLOG: WARNING setUserLevel is deprecated, please use setUserLevelId: API");
}

void TrackleGameAnalytics::setUserID(const ns::Value&, int32_t, int32_t, const ns::Value&)
{
    ns::log("%@", "TYLOG: WARNING setUserID: is deprecated, please use active user relevant APIs");
}

void TrackleGameAnalytics::profileSignInWithPUID(const ns::Value& puid)
{
    TrackleSession::profileSignInPUID(puid);
}

void TrackleGameAnalytics::profileSignInWithPUID(const ns::Value& puid, const ns::Value& provider)
{
    TrackleSession::profileSignInPUID(puid, provider);
}

void TrackleGameAnalytics::profileSignOff()
{
    TrackleSession::profileSignOff();
}

std::optional<ns::Dictionary> TrackleGameAnalytics::userInfo()
{
    // Always none.
    return std::nullopt;
}

// MARK: Levels

void TrackleGameAnalytics::levelStart(const ns::Value& level)
{
    // Invalid names send nothing and change nothing.
    std::optional<std::string> name = validName(level);
    if (!name)
        return;
    Events events;
    {
        std::lock_guard lock(m_mutex);
        // m_lastLevel moves to the previous running level when a different level starts, or when
        // none was recorded yet. Example: running "a", starting "b" gives last "a", running "b",
        // and the pending stretch of "a" is banked below.
        if (m_runningLevel != name || !m_lastLevel)
            m_lastLevel = m_runningLevel;
        m_runningLevel = name;
        if (m_lastLevel && m_lastLevel != name)
            updateDurationLocked(*m_lastLevel);
        // Starting a level again starts its time from 0; a paused one stays paused.
        if (auto found = m_levels.find(*name); found != m_levels.end())
            found->second->setDu(0);
        else
            m_levels[*name] = TYGameLevel::levelWithName(*name);
        // Status "0" marks a start; as a level event it carries its own level plus user_level when
        // one is set.
        ns::Dictionary attributes =
            withContext(ns::Dictionary{{kLevelKey, *name}, {"status", "0"}}, true);
        // Timing for this level restarts from now, after the banking above.
        updateTimestampLocked(*name);
        events.emplace_back(kLevelEvent, std::move(attributes));
    }
    // Recorded after the lock is released, so TrackleEvent::gameEvent never runs under m_mutex.
    record(events);
}

void TrackleGameAnalytics::levelFinish(const ns::Value& level, bool completed)
{
    Events events;
    {
        std::lock_guard lock(m_mutex);
        // A nil level means the running one; an explicit level must be valid text, and with no
        // running level the call ends with no event.
        std::optional<std::string> name = level.isNil() ? m_runningLevel : validName(level);
        if (!name || !validName(*name))
            return;
        finishLocked(*name, completed, events);
    }
    record(events);
}

void TrackleGameAnalytics::finishLocked(const std::string& level, bool completed, Events& events)
{
    // Adds the pending stretch first, so the reported duration includes time since the last stamp.
    int64_t duration = calculateDurationLocked(level);
    events.emplace_back(kLevelEvent, withContext(ns::Dictionary{{kLevelKey, level},
                                                                {"status", completed ? "1" : "-1"},
                                                                {"duration", duration}},
                                                 true));
    // The level's record is dropped; m_runningLevel keeps its name.
    m_levels.erase(level);
}

int64_t TrackleGameAnalytics::calculateLevelDuration(const std::string& level)
{
    std::lock_guard lock(m_mutex);
    return calculateDurationLocked(level);
}

int64_t TrackleGameAnalytics::calculateDurationLocked(const std::string& level)
{
    // Unknown levels report 0.
    auto found = m_levels.find(level);
    if (found == m_levels.end())
        return 0;
    TYGameLevel& record = *found->second;
    double stretch = now() - record.ts();
    // Only the running level, while marked running and while the application is active, gets time
    // since ts added; paused levels report du as it stands. Example: du 12.5 and ts 100.0 at now
    // 103.2 make du 15.7 before TYANBaseEvent::milliseconds converts it.
    if (level == m_runningLevel && record.running() && m_applicationActive &&
        stretch > kMinimumStretch)
        record.setDu(record.du() + stretch);
    return TYANBaseEvent::milliseconds(record.du());
}

void TrackleGameAnalytics::levelPause(const ns::Value& level)
{
    std::optional<std::string> name = validName(level);
    if (!name)
        return;
    std::lock_guard lock(m_mutex);
    pauseLocked(*name);
}

void TrackleGameAnalytics::pauseLocked(const std::string& level)
{
    // Banks the stretch before stopping, so the time up to the pause counts; an unknown level is
    // left unchanged.
    updateDurationLocked(level);
    if (auto found = m_levels.find(level); found != m_levels.end())
        found->second->setRunning(false);
}

void TrackleGameAnalytics::levelResume(const ns::Value& level)
{
    std::optional<std::string> name = validName(level);
    std::lock_guard lock(m_mutex);
    // Only levels already started can be resumed; unknown or invalid names do nothing.
    if (!name || !m_levels.contains(*name))
        return;
    // Restamping before marking it running keeps the paused time out of du.
    updateTimestampLocked(*name);
    m_levels[*name]->setRunning(true);
    // Switching levels makes the previous running level the last one and pauses it, banking its
    // stretch.
    if (m_runningLevel != name) {
        m_lastLevel = m_runningLevel;
        if (m_lastLevel)
            pauseLocked(*m_lastLevel);
    }
    m_runningLevel = name;
    // Runs whenever the last level differs from the resumed one, including a resume of the level
    // already running; pausing a level already stopped banks nothing and leaves its flag clear.
    if (m_lastLevel && m_lastLevel != name)
        pauseLocked(*m_lastLevel);
}

void TrackleGameAnalytics::updateLevelTimestamp(const std::string& level)
{
    std::lock_guard lock(m_mutex);
    updateTimestampLocked(level);
}

void TrackleGameAnalytics::updateLevelDuration(const std::string& level)
{
    std::lock_guard lock(m_mutex);
    updateDurationLocked(level);
}

void TrackleGameAnalytics::updateLevelTimestamp()
{
    std::lock_guard lock(m_mutex);
    // Counting is re-enabled before the restamp, so the running level's stretch starts now and the
    // inactive time is skipped.
    m_applicationActive = true;
    if (m_runningLevel)
        updateTimestampLocked(*m_runningLevel);
}

void TrackleGameAnalytics::updateLevelDuration()
{
    std::lock_guard lock(m_mutex);
    if (m_runningLevel)
        updateDurationLocked(*m_runningLevel);
    // Until the application is active again, nothing more is counted: a finish, a pause or a
    // second resign meanwhile must not count the inactive time or the banked stretch again.
    m_applicationActive = false;
}

void TrackleGameAnalytics::updateTimestampLocked(const std::string& level)
{
    // Only known levels with valid names get a new stamp.
    if (auto found = m_levels.find(level); found != m_levels.end() && validName(level))
        found->second->setTs(now());
}

void TrackleGameAnalytics::updateDurationLocked(const std::string& level)
{
    auto found = m_levels.find(level);
    // While the application is inactive the stretch was banked when it resigned.
    if (found == m_levels.end() || !validName(level) || !found->second->running() ||
        !m_applicationActive)
        return;
    TYGameLevel& record = *found->second;
    double stretch = now() - record.ts();
    // The stretch is seconds since ts; at or under kMinimumStretch, one millisecond, it is not
    // added.
    if (stretch > kMinimumStretch)
        record.setDu(record.du() + stretch);
}

void TrackleGameAnalytics::clean()
{
    std::lock_guard lock(m_mutex);
    // Drops every level record and the begin time; the running, last and user levels are kept.
    m_lastLevelBeginTime = 0;
    m_levels.clear();
}

// MARK: Money, items and the player

bool TrackleGameAnalytics::validPay(double cash, int32_t, double coin)
{
    // Cash must truncate to at least one cent and coin to no negative cents: cash 0.009 gives 0
    // cents and is refused, coin 0 is allowed. The source is not checked.
    return cents(cash) >= 1 && cents(coin) >= 0;
}

void TrackleGameAnalytics::recordPay(double cash, int32_t source, double coin)
{
    Events events;
    {
        std::lock_guard lock(m_mutex);
        payLocked(cash, source, coin, events);
    }
    record(events);
}

void TrackleGameAnalytics::recordPay(double cash, int32_t source, const ns::Value& item,
                                     int32_t amount, double price)
{
    // The coin value is what the items cost: 3 items at 1.5 give 4.5.
    const double coin = amount * price;
    Events events;
    {
        std::lock_guard lock(m_mutex);
        payLocked(cash, source, coin, events);
        // The buy event follows only a valid payment, under the same lock, so it comes after the
        // pay event in the list.
        if (validPay(cash, source, coin))
            itemLocked("buy", item, amount, price, events);
    }
    record(events);
}

void TrackleGameAnalytics::payLocked(double cash, int32_t source, double coin, Events& events)
{
    if (!validPay(cash, source, coin))
        return;
    // Cash and coin are sent in whole cents, with the running level and user level added.
    events.emplace_back(
        "pay", withContext(
                   ns::Dictionary{{"cash", cents(cash)}, {"source", source}, {"coin", cents(coin)}},
                   false));
}

void TrackleGameAnalytics::recordBuy(const ns::Value& item, int32_t amount, double price)
{
    Events events;
    {
        std::lock_guard lock(m_mutex);
        itemLocked("buy", item, amount, price, events);
    }
    record(events);
}

void TrackleGameAnalytics::recordUse(const ns::Value& item, int32_t amount, double price)
{
    Events events;
    {
        std::lock_guard lock(m_mutex);
        itemLocked("use", item, amount, price, events);
    }
    record(events);
}

void TrackleGameAnalytics::itemLocked(const char* eventID, const ns::Value& item, int32_t amount,
                                      double price, Events& events)
{
    std::optional<std::string> name = validName(item);
    // Needs a named item, a price of at least 0 and at least one item; otherwise nothing is added.
    if (!name || price < 0 || amount < 1)
        return;
    // Coins here are not cut to whole cents.
    events.emplace_back(eventID, withContext(ns::Dictionary{{"coin", amount * price * 100},
                                                            {"item", *name},
                                                            {"amount", amount}},
                                             false));
}

void TrackleGameAnalytics::recordBonus(double coin, int32_t source)
{
    Events events;
    {
        std::lock_guard lock(m_mutex);
        bonusLocked(coin, source, events);
    }
    record(events);
}

void TrackleGameAnalytics::recordBonus(const ns::Value& item, int32_t amount, double price,
                                       int32_t source)
{
    // Checked before locking with the same rules itemLocked applies, so a bad item sends neither
    // the bonus nor the buy event.
    if (!validName(item) || price < 0 || amount < 1)
        return;
    Events events;
    {
        std::lock_guard lock(m_mutex);
        // The bonus coin is amount times price, followed by a buy event for the items themselves.
        bonusLocked(amount * price, source, events);
        itemLocked("buy", item, amount, price, events);
    }
    record(events);
}

void TrackleGameAnalytics::bonusLocked(double coin, int32_t source, Events& events)
{
    // Zero cents is accepted; only amounts truncating below zero, e.g. -0.01, are skipped.
    if (cents(coin) < 0)
        return;
    events.emplace_back(
        "bonus",
        withContext(ns::Dictionary{{"coin", cents(coin)}, {"bonus_source", source}}, false));
}

void TrackleGameAnalytics::changeUserLevel(const ns::Value& level)
{
    std::optional<std::string> text = validName(level);
    if (!text)
        return;
    std::lock_guard lock(m_mutex);
    // Blank or non-text levels leave the stored user level unchanged.
    m_userLevel = std::move(text);
}

ns::Dictionary TrackleGameAnalytics::withContext(ns::Dictionary attributes, bool levelEvent) const
{
    // Reads m_userLevel and m_runningLevel, so every caller holds m_mutex; non-level events also
    // get the running level under "level", while level events already name their own.
    if (m_userLevel)
        attributes.set(kUserLevelKey, *m_userLevel);
    if (!levelEvent && m_runningLevel)
        attributes.set(kLevelKey, *m_runningLevel);
    return attributes;
}

void TrackleGameAnalytics::record(const Events& events)
{
    // Sent in list order, each as a game event with no duration.
    for (const auto& [eventID, attributes] : events)
        TrackleEvent::gameEvent(eventID, attributes);
}

// MARK: Properties

std::optional<std::string> TrackleGameAnalytics::runningLevel() const
{
    // Each accessor answers a copy taken under the lock.
    std::lock_guard lock(m_mutex);
    return m_runningLevel;
}

std::optional<std::string> TrackleGameAnalytics::lastLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_lastLevel;
}

std::optional<std::string> TrackleGameAnalytics::userLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_userLevel;
}

double TrackleGameAnalytics::lastLevelBeginTime() const
{
    std::lock_guard lock(m_mutex);
    return m_lastLevelBeginTime;
}

std::vector<std::string> TrackleGameAnalytics::levelNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    // Names come in the map's iteration order.
    for (const auto& [name, level] : m_levels)
        names.push_back(name);
    return names;
}
