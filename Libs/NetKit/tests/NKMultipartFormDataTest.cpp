/*
 * Tests the streaming multipart form-data builder. It checks the exact body and Content-Length it
 * produces, and that any read buffer size or throttling gives the same bytes. It checks how file
 * parts take their headers from the file's name and extension, and that URLs which are not
 * reachable files are refused with an error. It also checks that a file deleted after finalizing
 * fails the stream, and runs an upload through an HTTP client to a local dev server. The helpers
 * build a plain request, write temporary files and drain a stream with readAll, which records the
 * bytes, the biggest single read and the final read result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Libs/NetKit/NKHTTPBodyPart.h"
#include "Libs/NetKit/NKHTTPClient.h"
#include "Libs/NetKit/NKMultipartBodyStream.h"
#include "Libs/NetKit/NKStreamingMultipartFormData.h"
#include "devserver/Server.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "testmain/Testing.h"

using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// The boundary the expected bodies are spelled with; the tests expect the builder to put it both
// in Content-Type and between parts.
constexpr const char* kBoundary = "Boundary+0xAbCdEfGbOuNdArY";

ns::URLRequest plainRequest()
{
    return ns::URLRequest(ns::URL::URLWithString("http://example.com/upload"));
}

// What one full drain of a stream gave: all bytes read, the biggest single read result, and the
// last read's result, which is 0 at the end and negative on failure.
struct ReadOutcome {
    std::string bytes;
    size_t largestRead = 0;
    int64_t lastResult = 0;
};

// Opens the stream and reads it to its end with a buffer of `bufferSize` bytes.
ReadOutcome readAll(ns::InputStream& stream, size_t bufferSize)
{
    ReadOutcome outcome;
    std::vector<uint8_t> buffer(bufferSize);
    stream.open();
    // The cap on reads keeps a stream that never reports its end from hanging the test.
    for (int reads = 0; reads < 1'000'000; ++reads) {
        outcome.lastResult = stream.read(buffer.data(), buffer.size());
        // Zero (end) or a negative value (error) stops the loop, and that value stays in
        // lastResult for the tests to check.
        if (outcome.lastResult <= 0)
            break;
        outcome.largestRead = std::max(outcome.largestRead, size_t(outcome.lastResult));
        outcome.bytes.append(reinterpret_cast<const char*>(buffer.data()),
                             size_t(outcome.lastResult));
    }
    stream.close();
    return outcome;
}

std::string writeFile(const std::string& name, const std::string& contents)
{
    // The path is returned even when creation fails; only the EXPECT records the failure.
    std::string path = ns::temporaryDirectory() + name;
    EXPECT_TRUE(
        ns::FileManager::defaultManager().createFileAtPath(path, ns::Data::fromString(contents)));
    return path;
}

// A body of every kind of part: a form field, file bytes, a file, and a part of its own
// headers without bytes.
NKStreamingMultipartFormData mixedFormData(const std::string& filePath)
{
    // Non-ASCII name and value exercise the UTF8 encoding of field headers.
    NKStreamingMultipartFormData formData(plainRequest(), NKStringEncoding::UTF8);
    formData.appendPartWithFormData(ns::Data::fromString("经期 28"), "名字");
    formData.appendPartWithFileData(ns::Data::fromString(std::string(300, 'z')), "avatar", "me.jpg",
                                    "image/jpeg");
    std::optional<ns::Error> error;
    EXPECT_TRUE(formData.appendPartWithFileURL(ns::URL::fileURLWithPath(filePath), "log", &error));
    // A part with only its own headers and empty data; the body then ends with those headers, a
    // blank line and the closing boundary.
    formData.appendPartWithHeaders({{"X-Empty", "yes"}}, ns::Data());
    return formData;
}

} // namespace

TEST(NKMultipartFormData, one_form_field_gives_the_exact_body_and_its_length)
{
    NKStreamingMultipartFormData formData(plainRequest(), NKStringEncoding::UTF8);
    formData.appendPartWithFormData(ns::Data::fromString("x"), "a");
    ns::MutableURLRequest request = formData.requestByFinalizingMultipartFormData();

    // Worked length: "--" plus the 26-character boundary plus CRLF is 30, the disposition line
    // with CRLF is 42, then the blank CRLF 2, "x" 1, CRLF and "--" 4, boundary 26, and "--" with
    // CRLF 4, giving 109.
    const std::string expected = std::string("--") + kBoundary + "\r\n" +
                                 "Content-Disposition: form-data; name=\"a\"\r\n" + "\r\n" + "x" +
                                 "\r\n--" + kBoundary + "--\r\n";
    ASSERT_EQ(expected.size(), 109u);
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"),
              std::string("multipart/form-data; boundary=") + kBoundary);
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"), "109");
    // The request carries the builder's own body stream object, so its contentLength and reads are
    // those of formData.bodyStream().
    EXPECT_EQ(request.HTTPBodyStream(), formData.bodyStream());
    EXPECT_EQ(formData.bodyStream()->contentLength(), 109u);
    // A 4096-byte buffer is larger than the 109-byte body, so this reads it whole.
    EXPECT_EQ(readAll(*request.HTTPBodyStream(), 4096).bytes, expected);
}

TEST(NKMultipartFormData, reading_in_pieces_of_any_size_gives_the_same_bytes)
{
    std::string file = writeFile("notes.txt", std::string(5000, 'n') + "end");
    std::string whole;
    {
        auto formData = mixedFormData(file);
        formData.requestByFinalizingMultipartFormData();
        whole = readAll(*formData.bodyStream(), 1 << 20).bytes;
        EXPECT_EQ(whole.size(), formData.bodyStream()->contentLength());
    }
    // The file part takes its filename from the path's last component and text/plain from the .txt
    // extension, and its bytes follow the blank line.
    EXPECT_NE(whole.find("\r\n--" + std::string(kBoundary) +
                         "\r\nContent-Disposition: "
                         "form-data; name=\"log\"; filename=\"notes.txt\"\r\nContent-Type: "
                         "text/plain\r\n\r\nnnn"),
              std::string::npos);
    EXPECT_TRUE(whole.ends_with("X-Empty: yes\r\n\r\n\r\n--" + std::string(kBoundary) + "--\r\n"));

    struct Case {
        size_t bufferSize;
        uint64_t packetSize; // 0: none set
    };
    // Buffer sizes from 1 byte upward split reads at different places across part boundaries; 3000
    // falls inside the 5003-byte file part.
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{7, 0}, Case{33, 0}, Case{4096, 10},
                          Case{1, 10}, Case{3000, 0}}) {
        SCOPED_TRACE(ns::format("buffer %zu, packet %llu", c.bufferSize,
                                static_cast<unsigned long long>(c.packetSize)));
        auto formData = mixedFormData(file);
        if (c.packetSize)
            formData.throttleBandwidthWithPacketSize(c.packetSize, 0);
        formData.requestByFinalizingMultipartFormData();
        ReadOutcome outcome = readAll(*formData.bodyStream(), c.bufferSize);
        EXPECT_EQ(outcome.lastResult, 0);
        EXPECT_EQ(outcome.bytes, whole);
        // With packet 10 and buffer 4096 no read may exceed 10 bytes; with packet 10 and buffer 1
        // the limit is min(10, 1) = 1.
        EXPECT_LE(outcome.largestRead,
                  c.packetSize ? std::min<size_t>(c.packetSize, c.bufferSize) : c.bufferSize);
    }
}

TEST(NKMultipartFormData, file_parts_carry_their_name_size_and_the_type_of_their_extension)
{
    struct Case {
        std::string fileName;
        std::optional<std::string> contentType;
    };
    // The extension's case does not matter (SCAN.JPG gives image/jpeg); an unknown extension or
    // none gives no Content-Type header at all.
    const Case cases[] = {
        {"photo.png", "image/png"},       {"SCAN.JPG", "image/jpeg"}, {"notes.txt", "text/plain"},
        {"blob.qvunknown", std::nullopt}, {"README", std::nullopt},
    };
    NKStreamingMultipartFormData formData(plainRequest(), NKStringEncoding::UTF8);
    for (const auto& c : cases) {
        std::optional<ns::Error> error;
        std::string path = writeFile(c.fileName, "content of " + c.fileName);
        EXPECT_TRUE(formData.appendPartWithFileURL(ns::URL::fileURLWithPath(path), "f", &error));
        EXPECT_FALSE(error);
    }
    // Parts can be inspected before finalizing; appending alone fills the body stream.
    const auto& parts = formData.bodyStream()->HTTPBodyParts();
    ASSERT_EQ(parts.size(), std::size(cases));
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(cases[i].fileName);
        const auto& headers = parts[i]->headers();
        EXPECT_EQ(headers.value("Content-Disposition"),
                  "form-data; name=\"f\"; filename=\"" + cases[i].fileName + "\"");
        EXPECT_EQ(headers.value("Content-Type"), cases[i].contentType);
        // Only Content-Disposition remains when no type is known, so the header count is 1 rather
        // than 2.
        EXPECT_EQ(headers.size(), cases[i].contentType ? 2u : 1u);
        // The part's length is the file's size on disk, here the length of "content of " plus the
        // file name.
        EXPECT_EQ(parts[i]->bodyContentLength(), ("content of " + cases[i].fileName).size());
    }
}

TEST(NKMultipartFormData, urls_that_are_not_reachable_files_add_nothing)
{
    struct Case {
        std::string url;
        std::string reason;
    };
    // A non-file URL and a missing file both fail, each with its own failure reason and with the
    // URL as given.
    const Case cases[] = {
        {"http://example.com/photo.png", "Expected URL to be a file URL"},
        {ns::URL::fileURLWithPath(ns::temporaryDirectory() + "missing.png").absoluteString(),
         "File URL not reachable."},
    };
    NKStreamingMultipartFormData formData(plainRequest(), NKStringEncoding::UTF8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = *ns::URL::URLWithString(c.url);
        std::optional<ns::Error> error;
        EXPECT_FALSE(formData.appendPartWithFileURL(url, "f", &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NetKitErrorDomain");
        EXPECT_EQ(error->code(), -1000);
        EXPECT_EQ(error->userInfo().get(ns::kLocalizedFailureReasonErrorKey), ns::Value(c.reason));
        auto failing = error->userInfo().get(ns::kURLErrorFailingURLErrorKey).asObjectOf<ns::URL>();
        ASSERT_TRUE(failing);
        EXPECT_EQ(failing->absoluteString(), c.url);
        // Without a place for the error, just the answer.
        EXPECT_FALSE(formData.appendPartWithFileURL(url, "f", nullptr));
    }
    // Neither failing call added a part, including the calls made without an error pointer.
    EXPECT_TRUE(formData.bodyStream()->isEmpty());

    // No parts: the request goes as it was given.
    ns::MutableURLRequest request = formData.requestByFinalizingMultipartFormData();
    // With no parts, finalizing sets no body stream and neither multipart header.
    EXPECT_FALSE(request.HTTPBodyStream());
    EXPECT_FALSE(request.valueForHTTPHeaderField("Content-Type"));
    EXPECT_FALSE(request.valueForHTTPHeaderField("Content-Length"));
}

TEST(NKMultipartFormData, a_file_that_goes_away_fails_the_body_rather_than_shorten_it)
{
    std::string path = writeFile("gone.txt", "soon gone");
    NKStreamingMultipartFormData formData(plainRequest(), NKStringEncoding::UTF8);
    // The form field comes first, so the stream has bytes to hand out before it reaches the
    // removed file.
    formData.appendPartWithFormData(ns::Data::fromString("1"), "before");
    ASSERT_TRUE(formData.appendPartWithFileURL(ns::URL::fileURLWithPath(path), "f", nullptr));
    formData.requestByFinalizingMultipartFormData();
    // The file is removed after finalizing, while the part still refers to its path.
    ASSERT_TRUE(ns::FileManager::defaultManager().removeItemAtPath(path));

    ReadOutcome outcome = readAll(*formData.bodyStream(), 16);
    // The read ends with -1 rather than 0, so a short body is never reported as complete.
    EXPECT_EQ(outcome.lastResult, -1);
    auto error = formData.bodyStream()->streamError();
    ASSERT_TRUE(error);
    // The stream's error names the missing file's path.
    EXPECT_NE(error->localizedDescription().find(path), std::string::npos);
}

TEST(NKMultipartFormData, a_client_sends_its_parameters_and_the_callers_parts_as_a_stream)
{
    devserver::Server server;
    server.reply("/upload", Reply::text("stored"));
    auto client = NKHTTPClient::clientWithBaseURL(*ns::URL::URLWithString(server.baseURL()));
    std::string file = writeFile("cycle.json", R"({"days":28})");
    // Nested dictionaries become "nested[k]", each array element becomes a "list[]" part, data is
    // sent as raw bytes, and null becomes an empty value, all shown by the expected parts below.
    ns::Dictionary parameters{{"name", "经期"},
                              {"nested", ns::Dictionary{{"k", "v"}}},
                              {"list", ns::Array{int64_t(1), 2.5}},
                              {"blob", ns::Data::fromString(std::string("\0\1\2", 3))},
                              {"nothing", ns::null}};
    constexpr uint64_t kPacket = 64;
    constexpr double kDelay = 0.002;
    ns::MutableURLRequest request = client->multipartFormRequestWithMethod(
        "POST", "upload", parameters, [&](NKMultipartFormData& formData) {
            std::optional<ns::Error> error;
            EXPECT_TRUE(
                formData.appendPartWithFileURL(ns::URL::fileURLWithPath(file), "file", &error));
            // Throttling set inside the block applies to the stream the request is sent with.
            formData.throttleBandwidthWithPacketSize(kPacket, kDelay);
        });
    EXPECT_EQ(request.URL()->absoluteString(), server.url("/upload"));
    EXPECT_EQ(request.HTTPMethod(), "POST");
    EXPECT_EQ(request.valueForHTTPHeaderField("User-Agent"),
              client->defaultValueForHeader("User-Agent"));
    auto stream = std::dynamic_pointer_cast<NKMultipartBodyStream>(request.HTTPBodyStream());
    ASSERT_TRUE(stream);
    // The length is read before sending; the server must see exactly this many bytes and this
    // Content-Length.
    uint64_t length = stream->contentLength();

    bool done = false;
    auto began = std::chrono::steady_clock::now();
    client->enqueueHTTPRequestOperation(client->HTTPRequestOperationWithRequest(
        request, [&](const auto&, const ns::Value&) { done = true; },
        [&](const auto&, const ns::Error& error) {
            ADD_FAILURE() << error.description();
            done = true;
        }));
    // Both callbacks set done, so a failure ends the wait too, after recording itself.
    runMainLoopUntil([&] { return done; });
    auto elapsed = std::chrono::steady_clock::now() - began;

    auto logged = server.requests("/upload");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].header("Content-Length"), std::to_string(length));
    EXPECT_EQ(logged[0].body.size(), length);
    struct Expected {
        std::string name;
        std::string content;
        std::optional<std::string> filename;
        std::optional<std::string> contentType;
    };
    // The parameters come first, in the order given, then the part the block appended; the file's
    // type comes from its .json extension.
    const Expected expected[] = {
        {"name", "经期", std::nullopt, std::nullopt},
        {"nested[k]", "v", std::nullopt, std::nullopt},
        {"list[]", "1", std::nullopt, std::nullopt},
        {"list[]", "2.5", std::nullopt, std::nullopt},
        {"blob", std::string("\0\1\2", 3), std::nullopt, std::nullopt},
        {"nothing", "", std::nullopt, std::nullopt},
        {"file", R"({"days":28})", "cycle.json", "application/json"},
    };
    const auto& parts = logged[0].parts;
    ASSERT_EQ(parts.size(), std::size(expected));
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(parts[i].name, expected[i].name);
        EXPECT_EQ(parts[i].content, expected[i].content);
        EXPECT_EQ(parts[i].filename, expected[i].filename);
        EXPECT_EQ(parts[i].contentType, expected[i].contentType);
    }
    // Throttled: the network thread paused after each chunk of at most kPacket bytes.
    auto chunks = (length + kPacket - 1) / kPacket;
    EXPECT_GE(elapsed, std::chrono::duration<double>(double(chunks) * kDelay));
}
