/*
 * Translates between the SDK's request, response and message objects and the flat dictionary
 * record that AppCommunicate places on a pasteboard. When building, ReqToData, RespToData or
 * MakeCommand first call initCommonField, which starts a fresh record with the command and common
 * fields. A Make step then checks the content against the cxlimits bounds and adds its keys, with
 * media objects flattened into one GenericMedia shape. When reading, the dictionary constructor
 * keeps a copy of the record and reads its common fields. DataToReq, DataToResp and the message
 * getters then rebuild objects according to the stored command, taking file data from m_fileData.
 */
#include "chatnest/AppCommunicateData.h"

#include "chatnest/CXApiLimits.h"
#include "chatnest/CXAppExtendObject.h"
#include "chatnest/CXAuthInternal.h"
#include "chatnest/CXEmoticonObject.h"
#include "chatnest/CXFileObject.h"
#include "chatnest/CXImageObject.h"
#include "chatnest/CXMediaInternalMessage.h"
#include "chatnest/CXMediaMessage.h"
#include "chatnest/CXMusicObject.h"
#include "chatnest/CXVideoObject.h"
#include "chatnest/CXWebpageObject.h"
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/GetMessageFromCXReq.h"
#include "chatnest/GetMessageFromCXResp.h"
#include "chatnest/LaunchFromCXReq.h"
#include "chatnest/SendAuthReq.h"
#include "chatnest/SendAuthResp.h"
#include "chatnest/SendMessageToCXReq.h"
#include "chatnest/SendMessageToCXResp.h"
#include "chatnest/ShowMessageFromCXReq.h"
#include "chatnest/ShowMessageFromCXResp.h"
#include "uikit/Image.h"

namespace {

// The same key strings are written by the Make steps and read back by the constructor and the
// getters, so a change to any key must be made in both directions.
constexpr const char* kCommandKey = "command";
constexpr const char* kReturnFromAppKey = "returnFromApp";
constexpr const char* kResultKey = "result";
constexpr const char* kAccountKey = "account";
constexpr const char* kSDKVersionKey = "sdkver";
constexpr const char* kSceneKey = "scene";
constexpr const char* kOpenIDKey = "openID";
constexpr const char* kLanguageKey = "language";
constexpr const char* kCountryKey = "country";
constexpr const char* kTitleKey = "title";
constexpr const char* kDescriptionKey = "description";
constexpr const char* kThumbDataKey = "thumbData";
constexpr const char* kMediaTagNameKey = "mediaTagName";
constexpr const char* kMessageExtKey = "messageExt";
constexpr const char* kMessageActionKey = "messageAction";
constexpr const char* kObjectTypeKey = "objectType";
constexpr const char* kMediaUrlKey = "mediaUrl";
constexpr const char* kMediaLowBandUrlKey = "mediaLowBandUrl";
constexpr const char* kMediaDataUrlKey = "mediaDataUrl";
constexpr const char* kMediaLowBandDataUrlKey = "mediaLowBandDataUrl";
constexpr const char* kExtInfoKey = "extInfo";
constexpr const char* kFileExtKey = "fileExt";
constexpr const char* kFileDataKey = "fileData";
constexpr const char* kScopeKey = "scope";
constexpr const char* kStateKey = "state";
// initCommonField writes "1" for true and "0" for false. On reading, an absent key also counts as
// true.
constexpr const char* kReturnedValue = "1";

using Text = std::optional<std::string>;
using Bytes = std::optional<ns::Data>;

// The object types written under "objectType".
enum ObjectType : uint64_t {
    // These numbers travel as decimal strings under the object type key. genericOf writes them and
    // objectOf switches on them, so the two must keep the same values.
    kImage = 2,
    kMusic = 3,
    kVideo = 4,
    kWebpage = 5,
    kFile = 6,
    kAppExtend = 7,
    kEmoticon = 8,
};

// The one set of fields every kind of media object travels in.
struct GenericMedia {
    // Zero matches no enumerator, so objectOf returns null for a GenericMedia whose type was never
    // set.
    uint64_t type = 0;
    Text mediaUrl;
    Text mediaLowBandUrl;
    Text mediaDataUrl;
    Text mediaLowBandDataUrl;
    Text extInfo;
    Text fileExt;
    // Each media class fills only the fields it has: music and video carry no data, a webpage only
    // its URL, and an emoticon only its data.
    Bytes data;
};

// The generic fields of a media object; none for another class. The first match wins.
std::optional<GenericMedia> genericOf(const std::shared_ptr<ns::Object>& object)
{
    GenericMedia media;
    // A null object fails every cast and yields none. An object whose class derives from an
    // earlier-tested class takes that earlier branch.
    if (auto image = std::dynamic_pointer_cast<CXImageObject>(object)) {
        media.type = kImage;
        media.mediaUrl = image->imageUrl();
        media.data = image->imageData();
    } else if (auto music = std::dynamic_pointer_cast<CXMusicObject>(object)) {
        media.type = kMusic;
        media.mediaUrl = music->musicUrl();
        media.mediaLowBandUrl = music->musicLowBandUrl();
        media.mediaDataUrl = music->musicDataUrl();
        media.mediaLowBandDataUrl = music->musicLowBandDataUrl();
    } else if (auto video = std::dynamic_pointer_cast<CXVideoObject>(object)) {
        media.type = kVideo;
        media.mediaUrl = video->videoUrl();
        media.mediaLowBandUrl = video->videoLowBandUrl();
    } else if (auto page = std::dynamic_pointer_cast<CXWebpageObject>(object)) {
        media.type = kWebpage;
        media.mediaUrl = page->webpageUrl();
    } else if (auto file = std::dynamic_pointer_cast<CXFileObject>(object)) {
        media.type = kFile;
        media.fileExt = file->fileExtension();
        media.data = file->fileData();
    } else if (auto extend = std::dynamic_pointer_cast<CXAppExtendObject>(object)) {
        media.type = kAppExtend;
        media.mediaUrl = extend->url();
        media.extInfo = extend->extInfo();
        media.data = extend->fileData();
    } else if (auto emoticon = std::dynamic_pointer_cast<CXEmoticonObject>(object)) {
        media.type = kEmoticon;
        media.data = emoticon->emoticonData();
    } else {
        return std::nullopt;
    }
    return media;
}

// The media object of a type, filled from the generic fields; null for an unknown type.
std::shared_ptr<ns::Object> objectOf(const GenericMedia& media)
{
    // Fields the type does not use are ignored; for example, the extInfo of an image record is
    // dropped.
    switch (media.type) {
    case kImage: {
        auto image = CXImageObject::object();
        image->setImageUrl(media.mediaUrl);
        image->setImageData(media.data);
        return image;
    }
    case kMusic: {
        auto music = CXMusicObject::object();
        music->setMusicUrl(media.mediaUrl);
        music->setMusicLowBandUrl(media.mediaLowBandUrl);
        music->setMusicDataUrl(media.mediaDataUrl);
        music->setMusicLowBandDataUrl(media.mediaLowBandDataUrl);
        return music;
    }
    case kVideo: {
        auto video = CXVideoObject::object();
        video->setVideoUrl(media.mediaUrl);
        video->setVideoLowBandUrl(media.mediaLowBandUrl);
        return video;
    }
    case kWebpage: {
        auto page = CXWebpageObject::object();
        page->setWebpageUrl(media.mediaUrl);
        return page;
    }
    case kFile: {
        auto file = CXFileObject::object();
        file->setFileExtension(media.fileExt);
        file->setFileData(media.data);
        return file;
    }
    case kAppExtend: {
        auto extend = CXAppExtendObject::object();
        extend->setUrl(media.mediaUrl);
        extend->setExtInfo(media.extInfo);
        extend->setFileData(media.data);
        return extend;
    }
    case kEmoticon: {
        auto emoticon = CXEmoticonObject::object();
        emoticon->setEmoticonData(media.data);
        return emoticon;
    }
    default: return nullptr;
    }
}

// The limits of the generic fields that a packed media object must keep.
bool genericWithinLimits(const GenericMedia& media)
{
    using namespace cxlimits;
    // Every generic field is passed to its own cxlimits bound, including the ones that this object
    // type never fills.
    return within(media.mediaUrl, kUrl) && within(media.mediaLowBandUrl, kUrl) &&
           within(media.mediaDataUrl, kUrl) && within(media.mediaLowBandDataUrl, kUrl) &&
           within(media.extInfo, kExtInfo) && within(media.fileExt, kFileExt) &&
           within(media.data, kData);
}

// Numbers travel as decimal text, so decimal(-3) gives "-3". Readers turn the text back into
// numbers with integerValue or intValue.
std::string decimal(int64_t number)
{
    return std::to_string(number);
}

} // namespace

AppCommunicateData::AppCommunicateData() = default;

// A dictionary without the command key leaves the object with no record, so textFor and dataFor
// find nothing and the getters that need a record return null.
AppCommunicateData::AppCommunicateData(const ns::Dictionary& propertList) : m_result(0)
{
    if (!propertList.contains(kCommandKey))
        return;
    m_command = static_cast<uint64_t>(propertList.get(kCommandKey).integerValue());
    // The record must be stored before the textFor calls below, because they read from the stored
    // record and not from the argument.
    m_record = propertList.copy();
    m_conversationAccount = textFor(kAccountKey);
    ns::Value returned = propertList.get(kReturnFromAppKey);
    // An absent key counts as returned; any value other than the string "1" counts as not
    // returned.
    m_returnFromApp = returned.isAbsent() || returned == ns::Value(kReturnedValue);
    m_openID = textFor(kOpenIDKey);
    m_sdkVer = textFor(kSDKVersionKey);
    m_lang = textFor(kLanguageKey);
    m_country = textFor(kCountryKey);
    // When the key is missing, the result stays 0 from the initializer; when the scene key is
    // missing, the scene is left as it was.
    if (propertList.contains(kResultKey))
        m_result = propertList.get(kResultKey).intValue();
    if (propertList.contains(kSceneKey))
        m_scene = propertList.get(kSceneKey).intValue();
}

// This does nothing until initCommonField or the constructor has set a record, so any field put
// before that is lost.
void AppCommunicateData::put(const char* key, ns::Value value)
{
    if (m_record)
        m_record->set(key, std::move(value));
}

// An absent value leaves the key out, but an empty string is still written.
void AppCommunicateData::putIfPresent(const char* key, const Text& text)
{
    if (text)
        put(key, *text);
}

void AppCommunicateData::putIfPresent(const char* key, const Bytes& data)
{
    if (data)
        put(key, *data);
}

// A key holding a value that is not a string, such as a number, reads as none.
Text AppCommunicateData::textFor(const char* key) const
{
    if (!m_record)
        return std::nullopt;
    const ns::Value* value = m_record->find(key);
    const std::string* text = value ? value->ifString() : nullptr;
    return text ? Text(*text) : std::nullopt;
}

Bytes AppCommunicateData::dataFor(const char* key) const
{
    if (!m_record)
        return std::nullopt;
    const ns::Value* value = m_record->find(key);
    const ns::Data* data = value ? value->ifData() : nullptr;
    return data ? Bytes(*data) : std::nullopt;
}

// Replaces any earlier record, so it must run before the Make steps, whose keys would otherwise be
// wiped. The current m_returnFromApp and m_result values are written, and the account is written
// only when present.
void AppCommunicateData::initCommonField(uint64_t command)
{
    m_command = command;
    m_record = ns::Dictionary();
    put(kCommandKey, decimal(static_cast<int64_t>(command)));
    put(kReturnFromAppKey, m_returnFromApp ? "1" : "0");
    put(kResultKey, decimal(m_result));
    putIfPresent(kAccountKey, m_conversationAccount);
    put(kSDKVersionKey, kSDKVersion);
}

// Builds a record with only the common fields, for commands that have no content.
bool AppCommunicateData::MakeCommand(uint64_t command)
{
    initCommonField(command);
    return true;
}

bool AppCommunicateData::ReqToData(const std::shared_ptr<BaseReq>& req)
{
    return ReqToData(req, nullptr);
}

// The request's class chooses the command. An unrecognized class returns false and leaves any
// existing record unchanged.
bool AppCommunicateData::ReqToData(const std::shared_ptr<BaseReq>& req,
                                   const std::shared_ptr<CXMediaInternalMessage>& message)
{
    if (auto auth = std::dynamic_pointer_cast<SendAuthReq>(req)) {
        initCommonField(kAuthRequest);
        return MakeAuthRequest(auth);
    }
    if (auto send = std::dynamic_pointer_cast<SendMessageToCXReq>(req)) {
        bool made;
        // bText chooses between the text and media commands. The scene and openID are written
        // after the content, whatever the content step returned.
        if (send->bText()) {
            initCommonField(kTextMessage);
            made = MakeTextMessage(send->text());
        } else {
            initCommonField(kMediaMessage);
            made = MakeMediaMessage(send->message());
        }
        // The scene goes in as decimal text, and the constructor reads it back with intValue.
        put(kSceneKey, decimal(send->scene()));
        putIfPresent(kOpenIDKey, send->openID());
        return made;
    }
    if (auto get = std::dynamic_pointer_cast<GetMessageFromCXReq>(req)) {
        initCommonField(kGetMessage);
        putIfPresent(kOpenIDKey, get->openID());
        putIfPresent(kLanguageKey, get->lang());
        putIfPresent(kCountryKey, get->country());
        return true;
    }
    if (auto show = std::dynamic_pointer_cast<ShowMessageFromCXReq>(req)) {
        initCommonField(kMediaMessage);
        // This branch returns true whatever this call reports. With a null message, the record
        // holds only the common fields and the ids.
        MakeMediaInternalMessage(message);
        putIfPresent(kOpenIDKey, show->openID());
        putIfPresent(kLanguageKey, show->lang());
        putIfPresent(kCountryKey, show->country());
        return true;
    }
    if (auto launch = std::dynamic_pointer_cast<LaunchFromCXReq>(req)) {
        initCommonField(kLaunch);
        MakeMediaInternalMessage(message);
        putIfPresent(kOpenIDKey, launch->openID());
        putIfPresent(kLanguageKey, launch->lang());
        putIfPresent(kCountryKey, launch->country());
        return true;
    }
    return false;
}

// Follows the same pattern as ReqToData: the class picks the command for initCommonField, then the
// content step runs. Unknown classes return false.
bool AppCommunicateData::RespToData(const std::shared_ptr<BaseResp>& resp)
{
    if (auto auth = std::dynamic_pointer_cast<SendAuthResp>(resp)) {
        initCommonField(kAuthAnswer);
        return MakeAuthResp(auth);
    }
    if (auto get = std::dynamic_pointer_cast<GetMessageFromCXResp>(resp)) {
        if (get->bText()) {
            initCommonField(kTextMessage);
            return MakeTextMessage(get->text());
        }
        initCommonField(kMediaMessage);
        return MakeMediaMessage(get->message());
    }
    if (std::dynamic_pointer_cast<ShowMessageFromCXResp>(resp)) {
        // The record carries only the common fields, which include the result code.
        initCommonField(kShowMessageAnswer);
        return true;
    }
    if (auto send = std::dynamic_pointer_cast<SendMessageToCXResp>(resp)) {
        initCommonField(kSendMessageAnswer);
        putIfPresent(kLanguageKey, send->lang());
        putIfPresent(kCountryKey, send->country());
        return true;
    }
    return false;
}

bool AppCommunicateData::MakeTextMessage(const Text& text)
{
    // The text travels under the title key, where textMessage looks for it.
    if (!cxlimits::hasText(text) || !cxlimits::within(text, cxlimits::kText))
        return false;
    put(kTitleKey, *text);
    return true;
}

bool AppCommunicateData::MakeMediaMessage(const std::shared_ptr<CXMediaMessage>& message)
{
    using namespace cxlimits;
    if (!message)
        return false;
    // Every check runs before any put, so a message that fails a check adds nothing beyond the
    // common fields.
    if (!within(message->title(), kTitle) || !within(message->description(), kDescription))
        return false;
    if (const auto& thumb = message->thumbData()) {
        // The thumbnail must be no longer than its bound and must decode as an image.
        if (thumb->length() > kThumbData || !ui::Image::withData(*thumb))
            return false;
    }
    if (!within(message->mediaTagName(), kMediaTagName) ||
        !within(message->messageExt(), kMessageExt) ||
        !within(message->messageAction(), kMessageAction))
        return false;
    putIfPresent(kTitleKey, message->title());
    putIfPresent(kDescriptionKey, message->description());
    putIfPresent(kThumbDataKey, message->thumbData());
    putIfPresent(kMediaTagNameKey, message->mediaTagName());
    putIfPresent(kMessageExtKey, message->messageExt());
    putIfPresent(kMessageActionKey, message->messageAction());
    // The fields above are already written when the media object is rejected, so a false result
    // can leave a partly filled record.
    return MakeLinkObject(message->mediaObject());
}

// On system version 7 or later, the data goes into the record under the file data key, where
// appCommunicateDataForAppIDForiOS7Plus reads it back.
void AppCommunicateData::placeFileData(const Bytes& data)
{
    // Before version 7 the data travels on a pasteboard of its own, beside the record.
    if (!ChatnestApiUtil::isiOS7plus())
        m_fileData = data;
    else
        putIfPresent(kFileDataKey, data);
}

bool AppCommunicateData::MakeLinkObject(const std::shared_ptr<ns::Object>& mediaObject)
{
    auto media = genericOf(mediaObject);
    if (!media)
        return false;
    // At least one of URL, data or extInfo is required. A webpage without a URL, or music with
    // only a low-band URL, fails here.
    if (!media->mediaUrl && !media->data && !media->extInfo)
        return false;
    if (!genericWithinLimits(*media))
        return false;
    // The type is written before the optional fields, and the data is placed last by
    // placeFileData.
    put(kObjectTypeKey, decimal(static_cast<int64_t>(media->type)));
    putIfPresent(kMediaUrlKey, media->mediaUrl);
    putIfPresent(kMediaLowBandUrlKey, media->mediaLowBandUrl);
    putIfPresent(kMediaDataUrlKey, media->mediaDataUrl);
    putIfPresent(kMediaLowBandDataUrlKey, media->mediaLowBandDataUrl);
    putIfPresent(kExtInfoKey, media->extInfo);
    putIfPresent(kFileExtKey, media->fileExt);
    placeFileData(media->data);
    return true;
}

bool AppCommunicateData::MakeMediaInternalMessage(
    const std::shared_ptr<CXMediaInternalMessage>& message)
{
    // A null message returns false before any record is made.
    if (!message)
        return false;
    // A media record is started only when none exists, so a record begun by ReqToData keeps its
    // own command, such as launch.
    if (!m_record)
        initCommonField(kMediaMessage);
    // Fields are copied one by one with no limit checks; the bounds are applied when
    // mediaInternalMessage reads them back.
    putIfPresent(kTitleKey, message->title());
    putIfPresent(kDescriptionKey, message->description());
    putIfPresent(kThumbDataKey, message->thumbData());
    put(kObjectTypeKey, decimal(static_cast<int64_t>(message->objectType())));
    putIfPresent(kMediaTagNameKey, message->mediaTagName());
    putIfPresent(kMessageExtKey, message->messageExt());
    putIfPresent(kMessageActionKey, message->messageAction());
    putIfPresent(kMediaUrlKey, message->mediaUrl());
    putIfPresent(kMediaLowBandUrlKey, message->mediaLowBandUrl());
    putIfPresent(kMediaDataUrlKey, message->mediaDataUrl());
    putIfPresent(kMediaLowBandDataUrlKey, message->mediaLowBandDataUrl());
    putIfPresent(kExtInfoKey, message->extInfo());
    putIfPresent(kFileExtKey, message->fileExt());
    placeFileData(message->fileData());
    return true;
}

bool AppCommunicateData::MakeAuthRequest(const std::shared_ptr<SendAuthReq>& req)
{
    using namespace cxlimits;
    // The scope is required and the state is optional. Both are checked against the name bound
    // before anything is written.
    if (!req || !req->scope() || !within(req->scope(), kName) || !within(req->state(), kName))
        return false;
    put(kScopeKey, *req->scope());
    putIfPresent(kStateKey, req->state());
    return true;
}

bool AppCommunicateData::MakeAuthResp(const std::shared_ptr<SendAuthResp>& resp)
{
    // The state is optional here, and an absent state writes nothing beyond the common fields.
    if (!resp || !cxlimits::within(resp->state(), cxlimits::kName))
        return false;
    putIfPresent(kStateKey, resp->state());
    return true;
}

std::shared_ptr<BaseReq> AppCommunicateData::DataToReq() const
{
    // Rebuilds a request from the stored command; any command other than these three yields null.
    switch (m_command) {
    case kLaunch: {
        auto launch = std::make_shared<LaunchFromCXReq>();
        launch->setOpenID(m_openID);
        launch->setLang(m_lang);
        launch->setCountry(m_country);
        // For a launch record, mediaMessage carries only the message ext and action, with no media
        // object.
        launch->setMessage(mediaMessage());
        return launch;
    }
    case kGetMessage: {
        auto get = std::make_shared<GetMessageFromCXReq>();
        get->setOpenID(m_openID);
        get->setLang(m_lang);
        get->setCountry(m_country);
        return get;
    }
    case kMediaMessage: {
        // Only content of the app's own kind is shown by the app.
        auto message = mediaMessage();
        if (!message || !std::dynamic_pointer_cast<CXAppExtendObject>(message->mediaObject()))
            return nullptr;
        auto show = std::make_shared<ShowMessageFromCXReq>();
        show->setOpenID(m_openID);
        show->setMessage(message);
        show->setLang(m_lang);
        show->setCountry(m_country);
        return show;
    }
    default: return nullptr;
    }
}

std::shared_ptr<BaseResp> AppCommunicateData::DataToResp() const
{
    switch (m_command) {
    // The reply form also carries language and country. The answer form and the auth answer carry
    // only the result, set as the error code.
    case kSendMessageReply: {
        auto resp = std::make_shared<SendMessageToCXResp>();
        resp->setErrCode(m_result);
        resp->setLang(m_lang);
        resp->setCountry(m_country);
        return resp;
    }
    case kSendMessageAnswer: {
        auto resp = std::make_shared<SendMessageToCXResp>();
        resp->setErrCode(m_result);
        return resp;
    }
    case kAuthAnswer: {
        auto resp = std::make_shared<SendAuthResp>();
        resp->setErrCode(m_result);
        return resp;
    }
    default: return nullptr;
    }
}

std::shared_ptr<CXMediaMessage> AppCommunicateData::mediaMessage() const
{
    if (!m_record)
        return nullptr;
    // A launch record gives a message that has no media object, only the ext and action.
    if (m_command == kLaunch) {
        auto message = CXMediaMessage::message();
        message->setMessageExt(textFor(kMessageExtKey));
        message->setMessageAction(textFor(kMessageActionKey));
        return message;
    }
    // Any other command, or a media record without an object type, yields null.
    if (m_command != kMediaMessage || !m_record->contains(kObjectTypeKey))
        return nullptr;
    GenericMedia media;
    media.type = static_cast<uint64_t>(m_record->get(kObjectTypeKey).integerValue());
    media.mediaUrl = textFor(kMediaUrlKey);
    media.mediaLowBandUrl = textFor(kMediaLowBandUrlKey);
    media.mediaDataUrl = textFor(kMediaDataUrlKey);
    media.mediaLowBandDataUrl = textFor(kMediaLowBandDataUrlKey);
    media.extInfo = textFor(kExtInfoKey);
    media.fileExt = textFor(kFileExtKey);
    // The data comes from m_fileData and never from the record, so the caller must set it first,
    // as AppCommunicate does for both system-version paths.
    media.data = m_fileData;
    auto object = objectOf(media);
    // An unknown object type yields no message at all, even when the title and other fields are
    // present.
    if (!object)
        return nullptr;
    auto message = CXMediaMessage::message();
    message->setTitle(textFor(kTitleKey));
    message->setDescription(textFor(kDescriptionKey));
    message->setThumbData(dataFor(kThumbDataKey));
    message->setMediaTagName(textFor(kMediaTagNameKey));
    message->setMessageExt(textFor(kMessageExtKey));
    message->setMessageAction(textFor(kMessageActionKey));
    message->setMediaObject(object);
    return message;
}

Text AppCommunicateData::textMessage() const
{
    if (m_command != kTextMessage)
        return std::nullopt;
    Text text = textFor(kTitleKey);
    // The length is checked again on reading, and text over the bound returns none.
    return cxlimits::within(text, cxlimits::kText) ? text : std::nullopt;
}

std::shared_ptr<CXAuthInternal> AppCommunicateData::authRequest() const
{
    if (m_command != kAuthRequest)
        return nullptr;
    // The scope is required and the state is optional; a value over the name bound for either
    // gives null.
    Text scope = textFor(kScopeKey);
    Text state = textFor(kStateKey);
    if (!scope || !cxlimits::within(scope, cxlimits::kName) ||
        !cxlimits::within(state, cxlimits::kName))
        return nullptr;
    auto auth = std::make_shared<CXAuthInternal>();
    auth->setScope(scope);
    auth->setState(state);
    return auth;
}

std::shared_ptr<SendAuthResp> AppCommunicateData::authResp() const
{
    // Built from an auth request record: the state that the request carried goes into a fresh
    // response.
    if (m_command != kAuthRequest)
        return nullptr;
    Text state = textFor(kStateKey);
    if (!cxlimits::within(state, cxlimits::kName))
        return nullptr;
    auto resp = std::make_shared<SendAuthResp>();
    resp->setState(state);
    return resp;
}

std::shared_ptr<CXMediaInternalMessage> AppCommunicateData::mediaInternalMessage() const
{
    using namespace cxlimits;
    if (m_command != kMediaMessage || !m_record || !m_record->contains(kObjectTypeKey))
        return nullptr;
    // Every field is filled first and checked afterwards in one expression.
    auto message = CXMediaInternalMessage::message();
    message->setTitle(textFor(kTitleKey));
    message->setDescription(textFor(kDescriptionKey));
    message->setThumbData(dataFor(kThumbDataKey));
    message->setMediaTagName(textFor(kMediaTagNameKey));
    message->setMessageExt(textFor(kMessageExtKey));
    message->setMessageAction(textFor(kMessageActionKey));
    message->setObjectType(static_cast<uint64_t>(m_record->get(kObjectTypeKey).integerValue()));
    message->setMediaUrl(textFor(kMediaUrlKey));
    message->setMediaLowBandUrl(textFor(kMediaLowBandUrlKey));
    message->setMediaDataUrl(textFor(kMediaDataUrlKey));
    message->setMediaLowBandDataUrl(textFor(kMediaLowBandDataUrlKey));
    message->setExtInfo(textFor(kExtInfoKey));
    message->setFileExt(textFor(kFileExtKey));
    message->setFileData(m_fileData);
    // This is the same content rule as MakeLinkObject: there must be a URL, file data or extInfo.
    bool hasContent = message->mediaUrl() || message->fileData() || message->extInfo();
    bool fits =
        within(message->title(), kTitle) && within(message->description(), kDescription) &&
        within(message->thumbData(), kThumbData) && hasContent &&
        within(message->mediaTagName(), kMediaTagName) &&
        within(message->messageExt(), kMessageExt) &&
        within(message->messageAction(), kMessageAction) && within(message->mediaUrl(), kUrl) &&
        within(message->mediaLowBandUrl(), kUrl) && within(message->mediaDataUrl(), kUrl) &&
        within(message->mediaLowBandDataUrl(), kUrl) && within(message->extInfo(), kExtInfo) &&
        within(message->fileExt(), kFileExt) && within(message->fileData(), kData);
    // Any field over its bound, or missing content, yields null rather than a partial message.
    return fits ? message : nullptr;
}
