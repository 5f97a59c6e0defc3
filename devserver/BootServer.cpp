/*
 * Serves three JSON endpoints on a Server from one shared State: the boot reply, the badge reply
 * and the portal permission. The constructor registers handlers that hold only a weak pointer to
 * the State, so once the BootServer is destroyed a late request gets 503 instead of reaching freed
 * state. Setters change the State under its mutex, and each handler reads it under the same mutex,
 * so every reply sees one consistent set of values. The boot reply also calls the unread-count and
 * today callbacks, which run before the lock is taken.
 */
#include "devserver/BootServer.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "devserver/Server.h"

namespace devserver {

namespace {

using JSON = nlohmann::json;
using std::chrono::sys_days;

// "yyyy-MM-dd" as a date; none for anything else.
std::optional<sys_days> dayOf(const std::string& text)
{
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    char rest = 0;
    // %c catches anything after the day, so exactly three conversions means the 10 characters held
    // nothing more.
    if (text.size() != 10 ||
        std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &rest) != 3)
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                     std::chrono::day(day)};
    // Fields out of range, such as month 13 or day 31 of a 30-day month, fail ok().
    if (!date.ok())
        return std::nullopt;
    return sys_days(date);
}

Reply jsonReply(const JSON& body)
{
    return Reply::json(body.dump());
}

} // namespace

struct BootServer::State {
    std::mutex mutex;
    UnreadCount unread;
    TodayFunction today;
    std::optional<int> portalStatus = 1;
    long long giftId = kBootNoGift;
    std::string latestVersion{kVersionNotFound};
    std::optional<std::pair<std::string, std::string>> update;
    bool clockAlwaysWrong = false;

    sys_days serverToday() const
    {
        // Without a today callback, the UTC date of the system clock.
        return today ? today()
                     : std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    }

    // The phone's clock is wrong when the date it sends is more than a day off the server's.
    int clockStatus(const LoggedRequest& request) const
    {
        auto sent = request.formField("test_date");
        std::optional<sys_days> phoneDay = sent ? dayOf(*sent) : std::nullopt;
        // A missing test_date, or one that does not read as a date, counts as a right clock.
        if (!phoneDay)
            return 0;
        auto offset = (*phoneDay - serverToday()).count();
        // The offset is in whole days: a phone one day ahead or behind still passes, while two
        // days off gives 10004.
        return offset > 1 || offset < -1 ? kBootWrongClock : 0;
    }

    Reply boot(const LoggedRequest& request)
    {
        // The unread count may be another server's answer: asked outside the lock.
        auto token = request.formField("token");
        std::optional<long long> unreadCount =
            token && !token->empty() && unread ? unread(*token) : std::nullopt;
        const int clock = clockStatus(request);

        std::lock_guard lock(mutex);
        JSON reply{{"status", 0}};
        if (portalStatus)
            reply["get_auth"] = JSON{{"status", *portalStatus}};
        reply["message_number"] =
            JSON{{"status", 0}, {"newmessages", unreadCount ? JSON(*unreadCount) : JSON(nullptr)}};
        reply["latest_version"] = JSON{{"version", latestVersion}};
        if (update)
            reply["update_request"] =
                JSON{{"status", "1"}, {"url", update->first}, {"content", update->second}};
        else
            reply["update_request"] = JSON{{"status", kVersionNotFound}};
        // setClockAlwaysWrong overrides the computed status, though clockStatus has already run
        // before the lock.
        reply["check_time"] = JSON{{"status", clockAlwaysWrong ? kBootWrongClock : clock}};
        return jsonReply(reply);
    }

    Reply badge()
    {
        std::lock_guard lock(mutex);
        return jsonReply(JSON{{"status", 0}, {"gift_id", giftId}});
    }

    Reply portal()
    {
        std::lock_guard lock(mutex);
        // With the switch absent, this path answers 0 while the boot reply leaves get_auth out.
        return jsonReply(JSON{{"status", portalStatus.value_or(0)}});
    }
};

BootServer::BootServer(Server& server, UnreadCount unread, TodayFunction today)
    : m_state(std::make_shared<State>())
{
    m_state->unread = std::move(unread);
    m_state->today = std::move(today);
    // The handlers must not own the State, because the Server may keep them after this object is
    // gone.
    std::weak_ptr<State> weakState = m_state;
    using Answer = std::function<Reply(State&, const LoggedRequest&)>;
    auto route = [&server, weakState](std::string_view path, Answer answer) {
        server.handle(std::string(path), [weakState, answer](const LoggedRequest& request) {
            auto state = weakState.lock();
            // The State is gone once the BootServer is destroyed; the route itself stays
            // registered on the server.
            if (!state)
                return Reply::text("The boot server has stopped.\n", 503);
            return answer(*state, request);
        });
    };
    route(kBootRequestPath,
          [](State& state, const LoggedRequest& request) { return state.boot(request); });
    route(kBadgeRequestPath, [](State& state, const LoggedRequest&) { return state.badge(); });
    route(kPortalAuthPath, [](State& state, const LoggedRequest&) { return state.portal(); });
}

BootServer::~BootServer() = default;

void BootServer::setPortalStatus(std::optional<int> status)
{
    std::lock_guard lock(m_state->mutex);
    m_state->portalStatus = status;
}

void BootServer::setGiftId(long long giftId)
{
    std::lock_guard lock(m_state->mutex);
    m_state->giftId = giftId;
}

void BootServer::setLatestVersion(std::string version)
{
    std::lock_guard lock(m_state->mutex);
    m_state->latestVersion = std::move(version);
}

void BootServer::setUpdateRequest(std::optional<std::pair<std::string, std::string>> urlAndContent)
{
    std::lock_guard lock(m_state->mutex);
    m_state->update = std::move(urlAndContent);
}

void BootServer::setClockAlwaysWrong(bool wrong)
{
    std::lock_guard lock(m_state->mutex);
    m_state->clockAlwaysWrong = wrong;
}

} // namespace devserver
