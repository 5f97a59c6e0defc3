/*
 * Checks that servePortalPage answers a form POST at kPortalPath with a UTF-8 HTML page titled
 * kPortalTitle. The page lists each received field as a name=value item, form-decoded and then
 * HTML-escaped, in the order sent.
 */
#include <gtest/gtest.h>

#include <string>

#include <httplib.h>

#include "devserver/PortalPage.h"
#include "devserver/Server.h"

namespace {

TEST(PortalPage, the_page_is_titled_and_lists_the_fields_it_received_escaped)
{
    devserver::Server server;
    devserver::servePortalPage(server);
    httplib::Client client("127.0.0.1", server.port());
    auto result =
        client.Post(std::string(devserver::kPortalPath), "token=a%26b&note=%3Cb%3E%22x%22",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& page = result->body;
    EXPECT_NE(page.find("<title>" + std::string(devserver::kPortalTitle) + "</title>"),
              std::string::npos);
    // "%26" decodes to "&", which the page escapes back as "&amp;". The note's angle brackets and
    // quotes become entities in the same way.
    const size_t token = page.find("<li>token=a&amp;b</li>");
    const size_t note = page.find("<li>note=&lt;b&gt;&quot;x&quot;</li>");
    ASSERT_NE(token, std::string::npos) << page;
    ASSERT_NE(note, std::string::npos) << page;
    EXPECT_LT(token, note) << "in the order sent";
}

} // namespace
