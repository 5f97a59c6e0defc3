#pragma once

// What the composers would have sent, and whether the device can send at all. There is no
// carrier or mail account here: the device can send neither texts nor mail until a test or the
// demo says it can, and a message "sent" from a composer is recorded here instead. Both reset
// before and after each test. Safe from any thread.

#include <optional>
#include <string>
#include <vector>

namespace mf {

/// One message a composer sent.
struct SentMessage {
    enum class Kind { Text, Mail };
    Kind kind = Kind::Text;
    std::vector<std::string> recipients;
    std::vector<std::string> ccRecipients;
    std::vector<std::string> bccRecipients;
    std::optional<std::string> subject;
    std::string body;
    bool isHTML = false;
};

class Outbox {
public:
    Outbox() = delete;

    static bool canSendText();
    static void setCanSendText(bool can);
    static bool canSendMail();
    static void setCanSendMail(bool can);

    /// Every message sent so far, oldest first.
    static std::vector<SentMessage> sentMessages();
    static void record(SentMessage message);

    /// No texts, no mail, nothing sent.
    static void reset();
};

} // namespace mf
