#pragma once

// devserver::BootServer answers the paths the app asks each time it comes to the foreground,
// on a devserver::Server, so that tests and the demo see a whole boot: the boot request, the
// portal tab's gift badge and the portal permission. Its rules are simple and its own: the app
// must never depend on them. Every path takes a form-encoded POST with the app's common
// parameters.
//
//   "/update_manager/new_boot_request/"
//       {"status":0,
//        "get_auth":{"status":P},            P the portal switch (1 at first); the member is
//                                            left out while the switch is "absent"
//        "message_number":{"status":0,"newmessages":N},
//                                            N the unread count the server is given for the
//                                            request's "token" (the feedback stand-in's); null
//                                            without a token or without a count
//        "latest_version":{"version":V},     V "not_found" until set
//        "update_request":{"status":"not_found"} until an update is set, then
//                         {"status":"1","url":U,"content":C}
//        "check_time":{"status":S}}          S 10004 when the request's "test_date" is more
//                                            than a day off the server's date (or the clock
//                                            check is set to say so), else 0
//   "/badge_cops/request_badge/"             {"status":0,"gift_id":G}, G -1 until set
//   "/user_activity/get_auth/"               {"status":P}, the portal switch
//
// Each setter applies from the next request on; safe from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

class Server;

inline constexpr std::string_view kBootRequestPath = "/update_manager/new_boot_request/";
inline constexpr std::string_view kBadgeRequestPath = "/badge_cops/request_badge/";
inline constexpr std::string_view kPortalAuthPath = "/user_activity/get_auth/";

/// What the boot reply's "latest_version" names while no version is set.
inline constexpr std::string_view kVersionNotFound = "not_found";
inline constexpr int kBootNoGift = -1;
inline constexpr int kBootWrongClock = 10004;

class BootServer {
public:
    /// The unread feedback messages of a token; none for a token the feedback server cannot
    /// tell (the reply then says null).
    using UnreadCount = std::function<std::optional<long long>(const std::string& token)>;
    /// Gives the server's date when a request carries "test_date".
    using TodayFunction = std::function<std::chrono::sys_days()>;

    /// Answers the three paths on `server`. `unread` defaults to none (null); `today` to the
    /// system clock's UTC date.
    explicit BootServer(Server& server, UnreadCount unread = {}, TodayFunction today = {});
    /// Requests still arriving afterwards are answered with HTTP 503.
    ~BootServer();
    BootServer(const BootServer&) = delete;
    BootServer& operator=(const BootServer&) = delete;

    /// The portal switch: the status of "get_auth" in both replies; none leaves the boot
    /// reply's member out (the permission path then answers 0).
    void setPortalStatus(std::optional<int> status);
    /// The gift marker of the badge reply (-1: none).
    void setGiftId(long long giftId);
    /// The newest version on offer ("not_found": none).
    void setLatestVersion(std::string version);
    /// An update alert offering `url` with the text `content`; none: "not_found".
    void setUpdateRequest(std::optional<std::pair<std::string, std::string>> urlAndContent);
    /// Whether "check_time" says 10004 to every request, whatever date it sends.
    void setClockAlwaysWrong(bool wrong);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
