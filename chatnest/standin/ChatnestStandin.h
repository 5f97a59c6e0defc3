#pragma once

// The Chatnest app's stand-in: a separate program that owns the "chatnest" URL scheme and
// publishes its version on the "chatnest_sdk_infomation" pasteboard, as the installed app does.
// A share ("chatnest://app/<id>/sendreq/?") consumes the app's exchange record from the general
// pasteboard, writes a command-2010 reply with the configured result and opens
// "<id>://platformId=chatnest"; authorisation, payment and card requests are answered with
// their callback URLs. Every URL and record it takes is written to its log. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "uikit/ApplicationDelegate.h"

class ChatnestStandin : public ui::ApplicationDelegate {
public:
    struct Options {
        /// The error code of every answer (0: success).
        int32_t result = 0;
        std::string lang = "zh_CN";
        std::string country = "CN";
        /// The conversation account put into replies, when given.
        std::optional<std::string> account;
        /// Where the log lines go (appended); none: standard output.
        std::optional<std::string> logPath;
    };

    static constexpr const char* kUsage =
        "usage: chatnest-app [--result N] [--lang LANG] [--country COUNTRY] [--account ACCOUNT]\n"
        "                    [--log FILE]\n"
        "  Runs the Chatnest app's stand-in until it is stopped (SIGTERM or SIGINT). The\n"
        "  pasteboards are those of $QUORVANE_PASTEBOARD_DIR.\n";
    static constexpr const char* kVersion = "1.5";

    /// The options of the arguments; none, with the error, for arguments it does not take.
    static std::optional<Options> parseArguments(const std::vector<std::string>& arguments,
                                                 std::string& error);

    explicit ChatnestStandin(Options options);

    /// Publishes the version (on a pasteboard that ends with the process) and takes the
    /// "chatnest" scheme; false when another process has it or its socket cannot be made, with
    /// the reason in `error`.
    bool start(std::optional<ns::Error>* error = nullptr);
    /// Gives the scheme back.
    void stop();

    bool handleOpenURL(ui::Application&, const std::string& url) override;

private:
    void log(const std::string& line) const;
    std::optional<ns::Dictionary> consumeRecord(const std::string& appId) const;
    void answerShare(const std::string& appId);
    void answerAuth(const std::string& appId, const std::string& query);
    void answerPay(const std::string& appId, const std::string& query);
    void answerCards(const std::string& appId, const std::string& escapedJSON);
    void openBack(const std::string& url) const;

    Options m_options;
};
