/*
 * Tests the order and values of the progress calls WRHTTPRequest makes to its queue delegate, its
 * upload and download progress delegates and its bytes-received block. Every listener writes to
 * one ProgressLog, so a test can compare the whole sequence across listeners at once, and any
 * entry made off the main thread is marked. The fixture's make attaches the queue listener and
 * both progress listeners to a new request, and tests detach the ones they do not want. run starts
 * the request and waits until it has finished and the main loop has been drained, so every notice
 * has been delivered before the log is compared. Most tests run under a ManualClock, so a progress
 * tick comes only when the test moves time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRProgressDelegate.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Testing.h"
#include "foundation/Thread.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using devserver::LoggedRequest;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// One log for every listener of a test, so that the order between them shows.
class ProgressLog {
public:
    void add(std::string entry)
    {
        // The suffix makes any call delivered off the main thread fail an exact comparison of
        // entries.
        if (!ns::Thread::isMainThread())
            entry += " (off the main thread)";
        // Listeners may be called from a thread other than the test's, so every access to the
        // entries takes the lock.
        std::lock_guard guard(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard guard(m_mutex);
        // Returns a copy taken under the lock, so the caller can compare it while calls go on
        // arriving.
        return m_entries;
    }
    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_entries.clear();
    }

private:
    // mutable so the const entries() can still take the lock.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class Listener : public WRProgressDelegate {
public:
    Listener(ProgressLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void setProgress(float progress) override
    {
        // Two decimals, so progress values can be compared as exact strings such as "0.50".
        m_log.add(m_name + " progress " + ns::format("%.2f", progress));
    }
    void requestDidReceiveBytes(WRHTTPRequest&, int64_t bytes) override
    {
        // The count is signed: a negative value, such as "-10", records bytes taken back.
        m_log.add(m_name + " received " + std::to_string(bytes));
    }
    void requestDidSendBytes(WRHTTPRequest&, int64_t bytes) override
    {
        m_log.add(m_name + " sent " + std::to_string(bytes));
    }
    void requestIncrementDownloadSizeBy(WRHTTPRequest&, int64_t length) override
    {
        m_log.add(m_name + " download size " + std::to_string(length));
    }
    void requestIncrementUploadSizeBy(WRHTTPRequest&, int64_t length) override
    {
        m_log.add(m_name + " upload size " + std::to_string(length));
    }

private:
    ProgressLog& m_log;
    std::string m_name;
};

// A queue hears the notices and the byte counts of its requests.
class QueueListener : public WRHTTPRequestDelegate, public Listener {
public:
    using Listener::Listener;
};

// Each test gets new listeners and a new log, so entries never carry over from one test to the
// next.
class WRHTTPRequestProgress : public ::testing::Test {
protected:
    void TearDown() override { wrtest::drainSharedQueue(); }

    std::shared_ptr<WRHTTPRequest> make(const std::string& path)
    {
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(m_server, path));
        request->setQueue(m_queue);
        request->setUploadProgressDelegate(m_up);
        request->setDownloadProgressDelegate(m_down);
        return request;
    }

    void run(const std::shared_ptr<WRHTTPRequest>& request)
    {
        request->startAsynchronous();
        // Asserted inside a void helper, so a failure ends only run and not the test; the log
        // comparison that follows then fails on its own.
        ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
        // Notices sent to the main thread may still be queued after the request finishes; draining
        // delivers them before the log is read.
        ns::testing::drainMainLoop();
    }

    devserver::WireServer m_server;
    ProgressLog m_log;
    // Declared after m_log, and members are built in order, so the log already exists when each
    // listener keeps its reference to it.
    std::shared_ptr<QueueListener> m_queue = std::make_shared<QueueListener>(m_log, "queue");
    std::shared_ptr<Listener> m_up = std::make_shared<Listener>(m_log, "up");
    std::shared_ptr<Listener> m_down = std::make_shared<Listener>(m_log, "down");
};

using Entries = std::vector<std::string>;

} // namespace

TEST_F(WRHTTPRequestProgress, a_known_length_download_reports_at_each_tick_and_at_its_end)
{
    // Under the manual clock a tick comes only when the test moves time.
    ns::testing::ManualClock clock;
    // 20000 bytes in four chunks 400 ms apart, so the first tick falls while the body is still
    // arriving.
    Reply slow = Reply::text(std::string(20000, 'x'));
    slow.chunkCount = 4;
    slow.chunkDelay = std::chrono::milliseconds(400);
    m_server.reply("/slow", slow);
    auto request = make("/slow");
    // With no upload listener, the log holds no "up" entries.
    request->setUploadProgressDelegate(nullptr);
    request->setBytesReceivedBlock([this](uint64_t size, uint64_t total) {
        m_log.add("block " + std::to_string(size) + " of " + std::to_string(total));
    });
    request->startAsynchronous();
    // Waits for at least the first 5000-byte chunk before making the tick.
    ASSERT_TRUE(runMainLoopUntil([&] { return request->totalBytesRead() >= 5000; }));
    clock.advance(0.25);
    wrtest::syncWithNetworkThread();
    // What the request counted at the tick is what the first round of entries reports.
    uint64_t atTick = request->lastBytesRead();
    ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    ns::testing::drainMainLoop();

    ASSERT_GE(atTick, 5000u);
    ASSERT_LT(atTick, 20000u);
    // One report, in the order the calls arrive: queue bytes, download bytes, download fraction,
    // then the block with the running total.
    auto round = [](uint64_t amount, const char* fraction, uint64_t total) {
        return Entries{"queue received " + std::to_string(amount),
                       "down received " + std::to_string(amount),
                       std::string("down progress ") + fraction,
                       "block " + std::to_string(amount) + " of " + std::to_string(total)};
    };
    // Before any data: an upload size of 0 (there is no body), a fraction of 0, then the
    // Content-Length of 20000 to the queue and the download listener.
    Entries expected{"queue upload size 0", "down progress 0.00", "queue download size 20000",
                     "down download size 20000"};
    // Two rounds only: one at the tick, and one at the end for the remainder with 1.00. If the
    // tick found 10000 bytes, the rounds would be 10000 at "0.50" and 10000 at "1.00".
    for (const auto& entries : {round(atTick, ns::format("%.2f", atTick / 20000.0).c_str(), 20000),
                                round(20000 - atTick, "1.00", 20000)})
        expected.insert(expected.end(), entries.begin(), entries.end());
    EXPECT_EQ(m_log.entries(), expected);
}

TEST_F(WRHTTPRequestProgress, without_a_length_or_accuracy_a_request_reports_1_once_at_its_end)
{
    ns::testing::ManualClock clock;
    Reply chunked = Reply::text(std::string(5000, 'c'));
    chunked.transfer = Reply::Transfer::Chunked;
    m_server.reply("/chunked", chunked);
    m_server.reply("/whole", Reply::text(std::string(5000, 'w')));
    m_server.reply("/empty", Reply::text(""));
    struct Case {
        const char* path;
        bool accurate;
        Entries expected;
        // Expected contentLength after the request, 5000 unless a case sets it.
        uint64_t length = 5000;
    };
    const Case cases[] = {
        // Nothing to count: the bar is full once the request is.
        {"/empty",
         true,
         {"queue upload size 0", "down progress 0.00", "queue download size 0",
          "down download size 0", "queue received 1", "down received 1", "down progress 1.00"},
         0},
        {"/chunked",
         true,
         {"queue upload size 0", "down progress 0.00", "queue download size 1",
          "down download size 1", "queue received 1", "down received 1", "down progress 1.00"}},
        {"/whole",
         false,
         // Without a body the upload listener hears only the size of 1.
         {"queue upload size 1", "up upload size 1", "up progress 0.00", "down progress 0.00",
          "queue received 1", "down received 1", "down progress 1.00"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        m_log.clear();
        auto request = make(each.path);
        request->setShowAccurateProgress(each.accurate);
        // Accurate cases drop the upload listener; the inaccurate case keeps it, to show what it
        // hears without a body.
        if (each.accurate)
            request->setUploadProgressDelegate(nullptr);
        run(request);
        EXPECT_FALSE(request->error());
        EXPECT_EQ(m_log.entries(), each.expected);
        EXPECT_TRUE(request->updatedProgress());
        EXPECT_EQ(request->contentLength(), each.length);
    }
}

TEST_F(WRHTTPRequestProgress, a_small_upload_taken_at_once_reports_all_its_bytes_and_1)
{
    ns::testing::ManualClock clock;
    m_server.reply("/form", Reply::text("ok"));
    auto request = make("/form");
    // A ten-byte body that the platform takes in one go.
    request->appendPostData(ns::Data::fromString("0123456789"));
    run(request);
    // All ten bytes are reported sent, and upload progress reaches 1, before any byte of the reply
    // is reported.
    EXPECT_EQ(m_log.entries(),
              (Entries{"queue upload size 10", "up upload size 10", "up progress 0.00",
                       "down progress 0.00", "queue download size 2", "down download size 2",
                       "queue sent 10", "up sent 10", "up progress 1.00", "queue received 2",
                       "down received 2", "down progress 1.00"}));
    // Once the request ends, no part of the body is counted as still held in a buffer.
    EXPECT_EQ(request->uploadBufferSize(), 0u);
}

TEST_F(WRHTTPRequestProgress, a_retry_after_a_time_out_takes_back_what_it_reported_as_sent)
{
    ns::testing::ManualClock clock;
    m_server.reply("/silent", Reply::neverAnswer());
    auto request = make("/silent");
    // Only the upload listener stays, so the log shows just what is sent and taken back.
    request->setDownloadProgressDelegate(nullptr);
    request->setQueue(nullptr);
    request->setNumberOfTimesToRetryOnTimeout(1);
    request->appendPostData(ns::Data::fromString("0123456789"));
    request->startAsynchronous();
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/silent", 1));
    // Each round moves the clock a tick and waits for the network thread, until the whole body is
    // counted as sent.
    ASSERT_TRUE(runMainLoopUntil([&] {
        clock.advance(0.25);
        wrtest::syncWithNetworkThread();
        return request->totalBytesSent() == 10 && request->lastBytesSent() == 10;
    }));
    // A body still sitting in a buffer gets half the time-out again.
    clock.advance(16);
    // A second request to the server is the retry.
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/silent", 2));
    wrtest::syncWithNetworkThread();
    wrtest::cancelAndFinish(request);
    // The retry first takes back the 10 sent bytes and sets progress to 0, then announces the
    // body's size afresh for the new attempt.
    EXPECT_EQ(m_log.entries(), (Entries{"up upload size 10", "up progress 0.00", "up sent 10",
                                        "up progress 1.00", "up sent -10", "up progress 0.00",
                                        "up upload size 10", "up progress 0.00"}));
}

TEST_F(WRHTTPRequestProgress, what_the_platform_takes_at_once_counts_as_its_buffer_not_as_sent)
{
    ns::testing::ManualClock clock;
    // The server never reads the body, so the upload stalls once the platform's buffers are full.
    m_server.neverReadBody("/stall");
    auto request = make("/stall");
    request->setQueue(nullptr);
    request->setDownloadProgressDelegate(nullptr);
    // 12 MiB (12 << 20 bytes), far more than the platform takes at once.
    const size_t length = 12 << 20;
    request->appendPostData(ns::Data(std::vector<uint8_t>(length, 'u')));
    request->startAsynchronous();
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/stall", 1));
    // Ticks until the platform has taken part of the body into its own buffer.
    ASSERT_TRUE(runMainLoopUntil([&] {
        clock.advance(0.25);
        wrtest::syncWithNetworkThread();
        return request->uploadBufferSize() > 0;
    }));
    wrtest::cancelAndFinish(request);
    // The platform took part of the body, not all of it.
    EXPECT_LT(request->uploadBufferSize(), length);
    // What the platform buffered is taken off the upload size instead of being reported as sent,
    // so no "sent" entry appears.
    EXPECT_EQ(m_log.entries(),
              (Entries{"up upload size " + std::to_string(length), "up progress 0.00",
                       "up upload size -" + std::to_string(request->uploadBufferSize())}));
}

TEST_F(WRHTTPRequestProgress, a_resumed_download_counts_the_bytes_already_on_disk)
{
    ns::testing::ManualClock clock;
    m_server.handle("/rest", [](const LoggedRequest&) {
        // The six bytes of "world!" are bytes 7 to 12 of a 13-byte whole.
        Reply rest = Reply::text("world!", 206);
        rest.headers = {{"Content-Range", "bytes 7-12/13"}};
        return rest;
    });
    const std::string partial = ns::temporaryDirectory() + "partial";
    // Seven bytes already on disk, which the request resumes after.
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
        partial, ns::Data::fromString("Hello, ")));
    auto request = make("/rest");
    request->setQueue(nullptr);
    request->setUploadProgressDelegate(nullptr);
    request->setAllowResumeForFileDownloads(true);
    request->setTemporaryFileDownloadPath(partial);
    request->setDownloadDestinationPath(ns::temporaryDirectory() + "greeting");
    run(request);
    ASSERT_FALSE(request->error());
    // No fraction of 0 at the start: the bar goes on from where the file ends.
    EXPECT_EQ(m_log.entries(),
              (Entries{"down download size 13", "down received 13", "down progress 1.00"}));
    // The size of what was already on disk.
    EXPECT_EQ(request->partialDownloadSize(), 7u);
}

TEST_F(WRHTTPRequestProgress, a_listener_cleared_before_its_calls_arrive_hears_nothing)
{
    m_server.reply("/data", Reply::text("some data"));
    auto request = make("/data");
    std::atomic<bool> returned{false};
    // A synchronous start on another thread, so the calls for the main thread queue up there
    // without running.
    auto worker = ns::Thread::detachNewThread([&] {
        request->startSynchronous();
        returned = true;
    });
    worker->waitUntilFinished();
    ASSERT_TRUE(returned);
    // Everything is on its way to the main thread, which has not run yet.
    request->setDownloadProgressDelegate(nullptr);
    request->setUploadProgressDelegate(nullptr);
    ns::testing::drainMainLoop();
    // Only queue entries may appear: the delegates are looked up when each call is delivered, not
    // when it is sent.
    for (const auto& entry : m_log.entries())
        EXPECT_EQ(entry.rfind("queue ", 0), 0u) << entry;
    // The queue did hear its calls, so the check above is not empty.
    EXPECT_FALSE(m_log.entries().empty());
}

TEST_F(WRHTTPRequestProgress, a_head_reply_of_20_bytes_leaves_its_main_request_without_a_length)
{
    struct Case {
        size_t announced;
        bool accurate;
        const char* expected;
    };
    // 20 bytes are taken to mean no length, so progress stays inaccurate with a size of 1; 21
    // bytes are taken as a length, and progress turns accurate.
    for (const Case each :
         {Case{20, false, "down download size 1"}, Case{21, true, "down download size 21"}}) {
        SCOPED_TRACE(each.announced);
        m_log.clear();
        m_server.reply("/sized", Reply::text(std::string(each.announced, 's')));
        auto main = make("/sized");
        main->setQueue(nullptr);
        // The HEAD request is built from the main request, and the length it finds is set on the
        // main request.
        auto head = main->HEADRequest();
        head->startSynchronous();
        ns::testing::drainMainLoop();
        ASSERT_FALSE(head->error());
        // The last request the server logged for the path is the HEAD.
        EXPECT_EQ(m_server.requests("/sized").back().method, "HEAD");
        EXPECT_EQ(main->showAccurateProgress(), each.accurate);
        EXPECT_EQ(main->contentLength(), each.accurate ? each.announced : 0u);
        EXPECT_EQ(m_log.entries(), Entries{each.expected});
    }
}
