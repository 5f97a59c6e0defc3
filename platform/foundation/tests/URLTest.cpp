#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

using ns::URL;

TEST(URL, parses_the_parts_the_libraries_read)
{
    auto url = URL::URLWithString(
        "https://joe:s%40cret@api.example.com:8443/v1/img/a%20b.PNG?x=1&y=%20#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "api.example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->user(), "joe");
    EXPECT_EQ(url->password(), "s@cret");
    EXPECT_EQ(url->path(), "/v1/img/a b.PNG");
    EXPECT_EQ(url->encodedPath(), "/v1/img/a%20b.PNG");
    EXPECT_EQ(url->query(), "x=1&y=%20");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(url->lastPathComponent(), "a b.PNG");
    EXPECT_EQ(url->pathExtension(), "PNG");
    EXPECT_FALSE(url->isFileURL());

    auto bare = URL::URLWithString("http://host");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->absoluteString(), "http://host"); // kept as written
    EXPECT_EQ(bare->path(), "");
    EXPECT_FALSE(bare->port());
    EXPECT_FALSE(bare->user());
    EXPECT_FALSE(bare->query());

    auto ipv6 = URL::URLWithString("http://[::1]:8080/x/");
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host(), "::1");
    EXPECT_EQ(ipv6->path(), "/x"); // trailing "/" dropped, as the platform does
    EXPECT_EQ(ipv6->lastPathComponent(), "x");

    auto opaque = URL::URLWithString("chatnest://app/wx123/?ret=0");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->host(), "app");
    EXPECT_EQ(opaque->query(), "ret=0");
    EXPECT_EQ(URL::URLWithString("mailto:a@b.c")->scheme(), "mailto");
}

TEST(URL, apps_own_schemes_take_any_registered_name_as_host)
{
    auto callback = URL::URLWithString("cx4f2a9c71e05b3d68://platformId=chatnest");
    ASSERT_TRUE(callback);
    EXPECT_EQ(callback->host(), "platformId=chatnest");
    auto bare = URL::URLWithString("cx4f2a9c71e05b3d68://");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->host());
    EXPECT_FALSE(URL::URLWithString("cx1://a:99999/"));
    EXPECT_FALSE(URL::URLWithString("cx1://a b/"));
    EXPECT_FALSE(URL::URLWithString("http://platformId=chatnest/")) << "network hosts stay strict";
}

TEST(URL, refuses_texts_that_are_not_urls)
{
    for (const char* text : {"http://a b/", "http://h/中", "http://h/%zz", "http://h:99999/",
                             "http://h/a#b#c", "http://h/<x>", "http://[::1/"}) {
        EXPECT_FALSE(URL::URLWithString(text)) << text;
    }
}

TEST(URL, resolves_references_against_a_base)
{
    auto base = URL::URLWithString("http://h.com/api/");
    ASSERT_TRUE(base);
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"login/", "http://h.com/api/login/"},
        {"/push/get_device_token/", "http://h.com/push/get_device_token/"},
        {"s?x=1&q=a%20b", "http://h.com/api/s?x=1&q=a%20b"},
        {"", "http://h.com/api/"},
        {"../up", "http://h.com/up"},
        {"//other.org/p", "http://other.org/p"},
        {"https://full.org/z", "https://full.org/z"},
        {"#frag", "http://h.com/api/#frag"},
    };
    for (const auto& c : cases) {
        auto url = URL::URLWithString(c.reference, *base);
        ASSERT_TRUE(url) << c.reference;
        EXPECT_EQ(url->absoluteString(), c.expected) << c.reference;
    }
    auto relative = URL::URLWithString("login/", *base);
    EXPECT_EQ(relative->relativeString(), "login/");
    EXPECT_EQ(relative->baseURL()->absoluteString(), "http://h.com/api/");
    EXPECT_EQ(relative->description(), "login/ -- http://h.com/api/");
    EXPECT_EQ(relative->absoluteURL().description(), "http://h.com/api/login/");

    auto leaf = URL::URLWithString("http://h.com/a/b?q");
    EXPECT_EQ(URL::URLWithString("#f", *leaf)->absoluteString(), "http://h.com/a/b?q#f");
    EXPECT_FALSE(URL::URLWithString("a b", *base));

    // Found by fuzzing: libcurl resolves "/" against this base to "file://(nil)".
    auto odd = URL::URLWithString("file:p/..//");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(URL::URLWithString("/", *odd));
}

TEST(URL, file_urls_and_appending_components)
{
    auto directory = std::filesystem::temp_directory_path();
    URL folder = URL::fileURLWithPath(directory.string());
    EXPECT_TRUE(folder.isFileURL());
    EXPECT_EQ(folder.absoluteString().back(), '/'); // an existing directory
    URL file = URL::fileURLWithPath("/no such/dir/voice?1.amr");
    EXPECT_EQ(file.absoluteString(), "file:///no%20such/dir/voice%3F1.amr");
    EXPECT_EQ(file.path(), "/no such/dir/voice?1.amr");
    EXPECT_EQ(file.pathExtension(), "amr");
    EXPECT_FALSE(file.host());

    auto api = URL::URLWithString("http://h.com/api?k=v");
    EXPECT_EQ(api->URLByAppendingPathComponent("").absoluteString(), "http://h.com/api/?k=v");
    EXPECT_EQ(api->URLByAppendingPathComponent("a b").absoluteString(),
              "http://h.com/api/a%20b?k=v");
    auto bare = URL::URLWithString("http://h.com");
    EXPECT_EQ(bare->URLByAppendingPathComponent("x").absoluteString(), "http://h.com/x");
}

TEST(URL, travels_inside_values_and_compares_by_text)
{
    auto url = URL::URLWithString("http://h.com/a");
    ns::Value value(std::make_shared<URL>(*url));
    ASSERT_TRUE(value.asObjectOf<URL>());
    EXPECT_EQ(value.description(), "http://h.com/a");
    EXPECT_EQ(value, ns::Value(std::make_shared<URL>(*URL::URLWithString("http://h.com/a"))));
    EXPECT_NE(*url, *URL::URLWithString("http://h.com/b"));
}

TEST(URL, keyed_archives_keep_the_text_and_the_base)
{
    auto base = URL::URLWithString("http://h.com/news/");
    ns::Array urls{std::make_shared<URL>(*URL::URLWithString("http://h.com/a%20b?x=1#top")),
                   std::make_shared<URL>(*URL::URLWithString("thumb/7.png", *base)),
                   std::make_shared<URL>(URL::fileURLWithPath("/tmp/Image/A.jpg"))};
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(urls);
    std::optional<ns::Error> error;
    auto decoded = ns::KeyedUnarchiver::unarchivedObjectFromData(archive, &error);
    ASSERT_TRUE(decoded) << error->localizedDescription();
    ASSERT_EQ(decoded->asArray().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto before = urls[i].asObjectOf<URL>();
        auto after = decoded->asArray()[i].asObjectOf<URL>();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->absoluteString(), before->absoluteString());
        EXPECT_EQ(after->relativeString(), before->relativeString());
        EXPECT_EQ(after->baseURL().has_value(), before->baseURL().has_value());
    }

    // An archived text that is not a URL fails the decoding, not the program.
    auto plist = ns::PropertyListSerialization::propertyListWithData(archive);
    ASSERT_TRUE(plist);
    ns::Array objects = plist->asDictionary().get("$objects").asArray();
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].isString() && objects[i].asString() == "thumb/7.png")
            objects[i] = ns::Value("a b");
    }
    auto broken =
        ns::PropertyListSerialization::dataWithPropertyList(*plist, ns::PropertyListFormat::Binary);
    ASSERT_TRUE(broken);
    error.reset();
    EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedObjectFromData(*broken, &error));
    EXPECT_TRUE(error);
}
