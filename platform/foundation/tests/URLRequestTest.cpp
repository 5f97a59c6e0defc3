#include <gtest/gtest.h>

#include "foundation/InputStream.h"
#include "foundation/URLCredentialStorage.h"
#include "foundation/URLError.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"

using ns::HTTPHeaderFields;
using ns::MutableURLRequest;
using ns::URL;

TEST(URLRequest, header_fields_ignore_case_keep_order_and_combine)
{
    MutableURLRequest request(URL::URLWithString("http://h/x"));
    EXPECT_EQ(request.HTTPMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), 60);
    EXPECT_TRUE(request.HTTPShouldHandleCookies());
    request.setValue("text/html", "Accept");
    request.setValue("zh-Hans", "Accept-Language");
    request.setValue("application/json", "ACCEPT"); // replaces, keeps its place and name
    request.addValue("text/plain", "accept");
    request.addValue("1", "X-New");
    EXPECT_EQ(request.valueForHTTPHeaderField("accept"), "application/json, text/plain");
    std::vector<std::string> names;
    for (const auto& [name, value] : request.allHTTPHeaderFields())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Accept-Language", "X-New"}));
    request.setValue(std::nullopt, "x-new");
    EXPECT_FALSE(request.valueForHTTPHeaderField("X-New"));
    EXPECT_EQ(request.allHTTPHeaderFields().toDictionary().size(), 2u);
}

TEST(URLRequest, a_changed_copy_leaves_the_original_and_bodies_exclude_each_other)
{
    MutableURLRequest original(URL::URLWithString("http://h/x"),
                               ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 30);
    original.setHTTPMethod("POST");
    original.setHTTPBody(ns::Data::fromString("a=1"));
    ns::URLRequest frozen = original;
    MutableURLRequest changed(frozen);
    changed.setValue("bytes=1000-", "Range");
    changed.setHTTPBodyStream(ns::InputStream::inputStreamWithData(ns::Data::fromString("b")));
    EXPECT_FALSE(changed.HTTPBody());
    EXPECT_TRUE(changed.HTTPBodyStream());
    EXPECT_EQ(frozen.HTTPBody()->toString(), "a=1");
    EXPECT_FALSE(frozen.valueForHTTPHeaderField("Range"));
    EXPECT_EQ(frozen.cachePolicy(), ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    EXPECT_EQ(
        static_cast<unsigned>(ns::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData),
        4u);
    EXPECT_TRUE(frozen == original);
    EXPECT_FALSE(frozen == changed);
    changed.setHTTPBody(ns::Data());
    EXPECT_FALSE(changed.HTTPBodyStream());
    EXPECT_EQ(frozen.className(), "NSURLRequest");
    EXPECT_EQ(changed.className(), "NSMutableURLRequest");
}

TEST(URLResponse, reads_type_charset_and_length_from_the_header_fields)
{
    struct Case {
        HTTPHeaderFields fields;
        std::optional<std::string> mimeType;
        std::optional<std::string> encoding;
        int64_t length;
    } cases[] = {
        {{{"Content-Type", "Text/HTML; Charset=\"GBK\""}, {"Content-Length", "12"}},
         "text/html",
         "GBK",
         12},
        {{{"content-type", "application/json"}}, "application/json", std::nullopt, -1},
        {{{"Content-Type", "text/plain;charset=utf-8;format=flowed"}, {"Content-Length", "x"}},
         "text/plain",
         "utf-8",
         -1},
        {{}, std::nullopt, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        ns::HTTPURLResponse response(*URL::URLWithString("http://h/a/report.json"), 200, "HTTP/1.1",
                                     c.fields);
        EXPECT_EQ(response.MIMEType(), c.mimeType);
        EXPECT_EQ(response.textEncodingName(), c.encoding);
        EXPECT_EQ(response.expectedContentLength(), c.length);
        EXPECT_EQ(response.suggestedFilename(), "report.json");
    }
    EXPECT_EQ(ns::HTTPURLResponse::localizedStringForStatusCode(404), "not found");
    EXPECT_EQ(ns::HTTPURLResponse::localizedStringForStatusCode(599), "server error");
}

TEST(URLCredentialStorage, keeps_credentials_per_space_and_user_with_a_default)
{
    ns::URLCredentialStorage storage;
    ns::URLProtectionSpace space("h.com", 443, "https", "realm",
                                 ns::kURLAuthenticationMethodDefault);
    ns::URLProtectionSpace otherRealm("h.com", 443, "https", "other",
                                      ns::kURLAuthenticationMethodDefault);
    ns::URLCredential joe("joe", "1", ns::URLCredentialPersistence::Permanent);
    ns::URLCredential ann("ann", "2", ns::URLCredentialPersistence::ForSession);
    storage.setCredential(joe, space);
    storage.setDefaultCredential(ann, space);
    storage.setCredential(ns::URLCredential("tmp", "3", ns::URLCredentialPersistence::None), space);
    EXPECT_EQ(storage.credentialsForProtectionSpace(space).size(), 2u);
    EXPECT_EQ(storage.defaultCredentialForProtectionSpace(space), ann);
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(otherRealm));
    storage.removeCredential(ann, space);
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(space));
    EXPECT_EQ(storage.credentialsForProtectionSpace(space).at("joe"), joe);
    // Basic is the platform's default method.
    EXPECT_EQ(std::string(ns::kURLAuthenticationMethodHTTPBasic),
              ns::kURLAuthenticationMethodDefault);
    EXPECT_EQ(joe.description().find('1'), std::string::npos);
}

TEST(URLError, carries_the_failing_url_and_the_reason)
{
    auto url = URL::URLWithString("http://h/x");
    auto error = ns::makeURLError(ns::URLErrorCode::kCancelled, url);
    EXPECT_EQ(error.domain(), "NSURLErrorDomain");
    EXPECT_EQ(error.code(), -999);
    EXPECT_EQ(error.localizedDescription(), "cancelled");
    EXPECT_EQ(error.userInfo()[ns::kURLErrorFailingURLStringErrorKey].stringValue(), "http://h/x");
    EXPECT_EQ(*error.userInfo()[ns::kURLErrorFailingURLErrorKey].asObjectOf<URL>(), *url);
    auto timedOut = ns::makeURLError(ns::URLErrorCode::kTimedOut, std::nullopt, "no data for 30 s");
    EXPECT_EQ(timedOut.localizedDescription(), "The request timed out.");
    EXPECT_EQ(timedOut.userInfo()[ns::kLocalizedFailureReasonErrorKey].stringValue(),
              "no data for 30 s");
    EXPECT_FALSE(timedOut.userInfo().contains(ns::kURLErrorFailingURLErrorKey));
}
