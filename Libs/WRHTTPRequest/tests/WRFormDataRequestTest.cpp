/*
 * Exercises form posting against a local wire server that answers every path with "ok". Each test
 * fills a WRFormDataRequest with values, byte parts or files, runs it, and checks the exact body,
 * headers and parsed parts the server logged. post() runs a request synchronously and returns the
 * server's newest logged request only when the count grew. So a request that failed while being
 * built comes back as nothing. boundaryOf() takes the multipart boundary out of the Content-Type
 * header, so expected bodies can be rebuilt around it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Libs/WRHTTPRequest/WRFormDataRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "foundation/FileManager.h"
#include "foundation/UUID.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using devserver::LoggedRequest;
using devserver::Reply;
using wrtest::RecordingDelegate;

namespace {

// The UTF-8 charset sits between the media type and the boundary; boundaryOf strips the whole
// prefix.
constexpr std::string_view kBoundaryPrefix = "multipart/form-data; charset=utf-8; boundary=";

class WRFormDataRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A prefix of "/" makes every path answer "ok", so the tests never need their own routes.
        m_server.handlePrefix("/", [](const LoggedRequest&) { return Reply::text("ok"); });
    }

    std::shared_ptr<WRFormDataRequest> make()
    {
        return WRFormDataRequest::requestWithURL(wrtest::urlOf(m_server, "/form"));
    }

    // Runs `request` to its end and answers what the server received (nothing when it sent
    // nothing).
    std::optional<LoggedRequest> post(const std::shared_ptr<WRFormDataRequest>& request)
    {
        // The count taken before the run tells a new logged request apart from earlier ones.
        size_t before = m_server.requestCount();
        request->startSynchronous();
        auto log = m_server.requests();
        if (log.size() == before)
            return std::nullopt;
        return log.back();
    }

    static std::string boundaryOf(const LoggedRequest& sent)
    {
        std::string type = sent.header("Content-Type").value_or("");
        // A missing or non-multipart Content-Type yields "", which the tests assert against.
        if (!type.starts_with(kBoundaryPrefix))
            return "";
        return type.substr(kBoundaryPrefix.size());
    }

    devserver::WireServer m_server;
};

// Writes atomically under the temporary directory and returns the path; a failed write marks the
// test failed but still returns.
std::string writeFile(const std::string& name, const std::string& content)
{
    std::string path = ns::temporaryDirectory() + name;
    EXPECT_TRUE(
        ns::writeDataToFile(ns::Data::fromString(content), path, ns::DataWritingOptions::Atomic));
    return path;
}

} // namespace

TEST_F(WRFormDataRequestTest, url_encoded_bodies_escape_every_byte_but_the_unreserved)
{
    struct Field {
        // The value comes before the key, matching the argument order of setPostValue and
        // addPostValue.
        ns::Value value;
        const char* key;
        bool set;
    };
    struct Case {
        const char* name;
        std::vector<Field> fields;
        const char* body;
    };
    // Every byte outside A–Z, a–z, 0–9, "-", "_" and "." is written as %XX, "~" included (%7E),
    // and é goes out as its UTF-8 bytes %C3%A9.
    const Case cases[] = {
        {"two fields", {{"1", "a", false}, {"2", "b", false}}, "a=1&b=2"},
        {"escapes", {{"x y&é", "k", false}}, "k=x%20y%26%C3%A9"},
        {"reserved and unreserved",
         {{":/?#[]@!$'()*+,;=\"<>%{}|\\^~`", "r", false}, {"Az09-_.", "u", false}},
         "r=%3A%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%7E%60&"
         "u=Az09-_."},
        {"a number", {{5, "n", false}}, "n=5"},
        {"no value", {{ns::Value(), "e", false}}, "e="},
        {"set replaces", {{"1", "a", true}, {"2", "b", true}, {"3", "a", true}}, "b=2&a=3"},
        {"add repeats", {{"1", "a", false}, {"3", "a", false}}, "a=1&a=3"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto request = make();
        for (const auto& field : each.fields) {
            if (field.set)
                request->setPostValue(field.value, field.key);
            else
                request->addPostValue(field.value, field.key);
        }
        auto sent = post(request);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->method, "POST");
        EXPECT_EQ(sent->body, each.body);
        EXPECT_EQ(sent->header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        // Content-Length is the body's byte count, e.g. 7 for "a=1&b=2".
        EXPECT_EQ(sent->header("Content-Length"), std::to_string(strlen(each.body)));
        EXPECT_FALSE(request->error());
    }
}

TEST_F(WRFormDataRequestTest, multipart_fields_follow_the_boundary_of_each_request)
{
    auto first = make();
    first->setPostFormat(WRFormDataRequest::MultipartFormDataPostFormat);
    first->addPostValue("1", "a");
    first->addPostValue("2", "b");
    auto sent = post(first);
    ASSERT_TRUE(sent);
    std::string boundary = boundaryOf(*sent);
    // 52 characters are the 16-character prefix plus a 36-character UUID string.
    ASSERT_EQ(boundary.size(), 52u);
    EXPECT_TRUE(boundary.starts_with("0xKhTmLbOuNdArY-"));
    // Parsing the tail and printing it again must give the same text, so the tail is a well-formed
    // UUID.
    EXPECT_EQ(boundary.substr(16), ns::UUID::fromString(boundary.substr(16))->UUIDString());
    // Each part is "--boundary", CRLF, its disposition line, a blank line, then the value and
    // CRLF; the body closes with "--boundary--" and CRLF.
    EXPECT_EQ(sent->body, "--" + boundary +
                              "\r\n"
                              "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" +
                              boundary +
                              "\r\n"
                              "Content-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--" +
                              boundary + "--\r\n");
    // A multipart body without files stays in memory.
    EXPECT_FALSE(first->shouldStreamPostDataFromDisk());

    auto second = make();
    second->setPostFormat(WRFormDataRequest::MultipartFormDataPostFormat);
    second->addPostValue("1", "a");
    auto again = post(second);
    ASSERT_TRUE(again);
    // Every request draws a fresh boundary.
    EXPECT_NE(boundaryOf(*again), boundary);
}

TEST_F(WRFormDataRequestTest, a_file_part_makes_the_body_multipart_streamed_from_disk)
{
    // Only a part of bytes: the body starts with the boundary and that part's header at once.
    auto onlyFile = make();
    // Given no file name or content type, the part is sent as "file" with
    // application/octet-stream, as the expected body shows.
    onlyFile->addData(ns::Data::fromString("PNG"), "photo");
    auto sent = post(onlyFile);
    ASSERT_TRUE(sent);
    std::string boundary = boundaryOf(*sent);
    ASSERT_FALSE(boundary.empty());
    EXPECT_EQ(sent->body,
              "--" + boundary +
                  "\r\n"
                  "Content-Disposition: form-data; name=\"photo\"; filename=\"file\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\nPNG\r\n--" +
                  boundary + "--\r\n");
    // Adding a byte part alone switched the format to multipart.
    EXPECT_EQ(onlyFile->postFormat(), WRFormDataRequest::MultipartFormDataPostFormat);
    EXPECT_TRUE(onlyFile->shouldStreamPostDataFromDisk());
    // The body file was the request's own: it is gone once the request ended.
    EXPECT_TRUE(onlyFile->postBodyFilePath().empty());

    // The chat's message: text fields, then a voice file in memory, then a file from disk.
    std::string path = writeFile("WRFormVoice.amr", std::string("#!AMR\n\0\x01", 8));
    auto chat = make();
    // The value "tok" is sent under the name "token".
    chat->setPostValue("tok", "token");
    chat->setPostValue(2, "type");
    // The arguments are data, file name, content type, then field name.
    chat->addData(ns::Data::fromString("voice"), "v.amr", "audio/amr", "file");
    chat->addFile(path, "attachment");
    auto message = post(chat);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->parts.size(), 4u);
    EXPECT_EQ(message->formField("token"), std::nullopt);
    EXPECT_EQ(message->parts[0].name, "token");
    EXPECT_EQ(message->parts[0].content, "tok");
    EXPECT_EQ(message->parts[1].content, "2");
    EXPECT_EQ(message->parts[2].filename, "v.amr");
    EXPECT_EQ(message->parts[2].contentType, "audio/amr");
    EXPECT_EQ(message->parts[2].content, "voice");
    EXPECT_EQ(message->parts[3].name, "attachment");
    EXPECT_EQ(message->parts[3].filename, "WRFormVoice.amr");
    // A file from disk is named by its last path component and typed by mimeTypeForFileAtPath.
    EXPECT_EQ(message->parts[3].contentType, WRHTTPRequest::mimeTypeForFileAtPath(path));
    EXPECT_EQ(message->parts[3].content, std::string("#!AMR\n\0\x01", 8));
    EXPECT_EQ(chat->responseString(), "ok");

    // setData replaces the parts of its name.
    auto replaced = make();
    replaced->addData(ns::Data::fromString("old"), "f");
    // setData drops the earlier "f" part, so only "new" is sent.
    replaced->setData(ns::Data::fromString("new"), "f");
    auto replacedSent = post(replaced);
    ASSERT_TRUE(replacedSent);
    ASSERT_EQ(replacedSent->parts.size(), 1u);
    EXPECT_EQ(replacedSent->parts[0].content, "new");
}

TEST_F(WRFormDataRequestTest, without_fields_a_form_posts_no_body)
{
    auto request = make();
    auto sent = post(request);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->body, "");
    // An empty form sets no Content-Type header.
    EXPECT_FALSE(sent->header("Content-Type"));
    EXPECT_FALSE(request->error());
}

TEST_F(WRFormDataRequestTest, a_missing_file_fails_at_once_and_sends_nothing)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    std::string directory = ns::temporaryDirectory() + "WRFormDirectory";
    ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(directory, true));
    // Both a path that does not exist and a directory count as "no file".
    for (std::string path : {ns::temporaryDirectory() + "WRFormNoSuchFile", directory}) {
        SCOPED_TRACE(path);
        auto request = make();
        request->setDelegate(delegate);
        request->addPostValue("1", "a");
        request->addFile(path, "f");
        // The failure shows up only after the main loop runs.
        ns::testing::drainMainLoop();
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), WRInternalErrorWhileBuildingRequestType);
        EXPECT_EQ(request->error()->localizedDescription(), "No file exists at " + path);
        // The part stays; started later, the request leaves its queue without sending.
        EXPECT_EQ(request->fileData().size(), 1u);
        request->startAsynchronous();
        // Returns true once the request finishes; the server count confirms that nothing was sent.
        EXPECT_TRUE(ns::testing::runMainLoopUntil([&] { return request->isFinished(); }));
        EXPECT_EQ(m_server.requestCount(), 0u);
    }
    // Each request reported exactly one failure, although each was also started.
    EXPECT_EQ(delegate->sequence(), "failed failed");
}

TEST_F(WRFormDataRequestTest, texts_that_cannot_be_sent_fail_naming_their_field)
{
    struct Case {
        const char* name;
        int32_t format;
        ns::StringEncoding encoding;
        const char* key;
        const char* value;
        const char* fileName;
        const char* contentType;
        const char* description;
    };
    // Text that the chosen encoding cannot hold, or a CR or LF in a name, file name or content
    // type, fails while the body is built. post() then returns nothing.
    const Case cases[] = {
        {"a value beyond Latin-1", 1, ns::kISOLatin1StringEncoding, "msg", "中文", nullptr, nullptr,
         "The form field 'msg' cannot be written in the form's text encoding"},
        {"the same in multipart", 0, ns::kISOLatin1StringEncoding, "msg", "中文", nullptr, nullptr,
         "The form field 'msg' cannot be written in the form's text encoding"},
        {"a line break in a name", 0, ns::kUTF8StringEncoding, "a\r\nX-Evil: 1", "v", nullptr,
         nullptr,
         "The form field 'a\r\nX-Evil: 1' has a line break in its name, file name or content "
         "type"},
        {"a line break in a file name", 0, ns::kUTF8StringEncoding, "f", nullptr, "x\n.png",
         "image/png", "The form field 'f' has a line break in its name, file name or content type"},
        {"a line break in a content type", 0, ns::kUTF8StringEncoding, "f", nullptr, "x.png",
         "image/png\r\nX-Evil: 1",
         "The form field 'f' has a line break in its name, file name or content type"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto request = make();
        request->setPostFormat(each.format);
        request->setStringEncoding(each.encoding);
        // Cases without a value add a byte part instead, carrying the file name and content type
        // under test.
        if (each.value)
            request->addPostValue(each.value, each.key);
        else
            request->addData(ns::Data::fromString("x"), each.fileName, each.contentType, each.key);
        EXPECT_FALSE(post(request));
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), WRInternalErrorWhileBuildingRequestType);
        EXPECT_EQ(request->error()->localizedDescription(), each.description);
    }

    // A line break is escaped like any byte in a URL-encoded body; a quote cannot end a name.
    auto encoded = make();
    encoded->addPostValue("v", "a\r\nb");
    auto sent = post(encoded);
    ASSERT_TRUE(sent);
    // In a URL-encoded body, CR LF becomes %0D%0A and is allowed.
    EXPECT_EQ(sent->body, "a%0D%0Ab=v");
    auto quoted = make();
    quoted->addData(ns::Data::fromString("x"), "say \"hi\".txt", "text/plain", "q\"x");
    auto quotedSent = post(quoted);
    ASSERT_TRUE(quotedSent);
    // Quotes inside a name or file name are written as %22, so the quoted string in the header
    // stays closed.
    EXPECT_NE(quotedSent->body.find(
                  "Content-Disposition: form-data; name=\"q%22x\"; filename=\"say %22hi%22.txt\""),
              std::string::npos);
}

TEST_F(WRFormDataRequestTest, a_copy_carries_the_form_and_sends_it_alike)
{
    auto request = make();
    request->setStringEncoding(ns::kISOLatin1StringEncoding);
    request->addPostValue("é", "a");
    request->addData(ns::Data::fromString("x"), "f");
    // copy() returns the base type; the cast confirms it is still a form request.
    auto copy = std::dynamic_pointer_cast<WRFormDataRequest>(request->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->requestMethod(), "POST");
    EXPECT_EQ(copy->stringEncoding(), ns::kISOLatin1StringEncoding);
    EXPECT_EQ(copy->postData().size(), 1u);
    EXPECT_EQ(copy->fileData().size(), 1u);
    // The lists are the copy's own.
    copy->addPostValue("2", "b");
    EXPECT_EQ(request->postData().size(), 1u);

    auto sent = post(copy);
    ASSERT_TRUE(sent);
    // The first 41 characters cover the prefix up to the boundary, whose value differs on every
    // request.
    EXPECT_EQ(sent->header("Content-Type").value_or("").substr(0, 41),
              "multipart/form-data; charset=iso-8859-1; ");
    // Three parts: "a", "b" and the byte part "f".
    ASSERT_EQ(sent->parts.size(), 3u);
    // Under Latin-1, é is sent as the single byte E9.
    EXPECT_EQ(sent->parts[0].content, "\xE9");
}
