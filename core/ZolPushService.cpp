#include "core/ZolPushService.h"

#include <string_view>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "foundation/Data.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"

namespace {

constexpr const char* kPushIdParameter = "push_id";

// The reply body as text; none when there is no body.
std::optional<std::string> replyText(const ns::Value& responseObject)
{
    if (const ns::Data* bytes = responseObject.ifData())
        return std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length());
    if (const std::string* text = responseObject.ifString())
        return *text;
    return std::nullopt;
}

// Trims the characters of `set` from both ends.
std::string_view trim(std::string_view text, std::string_view set)
{
    size_t first = text.find_first_not_of(set);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

} // namespace

std::string ZolPushService::tokenText(const ns::Data& token)
{
    // The byte buffer's description is "<0a1b2c3d 4e5f...>": hexadecimal groups between angle
    // brackets; the server wants the digits alone.
    std::string described = ns::format("%@", token);
    std::string text;
    for (char c : trim(described, ",><"))
        if (c != ' ')
            text += c;
    return text;
}

void ZolPushService::saveTokenAndSendIfNeed(const ns::Data& token)
{
    ns::assertMainThread();
    std::string text = tokenText(token);
    // An accepted token is not sent again; a new one (the platform may hand out another after
    // a restore or a reinstall) must reach the server, or pushes go to the old token.
    if (PushProcess::getFromSystem().idSent() && PushIdSave::getFromSystem().value() == text)
        return;
    PushIdSave::getFromSystem().setValueAndSave(text);
    sendPushKey(text);
}

void ZolPushService::sendPushNOKeyIfNeed()
{
    ns::assertMainThread();
    if (!PushProcess::getFromSystem().failIdSent())
        sendPushKey(kNoKey);
}

void ZolPushService::sendPushKey(const std::string& key)
{
    ns::assertMainThread();
    // A plain client, without the app client's request trace. The callbacks touch only the
    // stored state, so they need nothing of this object; the request runs to its end on its own.
    std::optional<ns::URL> server = ZolHTTPClient::serverURL();
    if (!server) {
        sendError();
        return;
    }
    ns::Dictionary parameters = Utility::defaultParameter();
    parameters.set(kPushIdParameter, key);
    NKHTTPClient::clientWithBaseURL(*server)->postPath(
        kPushPath, parameters,
        [key](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            if (replyText(responseObject) != kSuccessReply) {
                ZolPushService().sendError();
                return;
            }
            if (key == kNoKey)
                PushProcess::getFromSystem().setFailIdSent();
            else
                PushProcess::getFromSystem().setIdSent();
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {
            ZolPushService().sendError();
        });
}

void ZolPushService::sendError()
{
    PushProcess::getFromSystem().setEmpty();
}

void ZolPushService::checkUpdate(std::weak_ptr<UpdateAlertReceiver> receiver)
{
    ns::assertMainThread();
    ZolHTTPClient::instance()->postPathWithoutTimeout(
        kUpdatePath, [](ns::Dictionary&) {},
        [receiver = std::move(receiver)](const std::shared_ptr<NKHTTPRequestOperation>&,
                                         const ns::Value& responseObject) {
            ns::log("update result: %@", replyText(responseObject).value_or("(null)"));
            ns::Value reply;
            if (const ns::Data* bytes = responseObject.ifData())
                reply = nsdata_jsonparsing::JSONValue(*bytes);
            if (auto target = receiver.lock())
                target->onUpdateAlertReceived(reply);
        },
        nullptr);
}
