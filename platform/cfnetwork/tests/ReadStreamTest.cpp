/*
 * Exercises ReadStream, an HTTP read stream, against a local devserver::WireServer that serves
 * canned or computed replies and records each request it receives. Each test builds a message with
 * `request`, creates a stream from it, and then does one of two things. It either hands the stream
 * to the `run` helper, whose outcome exposes the body, head, status, events, error and bytes
 * written, or drives the stream by hand through setClient, scheduleInRunLoop, open and read. The
 * cases cover the request going out as written and events reaching only the scheduled loop, mode
 * or thread. They also cover chunked and gzip bodies, redirects, streamed uploads, large bodies
 * under slow or blocking readers, properties, failures and close.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "devserver/WireServer.h"
#include "foundation/CurlEngine.h"
#include "foundation/InputStream.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "support/StreamTesting.h"
#include "testmain/Testing.h"

using cf::HTTPMessage;
using cf::ReadStream;
using cf::testing::request;
using cf::testing::run;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// Event mask that the hand-driven clients below register with, so their recorded event lists can
// only ever hold bytes-available, error or end events.
constexpr unsigned kAllEvents = ns::kStreamEventHasBytesAvailable | ns::kStreamEventErrorOccurred |
                                ns::kStreamEventEndEncountered;

// Builds deterministic lowercase text whose pattern does not simply repeat every 26 bytes, so
// misordered or duplicated pieces of a large body change the comparison. For example, i=1 gives
// 'h' (7 % 26). For i=251 the i/251 term adds 1, so (1757+1) % 26 = 16 gives 'q', where 1757 % 26
// alone would give 'p'.
std::string pattern(size_t length)
{
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

} // namespace

TEST(ReadStream, reads_head_and_body_with_the_request_as_written)
{
    devserver::WireServer server;
    Reply reply = Reply::text("hello");
    reply.headers.emplace_back("X-Answer", "42");
    server.reply("/greeting", reply);
    auto message = request("GET", server.url("/greeting?lang=en"));
    message->setHeaderFieldValue("User-Agent", "Quorvane/1.0");

    auto outcome = run(ReadStream::createForHTTPRequest(*message));

    ASSERT_FALSE(outcome.error) << outcome.error->description();
    EXPECT_EQ(outcome.body, "hello");
    ASSERT_TRUE(outcome.head);
    EXPECT_TRUE(outcome.head->isHeaderComplete());
    EXPECT_EQ(outcome.status(), 200);
    EXPECT_EQ(outcome.head->responseStatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(outcome.head->version(), cf::kHTTPVersion1_1);
    // The server sent "X-Answer", so this lowercase lookup shows that header field lookup ignores
    // case.
    EXPECT_EQ(outcome.head->headerFieldValue("x-answer"), "42");
    EXPECT_EQ(outcome.head->allHeaderFields()["Content-Length"].stringValue(), "5");
    // Only the message's own fields (and the host) went out.
    auto sent = server.requests("/greeting").at(0);
    EXPECT_EQ(sent.target, "/greeting?lang=en");
    EXPECT_EQ(sent.header("User-Agent"), "Quorvane/1.0");
    // Neither an Accept nor an Accept-Encoding field is added on the message's behalf.
    EXPECT_FALSE(sent.header("Accept"));
    EXPECT_FALSE(sent.header("Accept-Encoding"));
    // The end event is the last one delivered to the run helper.
    EXPECT_EQ(outcome.events.back(), ns::kStreamEventEndEncountered);
}

TEST(ReadStream, events_come_only_on_the_scheduled_loop_and_mode)
{
    devserver::WireServer server;
    server.reply("/x", Reply::text("body"));
    // A private mode name: runs of the main loop in its default mode do not service sources
    // scheduled only in this mode.
    const std::string mode = "cf.test.private";
    auto stream = ReadStream::createForHTTPRequest(*request("GET", server.url("/x")));
    std::vector<ns::StreamEvent> events;
    std::string body;
    stream->setClient(kAllEvents, [&](ReadStream& stream, ns::StreamEvent event) {
        events.push_back(event);
        uint8_t buffer[64];
        if (event == ns::kStreamEventHasBytesAvailable) {
            int64_t count = stream.read(buffer, sizeof buffer);
            body.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(count));
        }
    });
    stream->scheduleInRunLoop(ns::RunLoop::main(), mode);
    stream->open();

    // The reply is all there, yet the default mode hears nothing of it.
    runMainLoopUntil([&] { return stream->hasBytesAvailable(); });
    ns::testing::drainMainLoop();
    EXPECT_TRUE(events.empty());

    // The loop is run in the private mode in 50 ms slices until the end event arrives. The 10 s
    // deadline turns a stream that never ends into a failed assertion instead of a hung test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events.empty() || events.back() != ns::kStreamEventEndEncountered) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        ns::RunLoop::main()->runOnce(std::chrono::milliseconds(50), mode);
    }
    EXPECT_EQ(body, "body");
    // The 4-byte body fits the 64-byte buffer, so one bytes-available event drains it before the
    // end event.
    EXPECT_EQ(events, (std::vector<ns::StreamEvent>{ns::kStreamEventHasBytesAvailable,
                                                    ns::kStreamEventEndEncountered}));

    // Taken out of the loop (as a throttled request is), a stream keeps its events until it is
    // scheduled again.
    events.clear();
    body.clear();
    auto held = ReadStream::createForHTTPRequest(*request("GET", server.url("/x")));
    held->setClient(kAllEvents, [&](ReadStream& stream, ns::StreamEvent event) {
        events.push_back(event);
        uint8_t buffer[64];
        if (event == ns::kStreamEventHasBytesAvailable)
            body.append(reinterpret_cast<char*>(buffer),
                        static_cast<size_t>(stream.read(buffer, sizeof buffer)));
    });
    // Scheduling and then removing at once leaves the stream with no loop at all while it opens
    // and buffers the reply.
    held->scheduleInRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    held->removeFromRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    held->open();
    runMainLoopUntil([&] { return held->hasBytesAvailable(); });
    ns::testing::drainMainLoop();
    EXPECT_TRUE(events.empty());
    // Scheduling again on the same loop and mode releases the events that were held back.
    held->scheduleInRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    runMainLoopUntil(
        [&] { return !events.empty() && events.back() == ns::kStreamEventEndEncountered; });
    EXPECT_EQ(body, "body");

    // Moved to another thread's loop, a second stream is heard there and only there.
    auto worker = ns::Thread::startThreadWithRunLoop("cf.test.worker");
    auto second = ReadStream::createForHTTPRequest(*request("GET", server.url("/x")));
    std::mutex mutex;
    std::vector<bool> onWorker;
    std::atomic<bool> ended{false};
    second->setClient(kAllEvents, [&](ReadStream& stream, ns::StreamEvent event) {
        {
            std::lock_guard lock(mutex);
            // Records, per event, whether the callback ran on the worker thread. The mutex guards
            // the vector because the main thread reads it afterwards.
            onWorker.push_back(ns::Thread::current() == worker);
        }
        uint8_t buffer[64];
        if (event == ns::kStreamEventHasBytesAvailable)
            stream.read(buffer, sizeof buffer);
        if (event == ns::kStreamEventEndEncountered)
            ended = true;
    });
    second->scheduleInRunLoop(worker->runLoop(), ns::kDefaultRunLoopMode);
    second->open();
    // The main loop only waits here; the atomic flag is set from the worker thread's callback.
    runMainLoopUntil([&] { return ended.load(); });
    second->close();
    // The worker is cancelled only after the stream is closed, so no callback can land on a loop
    // that is going away.
    worker->cancel();
    std::lock_guard lock(mutex);
    // Exactly two events arrived (bytes-available, then end), and both ran on the worker.
    EXPECT_EQ(onWorker, (std::vector<bool>{true, true}));
}

TEST(ReadStream, bodies_arrive_dechunked_but_still_compressed)
{
    devserver::WireServer server;
    std::string text = pattern(50000);
    Reply chunked = Reply::text(text);
    chunked.transfer = Reply::Transfer::Chunked;
    // The 50000-byte text is sent in 7 chunks, so the stream must join chunk payloads across chunk
    // boundaries.
    chunked.chunkCount = 7;
    server.reply("/chunked", chunked);
    Reply gzip = Reply::text(text);
    gzip.transfer = Reply::Transfer::Gzip;
    server.reply("/gzip", gzip);

    auto plain = run(ReadStream::createForHTTPRequest(*request("GET", server.url("/chunked"))));
    // The head keeps the Transfer-Encoding field even though the body comes out without chunk
    // framing.
    EXPECT_EQ(plain.head->headerFieldValue("Transfer-Encoding"), "chunked");
    EXPECT_EQ(plain.body, text);

    // Even a request that offers gzip gets the bytes as sent.
    auto message = request("GET", server.url("/gzip"));
    message->setHeaderFieldValue("Accept-Encoding", "gzip");
    auto compressed = run(ReadStream::createForHTTPRequest(*message));
    EXPECT_EQ(compressed.head->headerFieldValue("Content-Encoding"), "gzip");
    // The body equals the gzip-compressed bytes, not the original text.
    EXPECT_EQ(compressed.body, devserver::gzipCompress(text));
}

TEST(ReadStream, a_redirect_is_delivered_not_followed)
{
    devserver::WireServer server;
    server.reply("/old", Reply::redirect("/new"));
    server.reply("/new", Reply::text("new"));

    auto outcome = run(ReadStream::createForHTTPRequest(*request("GET", server.url("/old"))));

    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.status(), 302);
    EXPECT_EQ(outcome.head->headerFieldValue("Location"), "/new");
    // The server saw no request for /new, so the 302 was handed to the reader and not followed.
    EXPECT_TRUE(server.requests("/new").empty());
}

TEST(ReadStream, streamed_body_is_sent_and_bytes_written_grow_to_its_size)
{
    devserver::WireServer server;
    server.handle("/upload", [](const devserver::LoggedRequest& request) {
        // The handler replies with the byte count it received, so the response body checks how
        // much of the upload arrived.
        return Reply::text(std::to_string(request.body.size()));
    });
    std::string upload = pattern(300000);
    // With a length the body goes whole; without one in chunks.
    for (bool withLength : {true, false}) {
        auto message = request("PUT", server.url("/upload"));
        if (withLength)
            message->setHeaderFieldValue("Content-Length", std::to_string(upload.size()));
        auto stream = ReadStream::createForStreamedHTTPRequest(
            *message, ns::InputStream::inputStreamWithData(ns::Data::fromString(upload)));
        // Before opening, the bytes-written property reads 0.
        EXPECT_EQ(
            stream->propertyForKey(cf::kStreamPropertyHTTPRequestBytesWrittenCount).integerValue(),
            0);
        auto outcome = run(stream);
        ASSERT_FALSE(outcome.error) << outcome.error->description();
        EXPECT_EQ(outcome.body, std::to_string(upload.size()));
        EXPECT_EQ(outcome.bytesWritten, static_cast<int64_t>(upload.size()));
        auto sent = server.requests("/upload").back();
        EXPECT_EQ(sent.method, "PUT");
        EXPECT_EQ(sent.body, upload);
        // A Transfer-Encoding field is present only when no Content-Length was set, matching the
        // comment above on chunked uploads.
        EXPECT_EQ(sent.header("Transfer-Encoding").has_value(), !withLength);
    }
}

TEST(ReadStream, a_slow_reader_gets_the_whole_large_body)
{
    devserver::WireServer server;
    // A 6 MiB body is far larger than one read, so the transfer must pause and resume as the
    // reader drains it.
    std::string large = pattern(6 * 1024 * 1024);
    server.reply("/large", Reply::text(large));
    auto stream = ReadStream::createForHTTPRequest(*request("GET", server.url("/large")));
    stream->open();
    // Unscheduled, nobody reads: the transfer waits for the reader instead of filling memory.
    runMainLoopUntil([&] { return stream->hasBytesAvailable(); });
    // Blocking reads (no run loop at all) take the rest as it comes.
    std::string body;
    std::vector<uint8_t> buffer(100000);
    int64_t count;
    // read returns 0 at the end and a negative count on failure. The loop stops on either, and the
    // check below tells the two apart.
    while ((count = stream->read(buffer.data(), buffer.size())) > 0)
        body.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stream->streamStatus(), ns::StreamStatus::AtEnd);
    EXPECT_TRUE(body == large) << body.size();
}

TEST(ReadStream, reads_that_append_to_data_take_the_body_in_order_after_what_it_held)
{
    devserver::WireServer server;
    std::string large = pattern(3 * 1024 * 1024 + 4321);
    server.reply("/large", Reply::text(large));
    auto stream = ReadStream::createForHTTPRequest(*request("GET", server.url("/large")));
    ns::Data data = ns::Data::fromString("held:");
    // Before open, readAppendingTo returns -1 and, as the later prefix check shows, leaves the
    // held bytes untouched.
    EXPECT_EQ(stream->readAppendingTo(data, 100), -1) << "not open yet";
    stream->open();
    // Appending reads and plain ones in turn, in pieces that straddle the stream's buffers.
    std::string plain;
    // Odd sizes (70001 for plain reads, 123457 for appending ones) keep read boundaries out of
    // step with the stream's own buffering.
    std::vector<uint8_t> buffer(70001);
    int64_t count = 0;
    for (bool append = true;; append = !append) {
        size_t before = data.length();
        count = append ? stream->readAppendingTo(data, 123457)
                       : stream->read(buffer.data(), buffer.size());
        if (count <= 0)
            break;
        if (append) {
            // An appending read grows the data by exactly the returned count. The new bytes are
            // taken from the old length onward.
            ASSERT_EQ(data.length(), before + static_cast<size_t>(count));
            plain.append(reinterpret_cast<const char*>(data.bytes()) + before,
                         static_cast<size_t>(count));
        } else {
            plain.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(count));
        }
    }
    EXPECT_EQ(count, 0);
    // At the end, an appending read returns 0, like a plain read.
    EXPECT_EQ(stream->readAppendingTo(data, 100), 0) << "at the end";
    // The bytes held before the first read stay at the front.
    EXPECT_EQ(data.toString().substr(0, 5), "held:");
    EXPECT_TRUE(plain == large) << plain.size();
}

TEST(ReadStream, a_stream_on_the_network_threads_loop_reads_a_large_body)
{
    devserver::WireServer server;
    std::string large = pattern(5 * 1024 * 1024);
    server.reply("/large", Reply::text(large));
    // The shared engine's run loop is the network thread's loop; the stream is scheduled there and
    // opened there through perform.
    auto& engine = ns::CurlEngine::shared();
    auto stream = ReadStream::createForHTTPRequest(*request("GET", server.url("/large")));
    // Touched on the network thread only until the end is announced.
    std::string body;
    std::atomic<bool> ended{false};
    stream->setClient(kAllEvents, [&](ReadStream& stream, ns::StreamEvent event) {
        // The buffer is allocated per callback, so nothing is shared between threads except body
        // and the flag.
        std::vector<uint8_t> buffer(65536);
        if (event == ns::kStreamEventHasBytesAvailable) {
            int64_t count = stream.read(buffer.data(), buffer.size());
            body.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(count));
        } else {
            ended = true;
        }
    });
    stream->scheduleInRunLoop(engine.runLoop(), ns::kDefaultRunLoopMode);
    engine.perform([stream] { stream->open(); });
    runMainLoopUntil([&] { return ended.load(); });
    // Closing from the main thread happens only after the end has been announced on the network
    // thread.
    stream->close();
    EXPECT_EQ(stream->streamStatus(), ns::StreamStatus::Closed);
    EXPECT_TRUE(body == large) << body.size();
}

TEST(ReadStream, properties_are_set_before_opening_only)
{
    auto stream = ReadStream::createForHTTPRequest(*request("GET", "http://127.0.0.1:1/"));
    // An arbitrary key is accepted before open.
    EXPECT_TRUE(stream->setProperty(7, "WRStreamID"));
    // The bytes-written count is not settable, even before open.
    EXPECT_FALSE(stream->setProperty(1, cf::kStreamPropertyHTTPRequestBytesWrittenCount));
    EXPECT_EQ(stream->propertyForKey("WRStreamID").integerValue(), 7);
    // No response header property exists before any response.
    EXPECT_TRUE(stream->propertyForKey(cf::kStreamPropertyHTTPResponseHeader).isAbsent());
    EXPECT_EQ(stream->streamStatus(), ns::StreamStatus::NotOpen);
    stream->open();
    // Once opened, setProperty refuses the change and the earlier value stays.
    EXPECT_FALSE(stream->setProperty(8, "WRStreamID"));
    EXPECT_EQ(stream->propertyForKey("WRStreamID").integerValue(), 7);
}

TEST(ReadStream, failures_are_reported_as_errors)
{
    // A port nobody listens on: the port is taken from a server that has gone.
    int closedPort;
    {
        devserver::WireServer gone;
        closedPort = gone.port();
    }
    struct Case {
        std::string url;
        const char* domain;
    };
    // A refused connection reports in the POSIX domain, and an ftp URL reports in the CFNetwork
    // domain.
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", ns::kPOSIXErrorDomain},
        {"ftp://127.0.0.1/file", cf::kErrorDomainCFNetwork},
    };
    for (const auto& each : cases) {
        auto outcome = run(ReadStream::createForHTTPRequest(*request("GET", each.url)));
        ASSERT_TRUE(outcome.error) << each.url;
        EXPECT_EQ(outcome.error->domain(), each.domain) << each.url;
        // A failure delivers a single error event and never an end event.
        EXPECT_FALSE(outcome.ended);
        EXPECT_EQ(outcome.events, std::vector<ns::StreamEvent>{ns::kStreamEventErrorOccurred});
    }
}

TEST(ReadStream, close_stops_the_exchange_and_its_events)
{
    devserver::WireServer server;
    // 50 chunks sent 20 ms apart keep the exchange running for about a second, so it is still in
    // progress when the first event closes it.
    Reply slow = Reply::text(pattern(100000));
    slow.transfer = Reply::Transfer::Chunked;
    slow.chunkCount = 50;
    slow.chunkDelay = std::chrono::milliseconds(20);
    server.reply("/slow", slow);
    auto stream = ReadStream::createForHTTPRequest(*request("GET", server.url("/slow")));
    int events = 0;
    bool closed = false;
    // The client closes the stream on its very first event. Counting events shows that closing
    // inside the callback stops any further delivery.
    stream->setClient(kAllEvents, [&](ReadStream& stream, ns::StreamEvent) {
        ++events;
        stream.close();
        closed = true;
    });
    stream->scheduleInRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    stream->open();
    runMainLoopUntil([&] { return closed; });
    EXPECT_EQ(stream->streamStatus(), ns::StreamStatus::Closed);
    uint8_t byte;
    // Reading from a closed stream returns -1.
    EXPECT_EQ(stream->read(&byte, 1), -1);
    // The loop runs on (another exchange with the server) and hears nothing more of it.
    server.reply("/other", Reply::text("other"));
    // Running a second exchange on the same loop gives any stray events of the closed stream the
    // chance to arrive.
    EXPECT_EQ(run(ReadStream::createForHTTPRequest(*request("GET", server.url("/other")))).body,
              "other");
    EXPECT_EQ(events, 1);
}
