#pragma once

// devserver::FeedbackServer answers the feedback chat's paths on a devserver::Server, under a
// base path ("/" or, say, "/api/"), keeping one conversation per token, its files, and the staff
// answers waiting to be sent in SQLite, so that tests and the demo can talk with "the staff".
// Its rules are simple and its own: the app must never depend on them. Failures are the test
// fixture's business: it replaces a path's reply with Server::reply().
//
// Every path but the file path takes a POST whose fields come as a form ("%XX" escapes and "+"
// decoded) or as the text parts of a multipart form. Each needs a "token" that is not empty:
// without one it answers {"status":kFeedbackStatusBadField,"message":"token is missing"}, so
// logged-out users share no conversation.
//
//   fk/get_user_message_number/  token, appType, language → {"status":0,"count":N,
//                                "newmessages":N}: the staff messages that came after the
//                                token's last history download
//   fk/get_message_list/         token, language → [{"status":0},[items, newest first]], each
//                                {"fromUser":"true" or "false","msgContent":…,"msgType":…,
//                                 "msgTime":seconds since 1970,"voiceLength":…}; for a photo or
//                                voice message "msgContent" is the file's address (file path
//                                below), and "voiceLength" is the "contentLength" it was sent with
//   fk/send_message/             appType, token, createTime (seconds since 1970; the server's
//                                clock when it is not a number), feedbackType, language, msgType,
//                                and "content": a text field for "text"; a file part for "image"
//                                (a PNG) and "music" (an AMR file, with "contentLength") →
//                                {"status":0}, with "filename" (the name the photo is kept under)
//                                for a photo, and "reply" when a staff answer was queued for the
//                                token: the answer joins the conversation right after the message
//   fk/file?name=N               the bytes of a kept file (any method), else 404
//
// A send that lacks a field, has another msgType or a file that is not what its type says gets
// {"status":kFeedbackStatusBadField,"message":…} and changes nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class Server;

inline constexpr int kFeedbackStatusOK = 0;
inline constexpr int kFeedbackStatusBadField = 10001;

/// The paths below the base path.
inline constexpr const char* kFeedbackCountPath = "fk/get_user_message_number/";
inline constexpr const char* kFeedbackHistoryPath = "fk/get_message_list/";
inline constexpr const char* kFeedbackSendPath = "fk/send_message/";
inline constexpr const char* kFeedbackFilePath = "fk/file";

/// One message of a conversation.
struct FeedbackMessage {
    long long id = 0;
    /// A message of the user; false: of the staff.
    bool fromUser = true;
    /// "text", "image" or "music".
    std::string type = "text";
    /// The text, or the name of the kept file of a photo or voice message.
    std::string content;
    /// Seconds since 1970.
    long long time = 0;
    /// What a voice message was sent with as "contentLength".
    std::string voiceLength;
    std::string feedbackType;
};

class FeedbackServer {
public:
    /// The server's time, in seconds since 1970 (called on the server's threads).
    using Clock = std::function<long long()>;

    /// Opens (or creates) the database at `databasePath` (":memory:" for one kept in memory) and
    /// answers the feedback paths under `basePath` on `server`. Its time (the staff's answers,
    /// a send without a usable "createTime", a message added at time 0) is `clock`'s, the
    /// system clock's by default. Throws std::runtime_error naming the path when the database
    /// cannot be opened or set up.
    FeedbackServer(Server& server, const std::string& databasePath, std::string basePath = "/",
                   Clock clock = {});
    /// Requests still arriving afterwards are answered with HTTP 503.
    ~FeedbackServer();
    FeedbackServer(const FeedbackServer&) = delete;
    FeedbackServer& operator=(const FeedbackServer&) = delete;

    /// The base path, beginning and ending with "/".
    const std::string& basePath() const;
    /// The server's URL with the base path: what the chat is given as its host.
    std::string baseURL() const;
    /// The base path followed by `name` (kFeedbackSendPath, ...).
    std::string path(std::string_view name) const;
    /// The address at which a kept file is read.
    std::string fileURL(std::string_view name) const;

    /// Queues an answer of the staff for the token: the token's next send gets it as "reply".
    void queueStaffAnswer(const std::string& token, const std::string& text);
    /// Adds a message to the token's conversation as it stands (a staff message, or one of the
    /// user's at a given time; a time of 0 is now). A photo or voice message given `fileBytes`
    /// keeps them under a new name, which becomes its content. Answers the stored message.
    FeedbackMessage addMessage(const std::string& token, FeedbackMessage message,
                               std::optional<std::string> fileBytes = std::nullopt);
    /// The token's conversation, oldest first.
    std::vector<FeedbackMessage> conversation(const std::string& token) const;
    /// The staff messages of the token's conversation that came after its last history
    /// download: what the count path answers.
    long long unreadCount(const std::string& token) const;
    /// The bytes of a kept file, or none.
    std::optional<std::string> file(const std::string& name) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
