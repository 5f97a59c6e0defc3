/*
 * Turns a URL, request, response or error into a plain ns::Value dictionary tagged with a "class"
 * member, and back again. The from functions write the tag and each field. The to functions check
 * the tag (a response also needs its URL), take each field that is there, mostly only when it has
 * the expected kind, and otherwise fall back to defaults, null or nothing. An error's user info
 * goes through storable and restored. These walk arrays and dictionaries to any depth, swap URL,
 * request, response and error objects for their tagged dictionaries and back, and store any other
 * object as its description text.
 */
#include "Libs/NetKit/NKArchivedValues.h"

#include "foundation/URL.h"
#include "foundation/URLResponse.h"

namespace nk::archive {

namespace {

// These tag values and key names are the stored format. The from functions write them and the to
// functions look them up, so both sides must change together.
constexpr const char* kClassKey = "class";
constexpr const char* kURLClass = "NSURL";
constexpr const char* kRequestClass = "NSURLRequest";
constexpr const char* kResponseClass = "NSURLResponse";
constexpr const char* kHTTPResponseClass = "NSHTTPURLResponse";
constexpr const char* kErrorClass = "NSError";

constexpr const char* kURLKey = "URL";
constexpr const char* kMethodKey = "HTTPMethod";
constexpr const char* kHeadersKey = "allHTTPHeaderFields";
constexpr const char* kBodyKey = "HTTPBody";
constexpr const char* kTimeoutKey = "timeoutInterval";
constexpr const char* kCachePolicyKey = "cachePolicy";
constexpr const char* kCookiesKey = "HTTPShouldHandleCookies";
constexpr const char* kStatusCodeKey = "statusCode";
constexpr const char* kVersionKey = "HTTPVersion";
constexpr const char* kHeaderFieldsKey = "allHeaderFields";
constexpr const char* kMIMETypeKey = "MIMEType";
constexpr const char* kLengthKey = "expectedContentLength";
constexpr const char* kEncodingKey = "textEncodingName";
constexpr const char* kDomainKey = "domain";
constexpr const char* kCodeKey = "code";
constexpr const char* kUserInfoKey = "userInfo";

// The member `key` of a dictionary value, or null (absent members and other values alike).
const ns::Value* member(const ns::Value& value, std::string_view key)
{
    const auto* dictionary = value.ifDictionary();
    return dictionary ? dictionary->find(key) : nullptr;
}

std::optional<std::string> textAt(const ns::Value& value, std::string_view key)
{
    // Only a string member counts; any other kind reads as missing.
    const ns::Value* found = member(value, key);
    if (found && found->isString())
        return found->asString();
    return std::nullopt;
}

std::string classOf(const ns::Value& value)
{
    // An untagged value gives an empty name, which matches no tag.
    return textAt(value, kClassKey).value_or("");
}

std::optional<ns::URL> urlIn(const ns::Value& value)
{
    if (auto text = textAt(value, kURLKey))
        return ns::URL::URLWithString(*text);
    return std::nullopt;
}

ns::Value fromURL(const ns::URL& url)
{
    return ns::Dictionary{{kClassKey, kURLClass}, {kURLKey, url.absoluteString()}};
}

// A user-info value with the platform's objects turned into tagged dictionaries.
ns::Value storable(const ns::Value& value)
{
    // Arrays and dictionaries are rebuilt element by element, so tagged values can sit at any
    // depth.
    if (const auto* array = value.ifArray()) {
        ns::Array out;
        for (const auto& element : *array)
            out.push_back(storable(element));
        return out;
    }
    if (const auto* dictionary = value.ifDictionary()) {
        ns::Dictionary out;
        for (const auto& [key, element] : *dictionary)
            out.set(key, storable(element));
        return out;
    }
    if (!value.isObject())
        return value;
    const auto& object = value.asObject();
    // The checks run from URL to error. An object of none of these classes is stored as its
    // description text and comes back only as that string.
    if (auto url = std::dynamic_pointer_cast<ns::URL>(object))
        return fromURL(*url);
    if (auto request = std::dynamic_pointer_cast<ns::URLRequest>(object))
        return fromRequest(*request);
    if (auto response = std::dynamic_pointer_cast<ns::URLResponse>(object))
        return fromResponse(response);
    if (auto error = std::dynamic_pointer_cast<ns::Error>(object))
        return fromError(*error);
    return object->description();
}

ns::Value restored(const ns::Value& value)
{
    // Undoes storable. Any dictionary whose class member is one of the tags becomes that object,
    // whether storable made it or not. A URL tag with no URL text yields an absent value, and all
    // other dictionaries are rebuilt with their members restored.
    if (const auto* array = value.ifArray()) {
        ns::Array out;
        for (const auto& element : *array)
            out.push_back(restored(element));
        return out;
    }
    const auto* dictionary = value.ifDictionary();
    if (!dictionary)
        return value;
    std::string tag = classOf(value);
    if (tag == kURLClass) {
        if (auto url = urlIn(value))
            return ns::Value(std::make_shared<ns::URL>(*url));
        return ns::Value();
    }
    if (tag == kRequestClass)
        return ns::Value(std::make_shared<ns::URLRequest>(toRequest(value)));
    if (tag == kResponseClass || tag == kHTTPResponseClass)
        return ns::Value(std::const_pointer_cast<ns::URLResponse>(toResponse(value)));
    if (tag == kErrorClass) {
        if (auto error = toError(value))
            return ns::Value(std::make_shared<ns::Error>(*error));
        return ns::Value();
    }
    ns::Dictionary out;
    for (const auto& [key, element] : *dictionary)
        out.set(key, restored(element));
    return out;
}

} // namespace

ns::Value fromRequest(const ns::URLRequest& request)
{
    // The URL and body are written only when present, while the method, headers, timeout, cache
    // policy (as its unsigned number) and cookie flag are always written.
    ns::Dictionary out{{kClassKey, kRequestClass}};
    if (request.URL())
        out.set(kURLKey, request.URL()->absoluteString());
    out.set(kMethodKey, request.HTTPMethod());
    out.set(kHeadersKey, request.allHTTPHeaderFields().toDictionary());
    if (request.HTTPBody())
        out.set(kBodyKey, *request.HTTPBody());
    out.set(kTimeoutKey, request.timeoutInterval());
    out.set(kCachePolicyKey, static_cast<unsigned>(request.cachePolicy()));
    out.set(kCookiesKey, request.HTTPShouldHandleCookies());
    return out;
}

ns::URLRequest toRequest(const ns::Value& value)
{
    // A value with any other tag gives a default request.
    if (classOf(value) != kRequestClass)
        return ns::URLRequest();
    // A missing or unreadable URL leaves the request without one.
    ns::MutableURLRequest request(urlIn(value));
    if (auto method = textAt(value, kMethodKey))
        request.setHTTPMethod(*method);
    // Each optional field is applied only when present with the expected kind; otherwise the
    // request keeps its default.
    if (const ns::Value* headers = member(value, kHeadersKey); headers && headers->isDictionary())
        request.setAllHTTPHeaderFields(
            ns::HTTPHeaderFields::fromDictionary(headers->asDictionary()));
    if (const ns::Value* body = member(value, kBodyKey); body && body->isData())
        request.setHTTPBody(body->asData());
    if (const ns::Value* timeout = member(value, kTimeoutKey); timeout && timeout->isNumber())
        request.setTimeoutInterval(timeout->doubleValue());
    // Unlike the other fields, the cache policy is read without a kind check and cast straight
    // back to the enum.
    request.setCachePolicy(
        static_cast<ns::URLRequestCachePolicy>(value[kCachePolicyKey].integerValue()));
    if (const ns::Value* cookies = member(value, kCookiesKey); cookies && cookies->isBool())
        request.setHTTPShouldHandleCookies(cookies->asBool());
    return request;
}

ns::Value fromResponse(const std::shared_ptr<const ns::URLResponse>& response)
{
    // A null response is stored as an absent value.
    if (!response)
        return ns::Value();
    ns::Dictionary out{{kURLKey, response->URL().absoluteString()}};
    // An HTTP response is stored with its status, version and headers only. The MIME type, length
    // and encoding are written only for other responses.
    if (auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response)) {
        out.set(kClassKey, kHTTPResponseClass);
        out.set(kStatusCodeKey, http->statusCode());
        out.set(kVersionKey, http->HTTPVersion());
        out.set(kHeaderFieldsKey, http->allHeaderFields().toDictionary());
        return out;
    }
    out.set(kClassKey, kResponseClass);
    if (response->MIMEType())
        out.set(kMIMETypeKey, *response->MIMEType());
    out.set(kLengthKey, response->expectedContentLength());
    if (response->textEncodingName())
        out.set(kEncodingKey, *response->textEncodingName());
    return out;
}

std::shared_ptr<const ns::URLResponse> toResponse(const ns::Value& value)
{
    // The URL is required before the tag is even looked at; without it the result is null.
    auto url = urlIn(value);
    if (!url)
        return nullptr;
    std::string tag = classOf(value);
    if (tag == kHTTPResponseClass) {
        ns::HTTPHeaderFields fields;
        if (const ns::Value* headers = member(value, kHeaderFieldsKey);
            headers && headers->isDictionary())
            fields = ns::HTTPHeaderFields::fromDictionary(headers->asDictionary());
        return std::make_shared<const ns::HTTPURLResponse>(
            *url, static_cast<int>(value[kStatusCodeKey].integerValue()),
            value[kVersionKey].stringValue(), std::move(fields));
    }
    // Any tag other than the two response tags gives null.
    if (tag != kResponseClass)
        return nullptr;
    return std::make_shared<const ns::URLResponse>(*url, textAt(value, kMIMETypeKey),
                                                   value[kLengthKey].integerValue(),
                                                   textAt(value, kEncodingKey));
}

ns::Value fromError(const std::optional<ns::Error>& error)
{
    // No error gives an absent value. The user info goes through storable, so its URLs, requests,
    // responses and errors are kept as tagged dictionaries.
    if (!error)
        return ns::Value();
    return ns::Dictionary{{kClassKey, kErrorClass},
                          {kDomainKey, error->domain()},
                          {kCodeKey, error->code()},
                          {kUserInfoKey, storable(error->userInfo())}};
}

std::optional<ns::Error> toError(const ns::Value& value)
{
    if (classOf(value) != kErrorClass)
        return std::nullopt;
    ns::Dictionary userInfo;
    if (const ns::Value* stored = member(value, kUserInfoKey); stored && stored->isDictionary())
        userInfo = restored(*stored).asDictionary();
    // The domain and code are read without kind checks, and user info is kept only when it was
    // stored as a dictionary.
    return ns::Error(value[kDomainKey].stringValue(), value[kCodeKey].integerValue(),
                     std::move(userInfo));
}

} // namespace nk::archive
