#pragma once

// How the history area's screens talk to the makers' server: a POST through ZolHTTPClient (the
// common parameters plus the screen's own), the raw reply traced under the screen's label, and
// the reply read as JSON, handed back on the main thread while the screen that asked still
// lives (a reply that comes after its screen is gone is dropped). Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "core/ZolHTTPClient.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace history {

/// The parsed reply: a dictionary, or another value (absent when the body is not JSON).
using ReplyBlock = std::function<void(const ns::Value& reply)>;
using FailureBlock = std::function<void(const ns::Error& error)>;

/// Posts `path` with the common parameters and those `parameters` adds; traces the body with
/// `traceLabel`, then calls `onReply` with it parsed, or `onFailure` on a network failure, as
/// long as `owner` lives.
void post(std::weak_ptr<const void> owner, const std::string& path,
          const ZolHTTPClient::AppendBlock& parameters, const std::string& traceLabel,
          ReplyBlock onReply, FailureBlock onFailure);

/// The same for a screen: the blocks get the screen, and run only while it lives.
template <class Screen>
void post(const std::shared_ptr<Screen>& screen, const std::string& path,
          const ZolHTTPClient::AppendBlock& parameters, const std::string& traceLabel,
          std::function<void(Screen& screen, const ns::Value& reply)> onReply,
          std::function<void(Screen& screen, const ns::Error& error)> onFailure)
{
    std::weak_ptr<Screen> weak = screen;
    post(
        weak, path, parameters, traceLabel,
        [weak, onReply = std::move(onReply)](const ns::Value& reply) {
            if (auto locked = weak.lock(); locked && onReply)
                onReply(*locked, reply);
        },
        [weak, onFailure = std::move(onFailure)](const ns::Error& error) {
            if (auto locked = weak.lock(); locked && onFailure)
                onFailure(*locked, error);
        });
}

/// The same through the reply cache under `cacheKey`: `onReply` runs first with the cached reply
/// when there is one, and again with the fresh reply.
void postCached(std::weak_ptr<const void> owner, const std::string& path,
                const std::string& cacheKey, const ZolHTTPClient::AppendBlock& parameters,
                const std::string& traceLabel, ReplyBlock onReply, FailureBlock onFailure);

/// Adds a month's "month" and "year" ("%d" texts) to the parameters.
void addMonth(ns::Dictionary& parameters, int year, int month);

/// The reply's dictionary when the server accepted the request (its status passes
/// requestSucceed); null for a refusal or a reply that is not a dictionary.
const ns::Dictionary* accepted(const ns::Value& reply);
/// A reply that carries a current cycle ("menstruation"): stores the whole reply as the current
/// cycle and tells the home screen ("REFRESH_HOME_SCREEN", from `sender`).
void storeCurrentCycle(const ns::Dictionary& reply, const std::shared_ptr<ns::Object>& sender);
/// When the reply refuses the request because the phone's date is wrong (status 4), says so in
/// the message box and answers true.
bool toldWrongPhoneDate(const ns::Value& reply);

} // namespace history
