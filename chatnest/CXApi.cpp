/*
 * Routes messages between the host app and Chatnest. sendReq dispatches by request class either to
 * a URL-only path (auth, pay, profile, webview, card package) or packs the message into a record
 * through AppCommunicate and opens a sendreq or sendresp URL. handleOpenURL reads auth, pay and
 * card callbacks from query parameters; otherwise it fetches the record AppCommunicate holds for
 * the app id and passes the decoded request or response to the delegate. apiState holds the app id
 * set by registerApp, without which every callback prefix check fails, plus the conversation
 * account that the next packed record carries.
 */
#include "chatnest/CXApi.h"

#include <utility>
#include <vector>

#include "chatnest/AddCardToCXCardPackageReq.h"
#include "chatnest/AddCardToCXCardPackageResp.h"
#include "chatnest/AppCommunicate.h"
#include "chatnest/AppCommunicateData.h"
#include "chatnest/CXApiDelegate.h"
#include "chatnest/CXApiLimits.h"
#include "chatnest/CXApiRegister.h"
#include "chatnest/CXCardItem.h"
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/DictionaryMembers.h"
#include "chatnest/GetMessageFromCXReq.h"
#include "chatnest/JumpToBizProfileReq.h"
#include "chatnest/JumpToBizWebviewReq.h"
#include "chatnest/LaunchFromCXReq.h"
#include "chatnest/NSString+CXApiNSStringURLArgumentsAdditions.h"
#include "chatnest/PayReq.h"
#include "chatnest/PayResp.h"
#include "chatnest/SendAuthReq.h"
#include "chatnest/SendAuthResp.h"
#include "chatnest/SendMessageToCXResp.h"
#include "chatnest/ShowMessageFromCXReq.h"
#include "foundation/JSONSerialization.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "foundation/Value.h"
#include "uikit/Application.h"

using cxapinsstringurlargumentsadditions::cxApi_stringByEscapingForURLArgument;

namespace {

using Text = CXApi::Text;

constexpr const char* kInstallUrl = "https://itunes.example/app/chatnest/id1583716240";
constexpr const char* kSendRequestPath = "sendreq/?";
constexpr const char* kSendResponsePath = "sendresp/?";
constexpr const char* kAuthCallback = "://oauth";
constexpr const char* kPayCallback = "://pay/";
constexpr const char* kCardCallback = "://cardPackage/";
// A code parameter equal to this text marks a refused authorization and maps to kAuthDeniedCode
// instead of carrying a code.
constexpr const char* kAuthDenied = "authdeny";
constexpr const char* kPaySignType = "SHA1";
constexpr int32_t kAuthWithoutCode = -1;
constexpr int32_t kAuthDeniedCode = -4;

// What the SDK keeps for the process: the registered app id and the account of the last record
// Chatnest wrote. Tests start each case without them.
struct ApiState {
    // Absent until registerApp receives a present id; Chatnest URLs and callback prefixes are
    // built from it.
    Text appId;
    // Copied from each record handleOpenURL reads, put into the next packed record, and reset
    // after a successful pack or before a direct URL open.
    Text conversationAccount;
};

// The function-local static is built on first use, so static initializers such as kRegisteredReset
// can reach it.
ApiState& apiState()
{
    static ApiState state;
    return state;
}

// Runs during this file's static initialization and registers a hook that replaces the state with
// a fresh ApiState, clearing both fields.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { apiState() = ApiState(); });
    return true;
}();

// Returns false without calling the application when no URL could be built.
bool openURL(const std::optional<ns::URL>& url)
{
    return url && ui::Application::sharedApplication()->openURL(url->absoluteString());
}

// A key given as "code=" yields a present empty string; only a missing key gives absent.
Text paramFor(const std::map<std::string, std::string>& params, const char* key)
{
    auto found = params.find(key);
    return found == params.end() ? std::nullopt : Text(found->second);
}

bool hasCallbackPrefix(const ns::URL& url, const char* callback, bool needsMore)
{
    const Text& appId = apiState().appId;
    if (!appId)
        return false;
    std::string prefix = *appId + callback;
    const std::string& text = url.absoluteString();
    return text.starts_with(prefix) && (!needsMore || text.size() > prefix.size());
}

// Packs with `pack` and opens the URL it answers. A URL nobody opens leaves the record where
// `pack` put it: the Chatnest app reads it only together with a URL, and the next send replaces it.
template <typename Pack> bool sendThroughPasteboard(Pack pack)
{
    // An absent URL means packing failed, so nothing is opened and the send reports false.
    std::optional<ns::URL> url = pack();
    return url && openURL(url);
}

// A null delegate drops the response silently.
template <typename Response> void deliver(const CXApi::Delegate& delegate, Response response)
{
    if (delegate)
        delegate->onResp(std::move(response));
}

} // namespace

bool CXApi::registerApp(const Text& appId)
{
    return registerApp(appId, std::nullopt);
}

// An absent id is rejected and leaves the stored state unchanged. A present id is stored before
// CXApiRegister runs, so it stays set even when registration returns false.
bool CXApi::registerApp(const Text& appId, const Text& description)
{
    (void)kRegisteredReset;
    if (!appId)
        return false;
    apiState().appId = appId;
    return CXApiRegister::registerApp(appId, description);
}

bool CXApi::isCXAppInstalled()
{
    auto url = ChatnestApiUtil::getChatnestUrl(apiState().appId);
    return url && ui::Application::sharedApplication()->canOpenURL(url->absoluteString());
}

bool CXApi::isCXAppSupportApi()
{
    return ChatnestApiUtil::isCXAppSupportApi();
}

std::string CXApi::getCXAppInstallUrl()
{
    return kInstallUrl;
}

std::string CXApi::getApiVersion()
{
    return kApiVersion;
}

// The account is cleared before opening, even if the open fails, so a later send does not carry
// it.
bool CXApi::openCXApp()
{
    apiState().conversationAccount.reset();
    return openURL(ChatnestApiUtil::getChatnestUrl(apiState().appId));
}

// Splits on '&' and skips empty pieces. The key runs up to the first '=', and the value runs from
// there to the next '='. Nothing is percent-decoded, and a repeated key keeps its last value. For
// example, "a=1&&b=x=y&c" gives a:"1", b:"x", c:"". An absent or empty query gives an empty map.
std::map<std::string, std::string> CXApi::parseURLParams(const Text& query)
{
    std::map<std::string, std::string> params;
    if (!query)
        return params;
    std::string_view rest = *query;
    while (true) {
        size_t end = rest.find('&');
        std::string_view piece = rest.substr(0, end);
        if (!piece.empty()) {
            size_t equals = piece.find('=');
            std::string_view key = piece.substr(0, equals);
            std::string_view value;
            if (equals != std::string_view::npos) {
                value = piece.substr(equals + 1);
                value = value.substr(0, value.find('='));
            }
            params[std::string(key)] = std::string(value);
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return params;
}

// Claims any URL with the auth prefix, even a null delegate's. No code gives kAuthWithoutCode, the
// denial text gives kAuthDeniedCode, and anything else gives 0 with the code kept. reason, state,
// lang and country are copied in every case.
bool CXApi::handleAuthOpenUrl(const ns::URL& url, const Delegate& delegate)
{
    if (!hasCallbackPrefix(url, kAuthCallback, false))
        return false;
    auto params = parseURLParams(url.query());
    auto resp = std::make_shared<SendAuthResp>();
    Text code = paramFor(params, "code");
    if (!code) {
        resp->setErrCode(kAuthWithoutCode);
    } else if (*code == kAuthDenied) {
        resp->setErrCode(kAuthDeniedCode);
    } else {
        resp->setErrCode(0);
        resp->setCode(code);
    }
    resp->setErrStr(paramFor(params, "reason"));
    resp->setState(paramFor(params, "state"));
    resp->setLang(paramFor(params, "lang"));
    resp->setCountry(paramFor(params, "country"));
    deliver(delegate, resp);
    return true;
}

// A missing ret passes empty text to intValue; notifyStr becomes the error text.
bool CXApi::handlePayOpenUrl(const ns::URL& url, const Delegate& delegate)
{
    if (!hasCallbackPrefix(url, kPayCallback, true))
        return false;
    auto params = parseURLParams(url.query());
    auto resp = std::make_shared<PayResp>();
    resp->setReturnKey(paramFor(params, "returnKey"));
    resp->setErrCode(ns::text::intValue(paramFor(params, "ret").value_or("")));
    resp->setErrStr(paramFor(params, "notifyStr"));
    deliver(delegate, resp);
    return true;
}

// addCardInfo is percent-decoded and parsed as JSON. A missing parameter, failed decoding, empty
// text or a non-array parse gives an empty card list. Array elements that are not dictionaries, or
// lack a non-empty card_id, are skipped. card_ext is optional, and is_succ becomes the card state.
// The response is delivered whatever the card count.
bool CXApi::handleAddCardOpenUrl(const ns::URL& url, const Delegate& delegate)
{
    if (!hasCallbackPrefix(url, kCardCallback, true))
        return false;
    auto params = parseURLParams(url.query());
    auto resp = std::make_shared<AddCardToCXCardPackageResp>();
    resp->setErrCode(ns::text::intValue(paramFor(params, "errCode").value_or("")));
    std::vector<std::shared_ptr<CXCardItem>> items;
    // A callback without card information carries no cards.
    Text info = paramFor(params, "addCardInfo");
    std::optional<std::string> json = info ? ns::text::removePercentEscapes(*info) : std::nullopt;
    std::optional<ns::Value> parsed;
    if (json && !json->empty())
        parsed = ns::JSONSerialization::JSONObjectWithData(ns::Data::fromString(*json),
                                                           ns::JSONReadingOptions::None);
    if (const ns::Array* cards = parsed ? parsed->ifArray() : nullptr) {
        for (const ns::Value& element : *cards) {
            const ns::Dictionary* card = element.ifDictionary();
            if (!card)
                continue;
            const std::string* cardId = cxmembers::stringMember(*card, "card_id");
            if (!cardId || cardId->empty())
                continue;
            auto item = std::make_shared<CXCardItem>();
            item->setCardId(*cardId);
            if (const std::string* ext = cxmembers::stringMember(*card, "card_ext"))
                item->setExtMsg(*ext);
            item->setCardState(static_cast<uint32_t>(card->get("is_succ").integerValue()));
            items.push_back(std::move(item));
        }
    }
    resp->setCardAry(std::move(items));
    deliver(delegate, resp);
    return true;
}

// Returns false for a null delegate before any check, so callbacks stay unconsumed. Auth, pay and
// card callbacks are tried first; then only an app-open URL for this app id reaches the record. A
// record whose decoded class does not fit its command yields false.
bool CXApi::handleOpenURL(const ns::URL& url, const Delegate& delegate)
{
    if (!delegate)
        return false;
    if (handleAuthOpenUrl(url, delegate) || handlePayOpenUrl(url, delegate) ||
        handleAddCardOpenUrl(url, delegate))
        return true;
    auto& state = apiState();
    if (!ChatnestApiUtil::isAppOpenUrl(url, state.appId))
        return false;
    auto data = AppCommunicate::appCommunicateDataForAppID(state.appId);
    if (!data)
        return false;
    // Stored before dispatch, even if decoding fails, so a reply packed from inside onReq or
    // onResp carries this account.
    state.conversationAccount = data->conversationAccount();
    switch (data->command()) {
    case AppCommunicateData::kMediaMessage: {
        auto req = std::dynamic_pointer_cast<ShowMessageFromCXReq>(data->DataToReq());
        if (!req)
            return false;
        delegate->onReq(req);
        return true;
    }
    case AppCommunicateData::kGetMessage: {
        auto req = std::dynamic_pointer_cast<GetMessageFromCXReq>(data->DataToReq());
        if (!req)
            return false;
        delegate->onReq(req);
        return true;
    }
    case AppCommunicateData::kLaunch: {
        auto req = std::dynamic_pointer_cast<LaunchFromCXReq>(data->DataToReq());
        if (!req)
            return false;
        delegate->onReq(req);
        return true;
    }
    case AppCommunicateData::kSendMessageReply:
    case AppCommunicateData::kSendMessageAnswer: {
        auto resp = std::dynamic_pointer_cast<SendMessageToCXResp>(data->DataToResp());
        if (!resp)
            return false;
        delegate->onResp(resp);
        return true;
    }
    case AppCommunicateData::kAuthAnswer: {
        auto resp = std::dynamic_pointer_cast<SendAuthResp>(data->DataToResp());
        if (!resp)
            return false;
        delegate->onResp(resp);
        return true;
    }
    // Other commands count as handled though nothing is delivered.
    default: return true;
    }
}

// On a packing or storage failure the account is kept for a later send. On success it is reset and
// the sendreq URL is returned.
std::optional<ns::URL> CXApi::packReq(const std::shared_ptr<BaseReq>& req)
{
    if (!req)
        return std::nullopt;
    auto& state = apiState();
    auto data = std::make_shared<AppCommunicateData>();
    data->setConversationAccount(state.conversationAccount);
    if (!data->ReqToData(req) || !AppCommunicate::setAppCommunicateData(data, state.appId))
        return std::nullopt;
    state.conversationAccount.reset();
    return ChatnestApiUtil::getChatnestUrl(state.appId, kSendRequestPath);
}

// Marks the record as returned from the app and copies the response's errCode into its result
// before packing; the account handling matches packReq.
std::optional<ns::URL> CXApi::packResp(const std::shared_ptr<BaseResp>& resp)
{
    if (!resp)
        return std::nullopt;
    auto& state = apiState();
    auto data = std::make_shared<AppCommunicateData>();
    data->setConversationAccount(state.conversationAccount);
    data->setReturnFromApp(true);
    data->setResult(resp->errCode());
    if (!data->RespToData(resp) || !AppCommunicate::setAppCommunicateData(data, state.appId))
        return std::nullopt;
    state.conversationAccount.reset();
    return ChatnestApiUtil::getChatnestUrl(state.appId, kSendResponsePath);
}

// When isiOS7plus answers false, the request goes through the record path. Otherwise the scope
// must have text and an absent state is sent empty; for example, scope "s" with no state builds
// "auth/?scope=s&state=" before escaping.
bool CXApi::auth(const std::shared_ptr<SendAuthReq>& req)
{
    if (!req)
        return false;
    if (!ChatnestApiUtil::isiOS7plus())
        return sendThroughPasteboard([&] { return packReq(req); });
    if (!cxlimits::hasText(req->scope()))
        return false;
    std::string extra = "auth/?scope=" + cxApi_stringByEscapingForURLArgument(*req->scope()) +
                        "&state=" + cxApi_stringByEscapingForURLArgument(req->state().value_or(""));
    apiState().conversationAccount.reset();
    return openURL(ChatnestApiUtil::getChatnestUrl(apiState().appId, extra));
}

// All five text fields must have text. timeStamp is written as an unescaped decimal, and signType
// is always kPaySignType.
bool CXApi::pay(const std::shared_ptr<PayReq>& req)
{
    using cxlimits::hasText;
    if (!req || !hasText(req->package()) || !hasText(req->partnerId()) ||
        !hasText(req->prepayId()) || !hasText(req->sign()) || !hasText(req->nonceStr()))
        return false;
    std::string extra = "pay/?nonceStr=" + cxApi_stringByEscapingForURLArgument(*req->nonceStr()) +
                        "&package=" + cxApi_stringByEscapingForURLArgument(*req->package()) +
                        "&partnerId=" + cxApi_stringByEscapingForURLArgument(*req->partnerId()) +
                        "&prepayId=" + cxApi_stringByEscapingForURLArgument(*req->prepayId()) +
                        "&timeStamp=" + std::to_string(req->timeStamp()) +
                        "&sign=" + cxApi_stringByEscapingForURLArgument(*req->sign()) +
                        "&signType=" + kPaySignType;
    apiState().conversationAccount.reset();
    return openURL(ChatnestApiUtil::getChatnestUrl(apiState().appId, extra));
}

bool CXApi::openProfile(const std::shared_ptr<JumpToBizProfileReq>& req)
{
    using namespace cxlimits;
    if (!req || !within(req->username(), kName) || !within(req->extMsg(), kExtMsg) ||
        !hasText(req->username()))
        return false;
    // The values go into the URL as they are: one a URL cannot hold makes no URL.
    std::string extra = "openprofile/?username=" + *req->username() +
                        "&profiletype=" + std::to_string(req->profileType());
    if (hasText(req->extMsg()))
        extra += "&extmsg=" + *req->extMsg();
    return openURL(ChatnestApiUtil::getChatnestUrl(apiState().appId, extra));
}

// Only webType 0 passes, so the URL always carries "webtype=0"; tousrname must have text within
// kName.
bool CXApi::jumpToBizWebview(const std::shared_ptr<JumpToBizWebviewReq>& req)
{
    using namespace cxlimits;
    if (!req || req->webType() != 0 || !within(req->tousrname(), kName) ||
        !within(req->extMsg(), kExtMsg) || !hasText(req->tousrname()))
        return false;
    std::string extra = "jumptobizwebview/?webtype=" + std::to_string(req->webType()) +
                        "&tousername=" + *req->tousrname();
    if (hasText(req->extMsg()))
        extra += "&extmsg=" + *req->extMsg();
    return openURL(ChatnestApiUtil::getChatnestUrl(apiState().appId, extra));
}

// Accepts 1 to kMaxCards cards. Each id needs text within kName and each ext must fit kExtMsg. A
// missing ext is set to "" on the caller's shared card object, even if a later card then fails.
// Two cards give keys id0, ext0, id1, ext1, and the whole "cardpackage/?" text plus the JSON is
// escaped together.
bool CXApi::addCardToCXCardPackageReq(const std::shared_ptr<AddCardToCXCardPackageReq>& req)
{
    using namespace cxlimits;
    if (!req || req->cardAry().empty() || req->cardAry().size() > kMaxCards)
        return false;
    ns::Dictionary cards;
    for (size_t index = 0; index < req->cardAry().size(); ++index) {
        const auto& card = req->cardAry()[index];
        if (!card || !hasText(card->cardId()) || !within(card->cardId(), kName) ||
            !within(card->extMsg(), kExtMsg))
            return false;
        if (!hasText(card->extMsg()))
            card->setExtMsg("");
        cards.set("id" + std::to_string(index), *card->cardId());
        cards.set("ext" + std::to_string(index), *card->extMsg());
    }
    std::string json =
        ns::JSONSerialization::dataWithJSONObject(cards, ns::JSONWritingOptions::PrettyPrinted)
            .toString();
    std::string extra = ns::text::addPercentEscapes("cardpackage/?" + json);
    return openURL(ChatnestApiUtil::getChatnestUrl(apiState().appId, extra));
}

// The first matching class wins in the order shown; any other request class goes through packReq
// and the sendreq URL.
bool CXApi::sendReq(const std::shared_ptr<BaseReq>& req)
{
    if (!req)
        return false;
    if (auto auth = std::dynamic_pointer_cast<SendAuthReq>(req))
        return CXApi::auth(auth);
    if (auto pay = std::dynamic_pointer_cast<PayReq>(req))
        return CXApi::pay(pay);
    if (auto profile = std::dynamic_pointer_cast<JumpToBizProfileReq>(req))
        return openProfile(profile);
    if (auto webview = std::dynamic_pointer_cast<JumpToBizWebviewReq>(req))
        return jumpToBizWebview(webview);
    if (auto cards = std::dynamic_pointer_cast<AddCardToCXCardPackageReq>(req))
        return addCardToCXCardPackageReq(cards);
    return sendThroughPasteboard([&] { return packReq(req); });
}

// Every response takes the record path through packResp.
bool CXApi::sendResp(const std::shared_ptr<BaseResp>& resp)
{
    if (!resp)
        return false;
    return sendThroughPasteboard([&] { return packResp(resp); });
}
