/*
 * Judges account replies without side effects. parseReply turns a body into a JSON value, and
 * textStatus and textToken read members only when they are text. The judge functions compare that
 * text status with fixed words in a set order. numericStatus defers to the shared request helpers,
 * and isFree compares the raw body with "yes".
 */
#include "account/AccountReplies.h"

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "Libs/Json/NSString+NSString_JsonParsing.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"

namespace account {

namespace {

constexpr const char* kSuccess = "success";
constexpr const char* kFailed = "failed";
constexpr const char* kNonExist = "non_exist";
constexpr const char* kDuplicate = "duplicate";
constexpr const char* kTokenKey = "token";
constexpr const char* kFreeAnswer = "yes";

// The member's text; none when it is missing or not text.
std::optional<std::string> textMember(const ns::Value& reply, const char* key)
{
    const ns::Value member = reply[key];
    if (const std::string* text = member.ifString())
        return *text;
    return std::nullopt;
}

std::optional<std::string> textToken(const ns::Value& reply)
{
    return textMember(reply, kTokenKey);
}

} // namespace

ns::Value parseReply(const ns::Value& body)
{
    // Bytes and text are parsed as JSON; a value that is already an object passes through, and
    // anything else becomes the empty value.
    if (const ns::Data* bytes = body.ifData())
        return nsdata_jsonparsing::JSONValue(*bytes);
    if (const std::string* text = body.ifString())
        return nsstring_jsonparsing::JSONValue(*text);
    return body.ifDictionary() ? body : ns::Value();
}

std::optional<std::string> textStatus(const ns::Value& reply)
{
    return textMember(reply, request::kStatusKey);
}

NumericVerdict numericStatus(const ns::Value& reply)
{
    const ns::Dictionary* object = reply.ifDictionary();
    // A reply that is not an object counts as a failure with no status.
    if (!object)
        return {};
    return NumericVerdict{request::requestSucceed(*object), request::status(*object)};
}

bool isFree(const ns::Value& body)
{
    if (const ns::Data* bytes = body.ifData())
        return bytes->toString() == kFreeAnswer;
    if (const std::string* text = body.ifString())
        return *text == kFreeAnswer;
    return false;
}

LoginVerdict judgeLogin(const ns::Value& reply)
{
    const std::optional<std::string> status = textStatus(reply);
    // The words are checked before the token, so a "failed" reply that also carries a token is
    // still a wrong password.
    if (status == kFailed)
        return {LoginVerdict::Result::WrongPassword, {}};
    if (status == kNonExist)
        return {LoginVerdict::Result::NoSuchAccount, {}};
    const std::optional<std::string> token = textToken(reply);
    // A missing, non-text or blank token makes the reply unreadable rather than a login with an
    // empty token.
    if (!zol::present(token))
        return {LoginVerdict::Result::Unreadable, {}};
    return {LoginVerdict::Result::LoggedIn, *token};
}

AddUserVerdict judgeAddUser(const ns::Value& reply)
{
    const std::optional<std::string> status = textStatus(reply);
    // A created account may come without a text token; the caller then gets none.
    if (status == kSuccess)
        return {AddUserVerdict::Result::Created, textToken(reply)};
    if (status == kDuplicate)
        return {AddUserVerdict::Result::Duplicate, std::nullopt};
    return {};
}

ForgetPwdResult judgeForgetPwd(const ns::Value& reply)
{
    const ns::Dictionary* object = reply.ifDictionary();
    // Checked before the status: {} and an unparsed body are network failures, while {"status": 0}
    // has no text status and ends as Ignored.
    if (!object || object->empty())
        return ForgetPwdResult::NetworkFailure;
    const std::optional<std::string> status = textStatus(reply);
    if (status == kSuccess)
        return ForgetPwdResult::Sent;
    if (status == kNonExist)
        return ForgetPwdResult::NoSuchAccount;
    return ForgetPwdResult::Ignored;
}

} // namespace account
