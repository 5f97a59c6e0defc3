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

} // namespace history
