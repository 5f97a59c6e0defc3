#pragma once

// The analytics client's interface for games: level progress (started, finished, failed, with
// the time actually played), payments, purchases, item use, bonuses and the player's level, each
// recorded as a game attribute event (TrackleEvent::gameEvent), and the profile sign-in calls
// passed on to the session layer. Play time is measured per level in memory; the running level's
// clock stops while the application is inactive.
//
// The public interface is the class operations; each hands the call to the shared instance,
// whose counterparts carry the same words (startLevel → levelStart, pay → recordPay, the
// player-level setter → changeUserLevel). Safe from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"

class TYGameLevel;

class TrackleGameAnalytics : public ns::Object,
                             public std::enable_shared_from_this<TrackleGameAnalytics> {
    struct Key {};

public:
    /// The shared instance; made on first use, when it starts following the application's
    /// became-active, will-resign-active and will-terminate notifications.
    static std::shared_ptr<TrackleGameAnalytics> sharedInstance();
    explicit TrackleGameAnalytics(Key);
    ~TrackleGameAnalytics() override;

    // The public interface. Level and item names must be texts with something besides blanks;
    // anything else is ignored, as are amounts below 1, negative prices and coins, and cash
    // below one cent.
    static void startLevel(const ns::Value& level);
    /// A nil level finishes the running level.
    static void finishLevel(const ns::Value& level);
    static void failLevel(const ns::Value& level);
    static void pauseLevel(const ns::Value& level);
    static void resumeLevel(const ns::Value& level);
    static bool validLevel(const ns::Value& level);
    static void pay(double cash, int32_t source, double coin);
    /// A payment, then (when it was valid) the purchase of amount × price.
    static void pay(double cash, int32_t source, const ns::Value& item, int32_t amount,
                    double price);
    static void buy(const ns::Value& item, int32_t amount, double price);
    static void use(const ns::Value& item, int32_t amount, double price);
    static void bonus(double coin, int32_t source);
    /// A bonus of amount × price, then its purchase.
    static void bonus(const ns::Value& item, int32_t amount, double price, int32_t source);
    /// The player's level ("%d" of `level`), sent with every later event.
    static void setUserLevelId(int32_t level);
    /// Deprecated: only prints a warning.
    static void setUserLevel(const ns::Value& level);
    /// Deprecated: only prints a warning.
    static void setUserID(const ns::Value& userID, int32_t sex, int32_t age,
                          const ns::Value& platform);
    static void profileSignInWithPUID(const ns::Value& puid);
    static void profileSignInWithPUID(const ns::Value& puid, const ns::Value& provider);
    static void profileSignOff();
    /// Nothing fills it: always none.
    static std::optional<ns::Dictionary> userInfo();

    // The shared instance's work.
    void levelStart(const ns::Value& level);
    /// Finish (`completed`) or fail; a nil level stands for the running one.
    void levelFinish(const ns::Value& level, bool completed);
    void levelPause(const ns::Value& level);
    void levelResume(const ns::Value& level);
    void recordPay(double cash, int32_t source, double coin);
    void recordPay(double cash, int32_t source, const ns::Value& item, int32_t amount,
                   double price);
    void recordBuy(const ns::Value& item, int32_t amount, double price);
    void recordUse(const ns::Value& item, int32_t amount, double price);
    void recordBonus(double coin, int32_t source);
    void recordBonus(const ns::Value& item, int32_t amount, double price, int32_t source);
    /// Takes a text with something besides blanks, as given; keeps the old level otherwise.
    void changeUserLevel(const ns::Value& level);
    /// At least one cent of cash and no negative coins.
    static bool validPay(double cash, int32_t source, double coin);

    // The play-time clock (levels without a record are left alone).
    /// The level's stretch of play begins now.
    void updateLevelTimestamp(const std::string& level);
    /// Banks the running level's time since its stretch began.
    void updateLevelDuration(const std::string& level);
    /// The level's play time in milliseconds (0 without a record), the running stretch included.
    int64_t calculateLevelDuration(const std::string& level);
    /// The same for the running level: the application became active, or resigns (or ends);
    /// while it is inactive no play time is counted.
    void updateLevelTimestamp();
    void updateLevelDuration();
    /// Forgets every level and the level-begin time.
    void clean();

    std::optional<std::string> runningLevel() const;
    std::optional<std::string> lastLevel() const;
    std::optional<std::string> userLevel() const;
    double lastLevelBeginTime() const;
    /// The recorded levels' names.
    std::vector<std::string> levelNames() const;

    std::string className() const override { return "TrackleGameAnalytics"; }

private:
    using Events = std::vector<std::pair<std::string, ns::Dictionary>>;

    // The counterparts of the public work, with the lock held; they add what they record.
    void finishLocked(const std::string& level, bool completed, Events& events);
    int64_t calculateDurationLocked(const std::string& level);
    void payLocked(double cash, int32_t source, double coin, Events& events);
    void itemLocked(const char* eventID, const ns::Value& item, int32_t amount, double price,
                    Events& events);
    void bonusLocked(double coin, int32_t source, Events& events);
    void pauseLocked(const std::string& level);
    void updateTimestampLocked(const std::string& level);
    void updateDurationLocked(const std::string& level);
    /// The attributes with "user_level" and (for events other than "level") "level" added.
    ns::Dictionary withContext(ns::Dictionary attributes, bool levelEvent) const;
    static void record(const Events& events);

    mutable std::mutex m_mutex;
    std::optional<std::string> m_runningLevel;
    std::optional<std::string> m_lastLevel;
    std::optional<std::string> m_userLevel;
    std::map<std::string, std::shared_ptr<TYGameLevel>> m_levels;
    double m_lastLevelBeginTime = 0;
    // Between a resign (or terminate) and the next became-active notification.
    bool m_applicationActive = true;
};
