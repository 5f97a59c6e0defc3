/*
 * Exercises HTTPMessage in its two roles: requests built from a method, URL and version and then
 * edited field by field, and messages of either kind filled from raw bytes in pieces. The second
 * test checks that the head counts as complete only once the blank line arrives, that fields can
 * be read with any case of name, and that malformed input makes appendBytes fail.
 */
#include <gtest/gtest.h>

#include "cfnetwork/HTTPMessage.h"
#include "foundation/URL.h"

using cf::HTTPMessage;

TEST(HTTPMessage, requests_carry_method_url_version_and_fields)
{
    auto url = *ns::URL::URLWithString("http://a.example/x?y=1#part");
    // Creation fails for an empty method, for a version other than the known constants, and for a
    // method that itself holds a line break.
    EXPECT_FALSE(HTTPMessage::createRequest("", url, cf::kHTTPVersion1_1));
    EXPECT_FALSE(HTTPMessage::createRequest("GET", url, "HTTP/2"));
    EXPECT_FALSE(HTTPMessage::createRequest("GET / HTTP/1.1\r\nX:", url, cf::kHTTPVersion1_1));

    auto request = HTTPMessage::createRequest("POST", url, cf::kHTTPVersion1_0);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->isRequest());
    EXPECT_TRUE(request->isHeaderComplete());
    EXPECT_EQ(request->requestMethod(), "POST");
    EXPECT_EQ(request->requestURL()->absoluteString(), "http://a.example/x?y=1#part");
    EXPECT_EQ(request->version(), cf::kHTTPVersion1_0);
    request->setHeaderFieldValue("Content-Type", "text/plain");
    // Names match regardless of case, so this replaces the value set just above; the dictionary
    // then keeps the first spelling with the second value.
    request->setHeaderFieldValue("content-type", "text/html");
    request->setHeaderFieldValue("X-Gone", "1");
    request->setHeaderFieldValue("X-Gone", std::nullopt);
    // Nothing a caller sets adds lines to the request.
    request->setHeaderFieldValue("X-Injected", "a\r\nHost: evil.example");
    request->setHeaderFieldValue("Bad Name", "x");
    EXPECT_EQ(request->allHeaderFields(), (ns::Dictionary{{"Content-Type", "text/html"}}));

    // A copy goes its own way.
    auto copy = request->copy();
    copy->setHeaderFieldValue("Content-Type", "image/png");
    copy->setBody(ns::Data::fromString("body"));
    EXPECT_EQ(request->headerFieldValue("Content-Type"), "text/html");
    EXPECT_TRUE(request->body().empty());
}

TEST(HTTPMessage, messages_read_from_bytes_know_when_their_head_is_complete)
{
    auto response = HTTPMessage::createEmpty(false);
    EXPECT_FALSE(response->isHeaderComplete());
    ASSERT_TRUE(response->appendBytes("HTTP/1.0 404 Not Found\r\nContent-Len"));
    EXPECT_EQ(response->responseStatusCode(), 404);
    EXPECT_FALSE(response->isHeaderComplete());
    // The field name split across two appends is joined before parsing, and the two Set-Cookie
    // lines come back as one value joined by a comma and a space.
    ASSERT_TRUE(response->appendBytes("gth: 4\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\nbo"));
    EXPECT_TRUE(response->isHeaderComplete());
    ASSERT_TRUE(response->appendBytes("dy"));
    EXPECT_EQ(response->responseStatusLine(), "HTTP/1.0 404 Not Found");
    EXPECT_EQ(response->version(), cf::kHTTPVersion1_0);
    EXPECT_EQ(response->headerFieldValue("content-length"), "4");
    EXPECT_EQ(response->headerFieldValue("Set-Cookie"), "a=1, b=2");
    EXPECT_EQ(response->body(), ns::Data::fromString("body"));

    auto request = HTTPMessage::createEmpty(true);
    // Bare line feeds end lines too, and the absolute URL is built from the Host field with an
    // http scheme.
    ASSERT_TRUE(request->appendBytes("GET /p?q HTTP/1.1\nHost: a.example:8080\n\n"));
    EXPECT_TRUE(request->isHeaderComplete());
    EXPECT_EQ(request->requestMethod(), "GET");
    EXPECT_EQ(request->requestURL()->absoluteString(), "http://a.example:8080/p?q");

    for (const char* garbage : {"SSH-2.0-OpenSSH\r\n", "HTTP/1.1 2x0 OK\r\n"})
        EXPECT_FALSE(HTTPMessage::createEmpty(false)->appendBytes(garbage)) << garbage;
    EXPECT_FALSE(HTTPMessage::createEmpty(false)->appendBytes("HTTP/1.1 200 OK\r\nno colon\r\n"));
}
