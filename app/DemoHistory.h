#pragma once

// The demo account's history on the in-process server, as a returning user's account has one:
// five ended cycles before the current one (the current one starts three days before today, and
// the login uploads it), ovulation records of all four kinds over the last ended cycle and the
// current one (one day left out of each), and a feedback conversation with a staff welcome, the
// user's photo and two-second voice message sent from another device (on the server only), and
// a staff answer waiting for the user's next message. Only the stand-in can be given a past, so
// this writes through its own interfaces.

#include <string>

#include "foundation/Date.h"

class LocalServer;

class DemoHistory {
public:
    DemoHistory() = delete;

    /// The current period starts this many days before today, 5 days long in a 28-day cycle.
    static constexpr int kCurrentStartDaysAgo = 3;
    static constexpr int kCurrentPeriod = 5;
    static constexpr int kCurrentCycle = 28;
    /// The staff's answer to the user's next message.
    static constexpr const char* kStaffAnswer = "收到，我们会尽快回复您。";

    /// The current period's first day for `today`.
    static ns::Date currentStart(ns::Date today);
    /// Writes the history for the account of `token` (a user the cycle server knows).
    static void seed(LocalServer& server, const std::string& token, ns::Date today);
};
