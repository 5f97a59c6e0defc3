/*
 * Tests the Server core that the endpoint classes build on. It covers replies and handlers
 * registered by exact path or by prefix, and the request log with its headers, form fields and
 * multipart parts. It also covers injected transfer behaviours (chunked, gzip, closing, never
 * answering, paced and delayed writes) and the inflation of Content-Encoding request bodies under
 * per-path limits. Each test starts its own Server on a local port and stops it through its
 * destructor, with httplib clients talking to it over loopback. Log contents and counters are read
 * back through requests, requestCount and heldSilentlyCount after the calls return.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <zlib.h>

#include "devserver/AccountServer.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/BootServer.h"
#include "devserver/CycleServer.h"
#include "devserver/FeedbackServer.h"
#include "devserver/NewsServer.h"
#include "devserver/OvulationServer.h"
#include "devserver/PortalPage.h"
#include "devserver/Server.h"
#include "devserver/UpdateServer.h"
#include "support/AnalyticsTestSupport.h"
#include "support/ResourceUse.h"

using devserver::Reply;
using devserver::Server;

namespace {

std::string gunzip(const std::string& bytes)
{
    z_stream stream{};
    // A window of 15 plus 16 makes zlib accept only a gzip header and trailer.
    inflateInit2(&stream, 15 + 16);
    // The output buffer is sized at twenty times the input plus 64 bytes, which is ample for the
    // small JSON body inflated here.
    std::string out(bytes.size() * 20 + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // A single call with Z_FINISH inflates in one pass into the buffer. The string is then cut to
    // total_out, the bytes actually written.
    inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

} // namespace

TEST(DevServer, answers_registered_paths_and_404_for_others)
{
    Server server;
    server.reply("/hello", Reply::json("{\"status\":1}"));
    // A handler gets the logged request. queryField returns the decoded value ("%20" becomes a
    // space) or nothing when the field is absent.
    server.handle("/echo", [](const devserver::LoggedRequest& request) {
        return Reply::text(request.method + " " + request.queryField("q").value_or("-"));
    });
    // A prefix handler answers any path under "/family/" and sees the full request path.
    server.handlePrefix("/family/", [](const devserver::LoggedRequest& request) {
        return Reply::text("family " + request.path);
    });

    httplib::Client client("127.0.0.1", server.port());
    auto hello = client.Get("/hello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->status, 200);
    EXPECT_EQ(hello->body, "{\"status\":1}");
    EXPECT_EQ(hello->get_header_value("Content-Type"), "application/json");

    auto echo = client.Get("/echo?q=a%20b");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->body, "GET a b");
    auto family = client.Post("/family/x/y", "", "text/plain");
    ASSERT_TRUE(family);
    EXPECT_EQ(family->body, "family /family/x/y");

    auto missing = client.Get("/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // The 404 for an unregistered path is still counted, so four requests were made in all.
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST(DevServer, logs_headers_form_fields_and_multipart_parts)
{
    Server server;
    server.reply("/form", Reply::text("ok"));
    httplib::Client client("127.0.0.1", server.port());

    httplib::Headers headers{{"X-Token", "t1"}};
    // "+" decodes to a space and "%26" to "&". "flag", with no "=", becomes a field with an empty
    // value. A charset parameter on the form Content-Type does not stop the body from being
    // parsed.
    ASSERT_TRUE(client.Post("/form?v=2", headers, "a=1&b=x+y%26z&flag",
                            "application/x-www-form-urlencoded; charset=utf-8"));
    // The CRLF before each boundary line belongs to the delimiter, so the file part's content ends
    // at the "\x01" byte.
    std::string multipart = "--B\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nhello\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"file\"; "
                            "filename=\"v.amr\"\r\nContent-Type: audio/amr\r\n\r\n#!AMR\n\x01\r\n"
                            "--B--\r\n";
    ASSERT_TRUE(client.Post("/form", multipart, "multipart/form-data; boundary=B"));

    auto log = server.requests("/form");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].query, "v=2");
    // Header lookup ignores case.
    EXPECT_EQ(log[0].header("x-token"), "t1");
    // The body is logged raw, before form decoding.
    EXPECT_EQ(log[0].body, "a=1&b=x+y%26z&flag");
    devserver::Fields expected{{"a", "1"}, {"b", "x y&z"}, {"flag", ""}};
    EXPECT_EQ(log[0].formFields, expected);
    // httplib puts the peer address into the request headers as REMOTE_ADDR, and the log leaves it
    // out.
    EXPECT_FALSE(log[0].header("REMOTE_ADDR"));

    ASSERT_EQ(log[1].parts.size(), 2u);
    EXPECT_EQ(log[1].parts[0].name, "text");
    EXPECT_EQ(log[1].parts[0].content, "hello");
    // A part sent without a filename has none.
    EXPECT_FALSE(log[1].parts[0].filename);
    EXPECT_EQ(log[1].parts[1].name, "file");
    EXPECT_EQ(log[1].parts[1].filename, "v.amr");
    EXPECT_EQ(log[1].parts[1].contentType, "audio/amr");
    EXPECT_EQ(log[1].parts[1].content, std::string("#!AMR\n\x01"));
}

TEST(DevServer, injects_chunked_gzip_and_closed_replies)
{
    Server server;
    Reply chunked = Reply::text(std::string(1000, 'c'));
    // Chunked transfer splits the 1000 bytes into chunkCount chunks; the client reassembles them
    // whole.
    chunked.transfer = Reply::Transfer::Chunked;
    chunked.chunkCount = 5;
    server.reply("/chunked", chunked);
    Reply gzip = Reply::json("{\"zipped\":true}");
    gzip.transfer = Reply::Transfer::Gzip;
    server.reply("/gzip", gzip);
    // The server closes the connection without answering: the client gets no result, but the
    // request is still logged.
    server.reply("/close", Reply::closeWithoutAnswer());
    // Reply::json does not check its body: HTML goes out as it stands.
    server.reply("/notjson", Reply::json("<html>not json</html>"));

    httplib::Client client("127.0.0.1", server.port());
    auto chunkedReply = client.Get("/chunked");
    ASSERT_TRUE(chunkedReply);
    EXPECT_EQ(chunkedReply->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunkedReply->body, std::string(1000, 'c'));

    // Asked for no compression, the gzip reply still arrives compressed: it is the failure
    // being injected.
    client.set_decompress(false);
    auto gzipReply = client.Get("/gzip", httplib::Headers{{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(gzipReply);
    EXPECT_EQ(gzipReply->get_header_value("Content-Encoding"), "gzip");
    // The body inflates back to the JSON that was registered.
    EXPECT_EQ(gunzip(gzipReply->body), "{\"zipped\":true}");

    auto closed = client.Get("/close");
    EXPECT_FALSE(closed);
    EXPECT_EQ(server.requests("/close").size(), 1u);

    auto notJson = client.Get("/notjson");
    ASSERT_TRUE(notJson);
    EXPECT_EQ(notJson->body, "<html>not json</html>");
}

TEST(DevServer, paces_a_body_of_known_length_in_pieces)
{
    Server server;
    Reply slow = Reply::text(std::string(1000, 's'));
    // chunkCount without Chunked transfer keeps Content-Length and writes the body in timed
    // pieces.
    slow.chunkCount = 4;
    slow.chunkDelay = std::chrono::milliseconds(50);
    server.reply("/slow", slow);

    httplib::Client client("127.0.0.1", server.port());
    std::string body;
    int pieces = 0;
    // The content receiver runs once for each piece the client reads, so more than one call shows
    // the writes came apart.
    auto reply = client.Get("/slow", [&](const char* data, size_t length) {
        body.append(data, length);
        ++pieces;
        return true;
    });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->get_header_value("Content-Length"), "1000");
    EXPECT_TRUE(reply->get_header_value("Transfer-Encoding").empty());
    EXPECT_EQ(body, std::string(1000, 's'));
    EXPECT_GT(pieces, 1) << "written in pieces, 50 ms apart";
}

TEST(DevServer, stopping_cuts_a_delayed_reply_short)
{
    auto started = std::chrono::steady_clock::now();
    {
        Server server;
        Reply late = Reply::text("late");
        late.delay = std::chrono::seconds(30);
        server.reply("/late", late);
        httplib::Client client("127.0.0.1", server.port());
        // The client gives up after 100 ms. Leaving the scope then destroys the server while the
        // 30 s delay is still running.
        client.set_read_timeout(std::chrono::milliseconds(100));
        EXPECT_FALSE(client.Get("/late"));
    }
    // Under 10 s elapsed shows the destructor ended the delayed reply rather than waiting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(DevServer, counts_the_requests_a_never_answering_reply_holds)
{
    Server server;
    server.reply("/silent", Reply::neverAnswer());
    server.reply("/hello", Reply::text("hello"));
    httplib::Client client("127.0.0.1", server.port());
    ASSERT_TRUE(client.Get("/hello"));
    EXPECT_EQ(server.heldSilentlyCount(), 0u);
    // The client gives up; the server, told nothing, goes on holding the request.
    client.set_read_timeout(std::chrono::milliseconds(500));
    EXPECT_FALSE(client.Get("/silent"));
    // The timed-out request stays counted as held, since the server never learns the client left.
    EXPECT_EQ(server.heldSilentlyCount(), 1u);
    EXPECT_EQ(server.requests("/silent").size(), 1u);
}

// An encoded request body is inflated by the server, under its path's limit: a body of a few KB
// that inflates to 64 MiB is refused once it passes the limit, costing the server no more than
// the limit, and its handler never runs.
TEST(DevServer, encoded_request_bodies_inflate_only_up_to_their_paths_limit)
{
    Server server;
    std::vector<std::string> handled;
    std::mutex handledMutex;
    // The handler runs on server threads, hence the mutex. It answers the size of the body after
    // inflation.
    auto echo = [&](const devserver::LoggedRequest& request) {
        std::lock_guard lock(handledMutex);
        handled.push_back(request.body);
        return Reply::text(std::to_string(request.body.size()));
    };
    server.handle("/echo", echo);
    server.handle("/large/echo", echo);
    // Paths under "/large/" may inflate to 4 MiB (4 << 20 = 4194304). Other paths keep the
    // default, which the answers show as 1048576.
    server.setInflatedBodyLimit("/large/", 4 << 20);
    // 64 MiB of zeros compresses to under 70000 bytes.
    const std::string bomb = devserver::testing::gzipOfZeros(uint64_t{64} << 20);
    ASSERT_LT(bomb.size(), 70000u);

    struct Case {
        const char* what;
        const char* path;
        const char* encoding;
        std::string body;
        int status;
        std::string answer;
    };
    // "7" is the length of "a=1&b=2". "deflate" means a zlib-wrapped stream, and "x-gzip" is taken
    // as gzip. An empty gzip-labelled body passes through empty. The limit is inclusive: exactly
    // 1048576 bytes is accepted and one more gives 413. An unknown encoding gives 415.
    const Case cases[] = {
        {"gzip", "/echo", "gzip", devserver::gzipCompress("a=1&b=2"), 200, "7"},
        {"zlib, as deflate", "/echo", "deflate", devserver::testing::zlibDeflate("a=1"), 200, "3"},
        {"no encoding", "/echo", nullptr, "raw", 200, "3"},
        {"x-gzip is gzip", "/echo", "x-gzip", devserver::gzipCompress("a=1&b=2"), 200, "7"},
        {"no body, nothing to inflate", "/echo", "gzip", "", 200, "0"},
        {"just the limit", "/echo", "gzip", devserver::gzipCompress(std::string(1 << 20, 'x')), 200,
         "1048576"},
        {"one byte past it", "/echo", "gzip",
         devserver::gzipCompress(std::string((1 << 20) + 1, 'x')), 413,
         "the gzip body inflates past 1048576 bytes\n"},
        {"64 MiB", "/echo", "gzip", bomb, 413, "the gzip body inflates past 1048576 bytes\n"},
        {"64 MiB under a larger limit", "/large/echo", "gzip", bomb, 413,
         "the gzip body inflates past 4194304 bytes\n"},
        {"an unknown encoding", "/echo", "br", "x", 415, "Content-Encoding br is not supported\n"},
    };
    httplib::Client client("127.0.0.1", server.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Headers headers;
        if (c.encoding)
            headers.emplace("Content-Encoding", c.encoding);
        std::optional<httplib::Result> result;
        auto send = [&] { result.emplace(client.Post(c.path, headers, c.body, "text/plain")); };
        // Memory growth is measured only for refusals, and only where resident memory can be read.
        // 10'000'000 / 1024 is about 9765 KiB, well under the 64 MiB the body would inflate to.
        if (c.status == 413 && devserver::testing::residentMemoryIsMeasurable()) {
            EXPECT_LT(devserver::testing::peakGrowthKiB(send), 10'000'000 / 1024);
        } else {
            send();
        }
        ASSERT_TRUE(result && *result);
        EXPECT_EQ((*result)->status, c.status);
        EXPECT_EQ((*result)->body, c.answer);
        // The log keeps the Content-Encoding header as sent, including the x-gzip alias.
        auto logged = server.requests().back();
        EXPECT_EQ(logged.header("Content-Encoding").value_or("none"),
                  c.encoding ? c.encoding : "none");
    }
    // Only the bodies taken reached the handler.
    EXPECT_EQ(handled.size(), 6u);
}

// A body that does not inflate is refused before any stand-in's handler sees it: given nothing,
// each would answer as if nothing had been sent. A gzip body of several members (RFC 1952) is
// inflated whole.
TEST(DevServer, encoded_bodies_that_do_not_inflate_are_refused_at_every_stand_in)
{
    Server server;
    devserver::CycleServer cycles(server, ":memory:");
    devserver::AccountServer accounts(server, cycles, ":memory:");
    devserver::BootServer boot(server);
    devserver::FeedbackServer feedback(server, ":memory:");
    devserver::NewsServer news(server, ":memory:");
    devserver::OvulationServer ovulation(server, cycles, ":memory:");
    devserver::UpdateServer update(server);
    devserver::servePortalPage(server);
    devserver::AnalyticsServer analytics(server);
    // One path for each endpoint registered above, plus literal paths served by them, so every
    // handler is reached.
    const std::string paths[] = {std::string(devserver::kLoginPath),
                                 std::string(devserver::kGetCurrentCyclePath),
                                 std::string(devserver::kBootRequestPath),
                                 feedback.path("fk/get_message_list/"),
                                 news.path("news_list"),
                                 std::string(devserver::kOvulationSavePath),
                                 std::string(devserver::kLatestVersionPath),
                                 std::string(devserver::kPortalPath),
                                 "/api/get_ad_url",
                                 devserver::AnalyticsServer::kConfigUpdatePath,
                                 "/share/api/KEY/",
                                 "/app_logs"};

    const std::string form = "token=t&email=a%40b.c&password=p";
    const std::string gzip = devserver::gzipCompress(form);
    std::string lyingSize = gzip;
    // Flipping the lowest bit of the trailer's stored size leaves the data inflatable, but the
    // declared size then disagrees with it.
    lyingSize[lyingSize.size() - 4] ^= 1; // the trailer's length of the inflated bytes
    struct Case {
        const char* what;
        const char* encoding;
        std::string body;
    };
    // Cutting 6 bytes removes the 4-byte size and part of the checksum. Bytes after a gzip stream,
    // a non-stream labelled x-gzip, and a second zlib stream after the first are all refused,
    // unlike the concatenated gzip members accepted below.
    const Case cases[] = {
        {"not a stream", "gzip", "token=t&email=a%40b.c"},
        {"cut short", "gzip", gzip.substr(0, gzip.size() - 6)},
        {"bytes after the stream", "gzip", gzip + "token=t"},
        {"a trailer that lies about the size", "gzip", lyingSize},
        {"x-gzip, not a stream", "x-gzip", "token=t"},
        {"deflate, bytes after the stream", "deflate", devserver::testing::zlibDeflate(form) + "x"},
        {"deflate, a second stream after the first", "deflate",
         devserver::testing::zlibDeflate(form) + devserver::testing::zlibDeflate(form)},
    };
    httplib::Client client("127.0.0.1", server.port());
    for (const std::string& path : paths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(path + ": " + c.what);
            auto result = client.Post(path, httplib::Headers{{"Content-Encoding", c.encoding}},
                                      c.body, "application/x-www-form-urlencoded");
            ASSERT_TRUE(result);
            // Every refusal is 400, with a message naming the encoding as it was sent.
            EXPECT_EQ(result->status, 400);
            EXPECT_EQ(result->body, std::string("the ") + c.encoding + " body does not inflate\n");
            // The log keeps what was sent.
            EXPECT_EQ(server.requests().back().body, c.body);
        }
    }
    // No refused body reached the analytics handler, which would have recorded it as a rejected
    // upload.
    EXPECT_TRUE(analytics.rejectedUploads().empty());

    // Two members, each a piece of the form: the handler gets the form whole.
    std::string handled;
    server.handle("/echo", [&handled](const devserver::LoggedRequest& request) {
        handled = request.formField("email").value_or("") + "|" +
                  request.formField("password").value_or("-");
        return Reply::text("ok");
    });
    // The split falls at a field boundary. The two inflated members are joined before form
    // parsing, so "%40" in the email decodes to "@".
    const std::string members =
        devserver::gzipCompress("token=t&email=a%40b.c") + devserver::gzipCompress("&password=p");
    auto twoMembers = client.Post("/echo", httplib::Headers{{"Content-Encoding", "gzip"}}, members,
                                  "application/x-www-form-urlencoded");
    ASSERT_TRUE(twoMembers);
    EXPECT_EQ(twoMembers->status, 200);
    EXPECT_EQ(handled, "a@b.c|p");
}

// The log keeps a body as it was sent, not inflated, and only the newest requests: a thousand
// small gzip requests that each inflate to 32 KiB leave the server within a few MB of where it
// started (it once kept every one inflated, twice 32 MB).
TEST(DevServer, the_log_keeps_encoded_bodies_as_sent_and_only_the_newest_requests)
{
    Server server;
    size_t inflated = 0;
    std::mutex inflatedMutex;
    server.handle("/form", [&](const devserver::LoggedRequest& request) {
        std::lock_guard lock(inflatedMutex);
        inflated += request.formField("text").value_or("").size();
        return Reply::text("ok");
    });
    // The 32 KiB field compresses to under 200 bytes, so the log's bytes stay small if it keeps
    // bodies as sent.
    const std::string body = devserver::gzipCompress("text=" + std::string(32 * 1024, 'x'));
    ASSERT_LT(body.size(), 200u);
    httplib::Client client("127.0.0.1", server.port());
    httplib::Headers headers{{"Content-Encoding", "gzip"}};
    // A failed ASSERT inside the lambda returns from the lambda only, ending that batch of sends.
    auto send = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto result = client.Post("/form", headers, body, "application/x-www-form-urlencoded");
            ASSERT_TRUE(result && result->status == 200);
        }
    };
    // The server's threads, buffers and the allocator's pools are in place first.
    send(50);
    const long before = devserver::testing::residentKiB();
    send(1000);
    const long grown = devserver::testing::residentKiB() - before;
    // Growth is judged only where freed memory is reused, since otherwise resident size would not
    // fall back. 4 * 1024 KiB is 4 MiB.
    if (devserver::testing::freedMemoryIsReused()) {
        EXPECT_LT(grown, 4 * 1024) << "KiB";
    }
    // 1050 is the 50 warm-up sends plus the 1000, each handed 32 KiB of text after inflation.
    EXPECT_EQ(inflated, size_t{1050} * 32 * 1024);
    auto log = server.requests();
    // The log is capped at kLoggedRequestLimit entries, while requestCount still counts all 1050.
    EXPECT_EQ(log.size(), Server::kLoggedRequestLimit);
    EXPECT_EQ(server.requestCount(), 1050u);
    // The logged body is the compressed bytes. No form fields are kept in the log for an encoded
    // body.
    EXPECT_TRUE(log.back().body == body) << log.back().body.size() << " bytes logged";
    EXPECT_TRUE(log.back().formFields.empty());
    EXPECT_EQ(log.back().header("Content-Encoding"), "gzip");

    // Large bodies: the log holds what its bound allows, always the newest.
    server.reply("/upload", Reply::text("ok"));
    const std::string large(3 << 20, 'u');
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(client.Post("/upload", large, "application/octet-stream"));
    auto uploads = server.requests("/upload");
    // With 3 MiB bodies, the log keeps as many as kLoggedBytesLimit divides into whole, dropping
    // the oldest.
    EXPECT_EQ(uploads.size(), Server::kLoggedBytesLimit / large.size());
    EXPECT_EQ(server.requests().back().body.size(), large.size());
    // clearLog empties the log and resets requestCount too.
    server.clearLog();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(server.requests().empty());
}
