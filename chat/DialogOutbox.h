#pragma once

// DialogOutbox keeps the uploads of the feedback chat's own messages for as long as the process
// runs, whether or not a chat screen is open. The chat that sends a message answers its reply
// while it lives; once it is gone (the user left, or the app went to the background and the
// stacks were popped), the outbox takes the reply and writes the outcome into the archive, so a
// message whose answer comes late is stored sent or failed all the same. A chat that opens
// meanwhile takes back the uploads of the messages it restored (claim), and marks failed every
// restored message still "being sent" whose upload no longer runs: the app was killed while it
// was sent, and nothing else would ever end its spinner. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/DialogObj.h"

class MyDialogObj;
class OtherDialogObj;
class WRHTTPRequest;
class WRHTTPRequestDelegate;

namespace ns {
template <class T> class NoDestructor;
} // namespace ns

class DialogOutbox {
public:
    /// What a send request's reply says.
    struct SendReply {
        /// The server holds the message: HTTP 2xx, JSON, status 0.
        bool succeeded = false;
        /// The staff's answer that came with it ("reply").
        std::optional<std::string> answer;
        /// The server's name of an uploaded photo ("filename", not empty).
        std::optional<std::string> filename;
    };

    static DialogOutbox& shared();

    /// Reads the reply of a finished send request.
    static SendReply readSendReply(const WRHTTPRequest& request);
    /// A staff answer that came with a send reply, stamped with the time it arrived.
    static std::shared_ptr<OtherDialogObj> staffAnswer(const std::string& text);
    /// Moves an uploaded photo's files (named after its stamp) to the name the server gave, and
    /// points the message at them.
    static void moveUploadedPhoto(MyDialogObj& message, const std::string& fileName);

    /// The message's upload begins for `owner` (a chat screen, which is told of its end while it
    /// lives); its request may still be being built.
    void begin(const std::shared_ptr<MyDialogObj>& message,
               const std::shared_ptr<WRHTTPRequestDelegate>& owner);
    /// The request of the message's upload is built: it starts, told to the upload's owner, or
    /// to the outbox when the owner is gone. Nothing when the upload ended meanwhile.
    void start(const std::shared_ptr<MyDialogObj>& message,
               const std::shared_ptr<WRHTTPRequest>& request);
    /// The request's reply or failure is being handled: its upload is over. Answers the
    /// upload's message; none for a request of no upload.
    std::shared_ptr<MyDialogObj> end(const WRHTTPRequest& request);
    /// The owner goes: the outbox answers its uploads from now on.
    void release(const WRHTTPRequestDelegate* owner);
    /// A chat restored `list`: each of its messages being sent whose upload still runs becomes
    /// that upload's own message (answered to `owner` from now on); each other one becomes
    /// failed. True when a message was marked failed (the archive is then out of date).
    bool claim(DialogList& list, const std::shared_ptr<WRHTTPRequestDelegate>& owner);
    /// Whether an upload of the message (this very record) is under way.
    bool isUnderWay(const MyDialogObj& message) const;
    /// The uploads under way for `owner` (all of them for none).
    size_t count(const WRHTTPRequestDelegate* owner = nullptr) const;
    /// The process ends: every upload stops without a word to anybody (what a kill does).
    void forgetAll();

    DialogOutbox(const DialogOutbox&) = delete;
    DialogOutbox& operator=(const DialogOutbox&) = delete;

private:
    friend class ns::NoDestructor<DialogOutbox>;
    class Orphans;
    struct Upload;
    DialogOutbox();
    ~DialogOutbox();

    /// The outcome of an upload whose chat is gone, written into the stored conversation.
    void storeOutcome(const std::shared_ptr<MyDialogObj>& message, const SendReply& reply);

    std::vector<Upload> m_uploads;
    std::shared_ptr<Orphans> m_orphans;
};
