/*
 * Runs each upload of the user's messages from begin through start to end, with one Upload record
 * per message in m_uploads. While the owning chat lives, its requests report to it. Once release
 * is called, or the owner is already gone at start, they report to the Orphans delegate instead,
 * which ends the upload and writes the outcome into the archive through storeOutcome. claim lets a
 * reopened chat take records back by content, and forgetAll drops every record at a test's reset.
 */
#include "chat/DialogOutbox.h"

#include <algorithm>

#include "Libs/Json/JsonParser.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestDelegate.h"
#include "chat/DialogArchive.h"
#include "chat/DialogFileNames.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "chat/ToolControl.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace {

constexpr const char* kStatusKey = "status";
constexpr const char* kReplyKey = "reply";
constexpr const char* kFilenameKey = "filename";

// A test's uploads end with it, as they would with the process.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { DialogOutbox::shared().forgetAll(); });
    return true;
}();

// Both flags are set together: isSendServer true marks the send as over, which claim relies on,
// and isSendDidSuccess then says how it ended.
void markEnded(MyDialogObj& message, bool succeeded)
{
    message.setIsSendServer(true);
    message.setIsSendDidSuccess(succeeded);
}

} // namespace

// One record per message being uploaded. ownerKey keeps the owner's address so release and count
// can compare it after the weak owner expired; it goes back to null once the outbox answers in the
// owner's place.
struct DialogOutbox::Upload {
    std::shared_ptr<MyDialogObj> message;
    // None while a photo's request is being built.
    std::shared_ptr<WRHTTPRequest> request;
    std::weak_ptr<WRHTTPRequestDelegate> owner;
    const WRHTTPRequestDelegate* ownerKey = nullptr;
};

// Answers the uploads whose chat is gone.
class DialogOutbox::Orphans : public WRHTTPRequestDelegate {
public:
    // end finds nothing for a request that already ended, so a second report of the same request
    // stores nothing.
    void requestFinished(WRHTTPRequest& request) override
    {
        auto& outbox = DialogOutbox::shared();
        if (auto message = outbox.end(request))
            outbox.storeOutcome(message, readSendReply(request));
    }

    void requestFailed(WRHTTPRequest& request) override
    {
        auto& outbox = DialogOutbox::shared();
        if (auto message = outbox.end(request))
            outbox.storeOutcome(message, SendReply{});
    }
};

DialogOutbox::DialogOutbox() : m_orphans(std::make_shared<Orphans>())
{
    (void)kRegisteredReset;
}

DialogOutbox::~DialogOutbox() = default;

DialogOutbox& DialogOutbox::shared()
{
    static ns::NoDestructor<DialogOutbox> outbox;
    return *outbox;
}

// Example: HTTP 200 with {"status":0,"reply":"Thanks"} gives succeeded, answer "Thanks" and no
// filename; HTTP 500, or HTTP 200 with status 1, gives the empty SendReply.
DialogOutbox::SendReply DialogOutbox::readSendReply(const WRHTTPRequest& request)
{
    SendReply result;
    const int code = request.responseStatusCode();
    auto body = request.responseData();
    JsonParser parser;
    const ns::Value reply = body ? parser.objectWithData(*body) : ns::Value();
    // An error page or a reply that is not JSON says nothing about the message: not sent.
    if (code < 200 || code > 299 || reply.isAbsent() || reply[kStatusKey].integerValue() != 0)
        return result;
    result.succeeded = true;
    if (const ns::Value answer = reply[kReplyKey]; answer.isString())
        result.answer = answer.stringValue();
    if (const ns::Value name = reply[kFilenameKey]; name.isString() && !name.stringValue().empty())
        result.filename = name.stringValue();
    return result;
}

std::shared_ptr<OtherDialogObj> DialogOutbox::staffAnswer(const std::string& text)
{
    auto staff = OtherDialogObj::make();
    staff->setOtherMessage(text);
    // The stamp is whole seconds since 1970 as decimal text, such as "1400000000", with the
    // fraction cut off.
    staff->setMessageTime(
        ns::format("%lld", static_cast<long long>(ns::Date::now().timeIntervalSince1970())));
    return staff;
}

void DialogOutbox::moveUploadedPhoto(MyDialogObj& message, const std::string& fileName)
{
    // The server's name becomes a file in Documents: only its last component, and never one
    // that points nowhere.
    auto safeName = dialogfiles::safeFileName(fileName);
    if (!safeName)
        return;
    const std::string documents = ToolControl::getDocumentPath();
    auto& files = ns::FileManager::defaultManager();
    // Example: a server name "x/p.png" gives Documents/p.png for the photo and
    // Documents/compressp.png for its thumbnail.
    const std::string photoPath = ns::path::appendingPathComponent(documents, *safeName);
    const std::string thumbnailPath =
        ns::path::appendingPathComponent(documents, "compress" + *safeName);
    const std::string stamp = message.sendTimeInterval();
    // The photo and thumbnail were saved under names built from the message's sendTimeInterval.
    // The moves' results are not checked, so the existence tests below decide which paths the
    // message takes.
    files.moveItemAtPath(
        ns::path::appendingPathComponent(documents, dialogfiles::photoFileName(stamp)), photoPath);
    files.moveItemAtPath(
        ns::path::appendingPathComponent(documents, dialogfiles::thumbnailFileName(stamp)),
        thumbnailPath);
    if (files.fileExistsAtPath(thumbnailPath))
        message.setMySmallImagePath(thumbnailPath);
    // When the full photo is not found under the new name, the message is flagged as coming from
    // the server instead of pointing at a local file.
    if (files.fileExistsAtPath(photoPath)) {
        message.setMyImagePath(photoPath);
        message.setIsSourceFromServer(false);
    } else {
        message.setIsSourceFromServer(true);
    }
}

void DialogOutbox::begin(const std::shared_ptr<MyDialogObj>& message,
                         const std::shared_ptr<WRHTTPRequestDelegate>& owner)
{
    // Records the upload before its request exists, so start can find it by its message; a null
    // message records nothing.
    ns::assertMainThread();
    if (message)
        m_uploads.push_back(Upload{message, nullptr, owner, owner.get()});
}

void DialogOutbox::start(const std::shared_ptr<MyDialogObj>& message,
                         const std::shared_ptr<WRHTTPRequest>& request)
{
    ns::assertMainThread();
    // Only an upload of this very record that has no request yet matches, so a second start for
    // the same message finds nothing and does nothing.
    auto upload = std::find_if(m_uploads.begin(), m_uploads.end(),
                               [&](const Upload& u) { return u.message == message && !u.request; });
    if (upload == m_uploads.end() || !request)
        return;
    upload->request = request;
    auto owner = upload->owner.lock();
    // An owner released or destroyed between begin and start leaves the reply to the Orphans
    // delegate.
    request->setDelegate(owner ? owner
                               : std::static_pointer_cast<WRHTTPRequestDelegate>(m_orphans));
    request->startAsynchronous();
}

std::shared_ptr<MyDialogObj> DialogOutbox::end(const WRHTTPRequest& request)
{
    // Matched by the request's address. Erasing the record stops isUnderWay and count from seeing
    // it, and makes a later end of the same request answer null.
    auto upload = std::find_if(m_uploads.begin(), m_uploads.end(),
                               [&](const Upload& u) { return u.request.get() == &request; });
    if (upload == m_uploads.end())
        return nullptr;
    auto message = upload->message;
    m_uploads.erase(upload);
    return message;
}

void DialogOutbox::release(const WRHTTPRequestDelegate* owner)
{
    // Only this owner's records change. Built requests get m_orphans here; an unbuilt one gets it
    // at start, because its owner no longer locks.
    for (Upload& upload : m_uploads) {
        if (upload.ownerKey != owner)
            continue;
        upload.owner.reset();
        upload.ownerKey = nullptr;
        if (upload.request)
            upload.request->setDelegate(m_orphans);
    }
}

bool DialogOutbox::claim(DialogList& list, const std::shared_ptr<WRHTTPRequestDelegate>& owner)
{
    ns::assertMainThread();
    bool failedAny = false;
    // Records already given to an earlier list entry are skipped, so two identical restored
    // messages take two different uploads rather than one twice.
    std::vector<const Upload*> claimed;
    for (auto& record : list) {
        auto mine = std::dynamic_pointer_cast<MyDialogObj>(record);
        // Records of the other side, and messages whose send is over, are left as they are.
        if (!mine || mine->isSendServer())
            continue;
        auto upload = std::find_if(m_uploads.begin(), m_uploads.end(), [&](const Upload& u) {
            return std::find(claimed.begin(), claimed.end(), &u) == claimed.end() &&
                   u.message->hasSameContent(*mine);
        });
        if (upload == m_uploads.end()) {
            // Nothing sends it any more: it failed, and can be sent again.
            markEnded(*mine, false);
            failedAny = true;
            continue;
        }
        claimed.push_back(&*upload);
        // The list entry becomes the outbox's own record, so whatever the upload's delegate
        // changes on it shows in the reopened chat.
        record = upload->message;
        upload->owner = owner;
        upload->ownerKey = owner.get();
        if (upload->request)
            upload->request->setDelegate(owner);
    }
    return failedAny;
}

bool DialogOutbox::isUnderWay(const MyDialogObj& message) const
{
    // Compares addresses, so an equal copy of the message does not count as under way.
    return std::any_of(m_uploads.begin(), m_uploads.end(),
                       [&](const Upload& u) { return u.message.get() == &message; });
}

size_t DialogOutbox::count(const WRHTTPRequestDelegate* owner) const
{
    // A null owner counts every upload; records released to the outbox have a null ownerKey and
    // are counted only then.
    return static_cast<size_t>(
        std::count_if(m_uploads.begin(), m_uploads.end(),
                      [&](const Upload& u) { return !owner || u.ownerKey == owner; }));
}

void DialogOutbox::forgetAll()
{
    // The list is taken out and emptied before any request is cancelled; clear is needed because a
    // moved-from vector is left in an unspecified state.
    auto uploads = std::move(m_uploads);
    m_uploads.clear();
    for (Upload& upload : uploads) {
        if (upload.request)
            upload.request->clearDelegatesAndCancel();
    }
}

void DialogOutbox::storeOutcome(const std::shared_ptr<MyDialogObj>& message, const SendReply& reply)
{
    // The archive holds the message as it was while it was sent (every change of its state is
    // stored): that record takes the outcome.
    const auto sending = message->copy();
    markEnded(*message, reply.succeeded);
    if (reply.succeeded && reply.filename)
        moveUploadedPhoto(*message, *reply.filename);
    // No archive counts as an empty conversation, in which the message is then not found.
    DialogList stored = DialogArchive::restore().value_or(DialogList());
    auto found = std::find_if(stored.begin(), stored.end(), [&](const auto& record) {
        auto mine = std::dynamic_pointer_cast<MyDialogObj>(record);
        return mine && mine->hasSameContent(*sending);
    });
    // Deleted before the chat closed: nothing to store.
    if (found == stored.end())
        return;
    *found = message;
    // Only a successful reply with an answer adds a staff record, at the end of the list, after
    // the ended message.
    if (reply.succeeded && reply.answer)
        stored.push_back(staffAnswer(*reply.answer));
    DialogArchive::shared().save(stored);
}
