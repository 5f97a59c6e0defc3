// The chat's exchange with the feedback server: the message-count, history and send requests
// (form posts through WRFormDataRequest, answered on the main thread), and what their replies
// and failures do to the conversation.

#include "chat/DialogBoxViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Libs/Json/JsonParser.h"
#include "Libs/WRHTTPRequest/WRFormDataRequest.h"
#include "chat/DialogBoxShared.h"
#include "chat/DialogFileNames.h"
#include "chat/DialogOutbox.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "chat/ToolControl.h"
#include "core/NSString+Zol.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/URL.h"
#include "framework/ProgressHUD.h"
#include "uikit/TableView.h"

namespace {

// The form fields.
constexpr const char* kTokenField = "token";
constexpr const char* kAppTypeField = "appType";
constexpr const char* kLanguageField = "language";
constexpr const char* kCreateTimeField = "createTime";
constexpr const char* kFeedbackTypeField = "feedbackType";
constexpr const char* kMsgTypeField = "msgType";
constexpr const char* kContentField = "content";
constexpr const char* kContentLengthField = "contentLength";
constexpr const char* kPhotoFileName = "vazera.png";
constexpr const char* kPhotoContentType = "image/png";
constexpr const char* kVoiceFileName = "vazeraAmr.amr";
constexpr const char* kVoiceContentType = "multipart/form-data";

// The reply members.
constexpr const char* kStatusKey = "status";
constexpr const char* kFromUserKey = "fromUser";
constexpr const char* kMsgContentKey = "msgContent";
constexpr const char* kMsgTypeKey = "msgType";
constexpr const char* kMsgTimeKey = "msgTime";
constexpr const char* kVoiceLengthKey = "voiceLength";

// The key under which a send request carries its message.
constexpr const char* kMessageInfoKey = "message";

constexpr const char* kServerFaultTitle = "服务器故障，请稍后再试";

int64_t secondsSince1970()
{
    return static_cast<int64_t>(ns::Date::now().timeIntervalSince1970());
}

bool isSendTag(int64_t tag)
{
    return tag == DialogBoxViewController::kSendTextTag ||
           tag == DialogBoxViewController::kSendImageTag ||
           tag == DialogBoxViewController::kSendVoiceTag;
}

std::optional<ns::URL> urlOf(const std::string& text)
{
    return ns::URL::URLWithString(text);
}

// The address with percent escapes added for UTF-8: every byte outside the characters an
// address may carry as they are.
std::string addingPercentEscapes(const std::string& text)
{
    static constexpr std::string_view kKept = "!#$&'()*+,-./:;=?@[]_~%";
    std::string escaped;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            kKept.find(static_cast<char>(c)) != std::string_view::npos)
            escaped += static_cast<char>(c);
        else
            escaped += ns::format("%%%02X", c);
    }
    return escaped;
}

// Whether the history's own item is the message `copy` (a message of this device the server had
// not confirmed): the same type, made in one of the seconds the copy was sent in, and the same
// content as far as the history shows it (a text's words, a voice message's length; a photo's
// address names only the server's file).
bool isSameMessage(const ns::Value& item, const MyDialogObj& copy)
{
    const std::string type = item[kMsgTypeKey].stringValue();
    if (type != copy.myType())
        return false;
    if (type == MyDialogObj::kTextType && item[kMsgContentKey].stringValue() != copy.myMessage())
        return false;
    if (type == MyDialogObj::kMusicType &&
        item[kVoiceLengthKey].stringValue() != copy.myVoiceTime())
        return false;
    const auto second = static_cast<int64_t>(std::floor(item[kMsgTimeKey].doubleValue()));
    const auto seconds = copy.creationSeconds();
    return std::find(seconds.begin(), seconds.end(), second) != seconds.end();
}

bool isOwnItem(const ns::Value& item)
{
    return item[kFromUserKey].isString() && item[kFromUserKey].stringValue() == "true";
}

} // namespace

struct DialogBoxViewController::SendConfiguration {
    std::string url;
    std::string appType;
    std::string token;
    std::optional<std::string> feedbackType;
    std::string language;
};

DialogBoxViewController::SendConfiguration DialogBoxViewController::sendConfiguration() const
{
    return SendConfiguration{m_httpRequestUrl, m_feedbackAppType, m_feedbackUserToken,
                             m_feedbackType, m_currentLanguage};
}

void DialogBoxViewController::startRequest(const std::shared_ptr<WRHTTPRequest>& request)
{
    std::erase_if(m_requests, [](const auto& weak) { return weak.expired(); });
    m_requests.push_back(request);
    request->startAsynchronous();
}

void DialogBoxViewController::sendMessageCountRequest()
{
    auto request = std::make_shared<WRFormDataRequest>(
        urlOf(m_feedbackHostUrl + m_urlDic.get(kGetMsgNumUrlKey).stringValue()));
    request->setPostValue(ns::Value(m_feedbackUserToken), kTokenField);
    request->setPostValue(ns::Value(m_feedbackAppType), kAppTypeField);
    request->setPostValue(ns::Value(m_currentLanguage), kLanguageField);
    request->setDelegate(self());
    request->setTimeOutSeconds(kQueryTimeout);
    request->setTag(kMessageCountTag);
    if (m_loadingHUD) {
        if (!m_loadingHUD->superview())
            view()->addSubview(m_loadingHUD);
        view()->bringSubviewToFront(m_loadingHUD.get());
        m_loadingHUD->show(true);
    }
    startRequest(request);
}

void DialogBoxViewController::sendHistoryRequest()
{
    m_isGetRequestData = true;
    auto request = std::make_shared<WRFormDataRequest>(
        urlOf(m_feedbackHostUrl + m_urlDic.get(kGetMsgUrlKey).stringValue()));
    request->setPostValue(ns::Value(m_feedbackUserToken), kTokenField);
    request->setPostValue(ns::Value(m_currentLanguage), kLanguageField);
    request->setDelegate(self());
    request->setTag(kHistoryTag);
    request->setTimeOutSeconds(kQueryTimeout);
    startRequest(request);
}

void DialogBoxViewController::upLoadingMessageToServer(const std::shared_ptr<MyDialogObj>& message)
{
    if (!message)
        return;
    const std::string type = message->myType();
    int64_t tag = 0;
    if (type == MyDialogObj::kTextType) {
        m_sendTextMsgIndex = indexOf(message.get());
        m_sendMessageIndex = m_sendTextMsgIndex;
        tag = kSendTextTag;
    } else if (type == MyDialogObj::kImageType) {
        m_sendMessageIndex = m_sendImageMsgIndex;
        tag = kSendImageTag;
    } else if (type == MyDialogObj::kMusicType) {
        m_sendMessageIndex = indexOf(message.get());
        tag = kSendVoiceTag;
    } else {
        return;
    }

    // The message is stored before its request leaves, so that a kill, or the chat closing,
    // while it is sent does not lose it; with it the upload's "createTime", which the history
    // returns, so that the message is known again there when its answer never came.
    const int64_t createTime = secondsSince1970();
    message->addCreateTime(createTime);
    saveInformationToDocuments();

    // Everything the request is built from, read here on the main thread.
    const SendConfiguration config = sendConfiguration();
    const std::string username = ns::format("%d", static_cast<int32_t>(m_sendMessageIndex));
    const std::string text = message->myMessage();
    const std::string filePath =
        tag == kSendImageTag ? message->myImagePath() : message->myVoicePath();
    const std::string voiceTime = message->myVoiceTime();
    auto build = [config, username, text, filePath, voiceTime, tag, createTime] {
        auto request = WRFormDataRequest::requestWithURL(urlOf(addingPercentEscapes(config.url)));
        request->setResponseEncoding(ns::kUTF8StringEncoding);
        request->setPostValue(ns::Value(config.appType), kAppTypeField);
        request->setPostValue(ns::Value(config.token), kTokenField);
        request->setPostValue(ns::Value(ns::format("%lld", static_cast<long long>(createTime))),
                              kCreateTimeField);
        request->setPostValue(config.feedbackType ? ns::Value(*config.feedbackType) : ns::Value(),
                              kFeedbackTypeField);
        request->setPostValue(ns::Value(config.language), kLanguageField);
        request->setUsername(username);
        request->setTimeOutSeconds(kSendTimeout);
        if (tag == kSendTextTag) {
            request->setPostValue(ns::Value(MyDialogObj::kTextType), kMsgTypeField);
            request->setPostValue(ns::Value(text), kContentField);
        } else {
            auto bytes = ns::FileManager::defaultManager().contentsAtPath(filePath);
            ns::Data data = bytes ? *bytes : ns::Data();
            if (tag == kSendImageTag) {
                ns::log("postImgData: %fkb", double(data.length()) / 1024);
                request->setPostValue(ns::Value(MyDialogObj::kImageType), kMsgTypeField);
                request->addData(data, kPhotoFileName, std::string(kPhotoContentType),
                                 kContentField);
            } else {
                request->setPostValue(ns::Value(voiceTime), kContentLengthField);
                request->setPostValue(ns::Value(MyDialogObj::kMusicType), kMsgTypeField);
                request->addData(data, kVoiceFileName, std::string(kVoiceContentType),
                                 kContentField);
            }
        }
        request->setTag(tag);
        return request;
    };

    // The upload outlives this screen: the outbox answers it once the screen is gone.
    DialogOutbox::shared().begin(message, self());
    // The request carries its message, so that its reply finds it wherever it went in the list.
    auto start = [message](const std::shared_ptr<WRFormDataRequest>& request) {
        request->setUserInfo(ns::Dictionary{{kMessageInfoKey, ns::Value(message)}});
        DialogOutbox::shared().start(message, request);
    };
    if (tag != kSendImageTag) {
        start(build());
        return;
    }
    // A photo is read whole on a thread of its own; the request starts from the main thread.
    ns::Thread::detachNewThread(
        [build, start] {
            auto request = build();
            ns::RunLoop::main()->perform([request, start] { start(request); });
        },
        "chat.photo-upload");
}

std::shared_ptr<MyDialogObj>
DialogBoxViewController::messageOfRequest(const WRHTTPRequest& request) const
{
    auto info = request.userInfo();
    if (!info)
        return nullptr;
    auto message = info->get(kMessageInfoKey).asObjectOf<MyDialogObj>();
    if (!message || indexOf(message.get()) < 0)
        return nullptr;
    return message;
}

void DialogBoxViewController::forgetRequest(const WRHTTPRequest& request)
{
    DialogOutbox::shared().end(request);
    std::erase_if(m_requests, [&request](const auto& weak) {
        auto kept = weak.lock();
        return !kept || kept.get() == &request;
    });
}

void DialogBoxViewController::requestFinished(WRHTTPRequest& request)
{
    forgetRequest(request);
    const int64_t tag = request.tag();
    if (isSendTag(tag)) {
        // The history listed the message as sent before this reply came: it says nothing new
        // (a staff answer that came with it is in the history too).
        if (isTakenByHistory(request))
            setBackItemEnabled(true);
        else
            handleSendReply(request);
        return;
    }
    const int code = request.responseStatusCode();
    auto body = request.responseData();
    JsonParser parser;
    ns::Value reply = body ? parser.objectWithData(*body) : ns::Value();
    // An error page or a reply that is not JSON says nothing about the request's success.
    if (code < 200 || code > 299 || reply.isAbsent()) {
        handleServerFault(request);
        return;
    }
    ns::Value status;
    if (tag == kHistoryTag) {
        const ns::Array* parts = reply.ifArray();
        if (parts && parts->size() >= 2)
            status = (*parts)[0][kStatusKey];
    } else {
        status = reply[kStatusKey];
    }
    if (status.integerValue() != 0) {
        handleServerFault(request);
        return;
    }

    if (tag == kHistoryTag) {
        JsonParserModel(reply);
        saveInformationToDocuments();
        checkIsFirstShowBaseView();
        removeHUD();
        m_isGetRequestData = false;
        setBackItemEnabled(true);
        return;
    }
    if (tag == kMessageCountTag)
        sendHistoryRequest();
}

void DialogBoxViewController::handleSendReply(WRHTTPRequest& request)
{
    const DialogOutbox::SendReply reply = DialogOutbox::readSendReply(request);
    if (!reply.succeeded) {
        handleServerFault(request);
        return;
    }
    if (reply.answer)
        m_dataSourceArr.push_back(DialogOutbox::staffAnswer(*reply.answer));
    auto message = messageOfRequest(request);
    markSendResult(message, true);
    if (message && reply.filename)
        DialogOutbox::moveUploadedPhoto(*message, *reply.filename);
    saveInformationToDocuments();
    setBackItemEnabled(true);
}

void DialogBoxViewController::handleServerFault(WRHTTPRequest& request)
{
    const int64_t tag = request.tag();
    removeHUD();
    auto alert = std::make_shared<ui::AlertView>(zol::localize(kServerFaultTitle), "",
                                                 std::weak_ptr<ui::AlertViewDelegate>(),
                                                 zol::localize("确定"));
    alert->show();
    checkIsFirstShowBaseView();
    if (isSendTag(tag)) {
        markSendResult(messageOfRequest(request), false);
        // Kept as failed, as after a transport failure: a reopening or a restart still has it.
        saveInformationToDocuments();
    }
    if (tag == kHistoryTag)
        m_isGetRequestData = false;
    setBackItemEnabled(true);
}

void DialogBoxViewController::markSendResult(const std::shared_ptr<MyDialogObj>& message,
                                             bool succeeded)
{
    if (message) {
        message->setIsSendServer(true);
        message->setIsSendDidSuccess(succeeded);
    }
    reloadAndScrollToBottom();
}

void DialogBoxViewController::reloadAndScrollToBottom()
{
    if (!m_tableView)
        return;
    m_tableView->reloadData();
    scrollToLastRow(true);
}

void DialogBoxViewController::scrollToLastRow(bool animated)
{
    if (!m_tableView || m_dataSourceArr.empty())
        return;
    m_tableView->scrollToRowAtIndexPath(
        ui::IndexPath::forRow(static_cast<int>(m_dataSourceArr.size()) - 1, 0),
        ui::TableViewScrollPosition::Bottom, animated);
}

void DialogBoxViewController::requestFailed(WRHTTPRequest& request)
{
    forgetRequest(request);
    const int64_t tag = request.tag();
    if (tag == kHistoryTag) {
        removeHUD();
        m_isGetRequestData = false;
        checkIsFirstShowBaseView();
    } else if (isSendTag(tag) && isTakenByHistory(request)) {
        // The server holds the message, as the history showed: only the answer was lost.
    } else if (isSendTag(tag)) {
        if (auto message = messageOfRequest(request)) {
            message->setIsSendServer(true);
            message->setIsSendDidSuccess(false);
        }
        if (m_tableView)
            m_tableView->reloadData();
        saveInformationToDocuments();
        showRequestError(request);
    } else if (tag == kMessageCountTag) {
        removeHUD();
        showRequestError(request);
        checkIsFirstShowBaseView();
    }
    setBackItemEnabled(true);
}

void DialogBoxViewController::showRequestError(const WRHTTPRequest& request)
{
    auto error = request.error();
    auto alert =
        std::make_shared<ui::AlertView>("Error", "", std::weak_ptr<ui::AlertViewDelegate>(),
                                        error ? error->localizedDescription() : std::string());
    alert->show();
}

void DialogBoxViewController::JsonParserModel(const ns::Value& reply)
{
    // The user's own messages the server does not hold yet (being sent, or failed) stay after
    // the history, in their order: a history download must not lose what the user wrote.
    const ns::Array* parts = reply.ifArray();
    if (!parts || parts->size() < 2) {
        // A reply without the history says nothing about the conversation: the list stays as
        // it is, messages being sent included.
        checkIsFirstShowBaseView();
        removeHUD();
        return;
    }
    std::vector<std::shared_ptr<MyDialogObj>> unconfirmed;
    for (const auto& record : m_dataSourceArr) {
        auto mine = std::dynamic_pointer_cast<MyDialogObj>(record);
        if (mine && !mine->isSendDidSuccess() && mine->myImageUrl().empty() &&
            mine->myVoiceUrl().empty())
            unconfirmed.push_back(mine);
    }
    m_dataSourceArr.clear();
    const std::string documents = ToolControl::getDocumentPath();
    auto& files = ns::FileManager::defaultManager();
    const ns::Array* items = (*parts)[1].ifArray();
    const ns::Array history = items ? *items : ns::Array();

    // A copy the history holds reached the server, though its answer never came (the app was
    // killed meanwhile, or the request timed out): it is sent, and listed once, as the history
    // lists it. Each own item of the history stands for one copy at most, oldest first, so two
    // messages of the same words sent in different seconds stay two.
    for (size_t i = history.size(); i-- > 0;) {
        const ns::Value& item = history[i];
        if (!isOwnItem(item))
            continue;
        auto copy = std::find_if(unconfirmed.begin(), unconfirmed.end(),
                                 [&](const auto& mine) { return isSameMessage(item, *mine); });
        if (copy == unconfirmed.end())
            continue;
        (*copy)->setIsSendServer(true);
        (*copy)->setIsSendDidSuccess(true);
        unconfirmed.erase(copy);
    }

    for (const ns::Value& item : history) {
        std::shared_ptr<DialogObj> record;
        if (isOwnItem(item)) {
            auto mine = MyDialogObj::make();
            mine->setMyMessage(item[kMsgContentKey].stringValue());
            mine->setMyType(item[kMsgTypeKey].stringValue());
            mine->setSendTime(dialogbox::localTime(
                ns::Date::fromTimeIntervalSince1970(item[kMsgTimeKey].doubleValue())));
            mine->setIsSendServer(true);
            mine->setIsSendDidSuccess(true);
            if (mine->myType() == MyDialogObj::kImageType) {
                mine->setMyImageUrl(mine->myMessage());
                auto name = dialogfiles::photoNameInAddress(mine->myMessage());
                bool found = false;
                if (name) {
                    const std::string path = ns::path::appendingPathComponent(documents, *name);
                    found = files.fileExistsAtPath(path);
                    if (found)
                        mine->setMyImagePath(path);
                    else
                        mine->setMyImageName(*name);
                    const std::string thumbnail =
                        ns::path::appendingPathComponent(documents, "compress" + *name);
                    if (files.fileExistsAtPath(thumbnail))
                        mine->setMySmallImagePath(thumbnail);
                }
                mine->setIsSourceFromServer(!found);
            } else if (mine->myType() == MyDialogObj::kMusicType) {
                const std::string time = item[kMsgTimeKey].description();
                mine->setMyVoiceTime(item[kVoiceLengthKey].stringValue());
                mine->setMyVoiceUrl(mine->myMessage());
                mine->setIsSourceFromServer(true);
                mine->setMyVoiceWavName(ns::format("%@Wav", time));
                mine->setMyVoiceAmrName(ns::format("%@Amr", time));
            }
            record = mine;
        } else {
            auto staff = OtherDialogObj::make();
            staff->setOtherMessage(item[kMsgContentKey].stringValue());
            staff->setMessageType(item[kMsgTypeKey].stringValue());
            staff->setMessageTime(item[kMsgTimeKey].description());
            record = staff;
        }
        m_dataSourceArr.insert(m_dataSourceArr.begin(), std::move(record));
    }
    m_dataSourceArr.insert(m_dataSourceArr.end(), unconfirmed.begin(), unconfirmed.end());
}

bool DialogBoxViewController::isTakenByHistory(const WRHTTPRequest& request) const
{
    auto info = request.userInfo();
    auto message = info ? info->get(kMessageInfoKey).asObjectOf<MyDialogObj>() : nullptr;
    return message && indexOf(message.get()) < 0 && message->isSendServer() &&
           message->isSendDidSuccess();
}
