/*
 * Sends the three preferences and reports the result to a weakly held delegate, while a number in
 * the user defaults marks the upload as pending until the server accepts it. upload() raises that
 * number, keeps the new value as its ticket and posts; the client routes a reply to handleReply
 * and a transport error to fail. handleReply clears the pending number only while it still equals
 * this upload's ticket, so a newer upload stays pending. Every outcome ends in finish(), which
 * runs the continuation given to resendPending at most once.
 */
#include "core/UploadSettingService.h"

#include <utility>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/NSDictionary+request.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "core/ZolTrace.h"
#include "foundation/Format.h"

namespace {

constexpr const char* kReplyLabel = "upload prefernece";

} // namespace

UploadSettingService::UploadSettingService(std::weak_ptr<UploadSettingDelegate> delegate)
    : m_delegate(std::move(delegate))
{}

bool UploadSettingService::uploadPending()
{
    return !Utility::getUD(kPendingKey).isNil();
}

void UploadSettingService::resendPending(std::function<void()> then)
{
    // With nothing pending, the continuation runs at once on the caller's stack and no request is
    // made.
    if (!uploadPending()) {
        if (then)
            then();
        return;
    }
    // A resend has no delegate, so no screen hears of it; the request's callbacks keep it alive,
    // so nothing needs to store it.
    auto resend = std::make_shared<UploadSettingService>(std::weak_ptr<UploadSettingDelegate>());
    resend->m_then = std::move(then);
    resend->upload();
}

void UploadSettingService::upload()
{
    // Numbered, so that an older upload's late success does not clear a newer one still out.
    m_ticket = Utility::getUD(kPendingKey).integerValue() + 1;
    Utility::setUD(kPendingKey, m_ticket);
    // The lambda adds the three current preferences, as decimal texts, to the parameter set the
    // client hands it.
    auto appendParameters = [](ns::Dictionary& parameters) {
        parameters.set("target", ns::format("%d", UserGoal::getFromSystem().value()));
        parameters.set("pregnancy", ns::format("%d", UserPregnancy::getFromSystem().value()));
        parameters.set("regularity", ns::format("%d", MenstruationGuiLv::getFromSystem().value()));
    };
    // The callbacks keep the service until the reply has been handled: the caller need not.
    auto self = shared_from_this();
    ZolHTTPClient::instance()->postPath(
        kPath, appendParameters,
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            self->handleReply(responseObject);
        },
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error& error) {
            self->fail(error);
        });
}

void UploadSettingService::handleReply(const ns::Value& responseObject)
{
    Utility::printResponse(responseObject, kReplyLabel);
    ns::Value reply;
    // Only a reply of bytes is parsed; any other kind leaves `reply` absent and so ends in the
    // unreadable-reply error.
    if (const ns::Data* bytes = responseObject.ifData())
        reply = nsdata_jsonparsing::JSONValue(*bytes);
    const ns::Dictionary* dictionary = reply.ifDictionary();

    if (dictionary && request::requestSucceed(*dictionary)) {
        // The pending mark is cleared only if no later upload has raised the number since this one
        // started.
        if (Utility::getUD(kPendingKey).integerValue() == m_ticket)
            Utility::setUD(kPendingKey, ns::Value());
        if (auto delegate = m_delegate.lock())
            delegate->uploadSettingSucceed();
        finish();
        return;
    }
    // A refused upload is a failure: the screen must not take the preferences as kept.
    std::optional<int64_t> status = dictionary ? request::status(*dictionary) : std::nullopt;
    // This covers a reply that is not a dictionary as well as a dictionary without a status.
    if (!status) {
        fail(ns::Error::withDescription(
            kErrorDomain, kUnreadableReplyCode,
            ns::format("the reply to %s is not a JSON object with a status", kPath)));
        return;
    }
    ns::Dictionary userInfo{
        {ns::kLocalizedDescriptionKey, ns::format("the server answered %s with status %lld", kPath,
                                                  static_cast<long long>(*status))},
        {kStatusErrorKey, *status}};
    // The server's status becomes the error code: status 3 gives code 3, with 3 again under
    // "status".
    fail(ns::Error(kErrorDomain, *status, std::move(userInfo)));
}

void UploadSettingService::fail(const ns::Error& error)
{
    ZOL_TRACE("upload setting failed");
    if (auto delegate = m_delegate.lock())
        delegate->uploadService(nullptr, error);
    finish();
}

void UploadSettingService::finish()
{
    // std::exchange empties m_then before the call, so a continuation runs only once even if
    // finish is reached again.
    if (auto then = std::exchange(m_then, nullptr))
        then();
}
