/*
 * Tests of NKURLConnectionOperation and NKHTTPRequestOperation, run against a local
 * devserver::Server that each test loads with canned or handler-built replies. Most tests build an
 * operation for a server path, add it to the fixture's queue, and then block on waitForCompletion
 * or spin the main loop with runMainLoopUntil before checking the operation's state,
 * notifications, callbacks and the server's request log. CallbackLog records the success and
 * failure blocks and whether each ran on the main thread. StateProbe exposes setState so the state
 * table can be walked with no connection at all. TightOutputStream limits how much each write and
 * the whole stream can take, to test how the operation copes with a stream that has no room.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "Libs/NetKit/NKURLConnectionOperation.h"
#include "devserver/Server.h"
#include "foundation/BlockOperation.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/MainThread.h"
#include "foundation/OperationQueue.h"
#include "foundation/OutputStream.h"
#include "foundation/Testing.h"
#include "foundation/Thread.h"
#include "foundation/URLAuthenticationChallenge.h"
#include "foundation/URLError.h"
#include "foundation/URLResponse.h"
#include "support/NetKitTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"

using devserver::Reply;
using netkit_testing::alphabetBody;
using netkit_testing::CallbackLog;
using netkit_testing::waitForCompletion;
using netkit_testing::watchCompletion;
using ns::testing::NotificationSpy;
using ns::testing::runMainLoopUntil;

namespace {

// Each test gets its own server and queue, so replies and request logs do not carry over from one
// test to the next.
class NKURLConnectionOperationTest : public ::testing::Test {
protected:
    // Builds the request from the server's own address, so tests name only the path.
    ns::URLRequest requestFor(std::string_view path) const
    {
        return ns::URLRequest(ns::URL::URLWithString(server.url(path)));
    }

    devserver::Server server;
    // A private queue rather than the main queue, so operations start off the main thread while
    // the test spins the main loop.
    std::shared_ptr<ns::OperationQueue> queue = ns::OperationQueue::make();
};

// Exposes the state setter, to walk the state table without a connection.
class StateProbe : public NKURLConnectionOperation {
public:
    using NKURLConnectionOperation::NKURLConnectionOperation;
    using NKURLConnectionOperation::setState;
};

// An output stream with little room: each write takes at most `perWrite` bytes, and it holds at
// most `capacity` bytes in all.
class TightOutputStream : public ns::OutputStream {
public:
    // Neither limit is checked here: with perWrite 0 every write takes nothing, and capacity
    // SIZE_MAX means the stream never fills.
    TightOutputStream(size_t perWrite, size_t capacity) : m_perWrite(perWrite), m_capacity(capacity)
    {}

    // Takes the smallest of the asked length, the per-write limit and the room left; for example,
    // with perWrite 7 a 100-byte write takes 7 bytes, and with capacity 100 and 95 bytes held a
    // 50-byte write takes 5. Once the stream is full, a write returns 0.
    int64_t write(const uint8_t* buffer, size_t length) override
    {
        if (streamStatus() != ns::StreamStatus::Open)
            return -1;
        std::lock_guard lock(m_mutex);
        // The subtraction cannot wrap, because count never lets m_bytes grow past m_capacity.
        size_t count = std::min({length, m_perWrite, m_capacity - m_bytes.size()});
        m_bytes.append(reinterpret_cast<const char*>(buffer), count);
        return static_cast<int64_t>(count);
    }
    // Goes false once the stream is full, which is how the operation learns it can place no more
    // of a chunk.
    bool hasSpaceAvailable() const override
    {
        std::lock_guard lock(m_mutex);
        return streamStatus() == ns::StreamStatus::Open && m_bytes.size() < m_capacity;
    }
    // Returns a copy taken under the lock, so the test can read it while the network thread is
    // still writing.
    std::string bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    mutable std::mutex m_mutex;
    size_t m_perWrite;
    size_t m_capacity;
    std::string m_bytes;
};

// Held as int64_t so that the EXPECT_EQ comparisons with error->code() below compare values of one
// type.
constexpr int64_t kCancelledCode = ns::URLErrorCode::kCancelled;

} // namespace

// Each case cancels a fresh probe if asked, applies the `before` states in order, and then tries
// `to`. When expected differs from `to`, the move was refused and the state did not change:
// Executing to Ready stays Executing, Paused to Executing stays Paused, and nothing leaves
// Finished.
TEST(NKURLConnectionOperationStates, moves_only_as_the_state_table_allows)
{
    using S = NKOperationState;
    struct Case {
        std::vector<S> before;
        bool cancelled;
        S to;
        S expected;
    };
    const Case cases[] = {
        {{}, false, S::Executing, S::Executing},
        {{}, false, S::Paused, S::Paused},
        {{}, false, S::Finished, S::Ready}, // ready to finished only when cancelled
        {{}, true, S::Finished, S::Finished},
        {{S::Executing}, false, S::Paused, S::Paused},
        {{S::Executing}, false, S::Finished, S::Finished},
        {{S::Executing}, false, S::Ready, S::Executing},
        {{S::Paused}, false, S::Ready, S::Ready},
        {{S::Paused}, false, S::Executing, S::Paused},
        {{S::Executing, S::Finished}, false, S::Executing, S::Finished},
        {{S::Executing, S::Finished}, false, S::Ready, S::Finished},
    };
    for (const auto& c : cases) {
        // An empty request is enough here, because only setState and cancel are called and no
        // connection is opened.
        auto probe = std::make_shared<StateProbe>(ns::URLRequest());
        if (c.cancelled)
            probe->cancel();
        for (S state : c.before)
            probe->setState(state);
        // The spies are made after the `before` moves, so they count only what the final move
        // posts.
        NotificationSpy started(NKOperationStartNotification, probe);
        NotificationSpy finished(NKOperationFinishNotification, probe);
        probe->setState(c.to);
        // The message names the starting state, which is Ready when no `before` moves were made.
        EXPECT_EQ(probe->state(), c.expected)
            << "from "
            << NKURLConnectionOperation::keyPathFromOperationState(
                   c.before.empty() ? S::Ready : c.before.back())
            << " to " << NKURLConnectionOperation::keyPathFromOperationState(c.to);
        // Only a move that was taken posts a notification, and only into Executing (start) or
        // Finished (finish). A refused Paused to Executing move must therefore post nothing.
        bool changed = c.expected == c.to;
        EXPECT_EQ(started.count(), changed && c.to == S::Executing ? 1u : 0u);
        EXPECT_EQ(finished.count(), changed && c.to == S::Finished ? 1u : 0u);
    }
}

// One operation per cancellation timing. Each must end Finished, post start and finish exactly
// once, and never run the failure block.
TEST_F(NKURLConnectionOperationTest, runs_and_cancels_as_the_table_says)
{
    enum class CancelAt { Never, BeforeStart, WhileRunning, AfterFinish };
    struct Case {
        const char* name;
        CancelAt cancelAt;
        bool cancelled;
        bool succeeds;
    };
    const Case cases[] = {
        {"never cancelled", CancelAt::Never, false, true},
        {"cancelled before start", CancelAt::BeforeStart, true, false},
        {"cancelled while running", CancelAt::WhileRunning, true, false},
        {"cancelled after finishing", CancelAt::AfterFinish, false, true},
    };
    server.reply("/ok", Reply::text("hello"));
    Reply slow = Reply::text("late");
    // The 30-second delay keeps /slow in flight, so the cancel in the WhileRunning case reaches an
    // operation that is still executing.
    slow.delay = std::chrono::seconds(30);
    server.reply("/slow", slow);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool running = c.cancelAt == CancelAt::WhileRunning;
        auto operation =
            std::make_shared<NKHTTPRequestOperation>(requestFor(running ? "/slow" : "/ok"));
        CallbackLog log;
        operation->setCompletionBlockWithSuccess(log.success(), log.failure());
        auto completed = watchCompletion(operation);
        NotificationSpy started(NKOperationStartNotification, operation);
        NotificationSpy finished(NKOperationFinishNotification, operation);
        EXPECT_TRUE(operation->isReady());

        // Cancelling twice checks that a repeated cancel changes nothing further: the counts
        // checked below must still be 1.
        if (c.cancelAt == CancelAt::BeforeStart) {
            operation->cancel();
            operation->cancel();
        }
        // A baseline for the server's log, so the wait below sees this operation's request and not
        // one from an earlier case.
        size_t slowBefore = server.requests("/slow").size();
        queue->addOperation(operation);
        if (running) {
            // Waits until the server has received the request, so the connection is open when
            // cancel is called.
            runMainLoopUntil([&] { return server.requests("/slow").size() > slowBefore; });
            EXPECT_TRUE(operation->isExecuting());
            operation->cancel();
            operation->cancel();
        }
        waitForCompletion(completed);
        // The finish notification can come after the completion block, so the test waits for it
        // separately.
        runMainLoopUntil([&] { return finished.count() == 1; });
        // Cancelling once finished must leave isCancelled false, as the "cancelled after
        // finishing" case expects.
        if (c.cancelAt == CancelAt::AfterFinish)
            operation->cancel();
        // Delivers anything still queued on the main loop, so that late callbacks or notifications
        // would show up in the counts below.
        ns::testing::drainMainLoop();

        EXPECT_TRUE(operation->isFinished());
        EXPECT_EQ(operation->state(), NKOperationState::Finished);
        // Start is posted once even in the case cancelled before start, so a cancelled operation
        // still passes through Executing.
        EXPECT_EQ(started.count(), 1u);
        EXPECT_EQ(finished.count(), 1u);
        EXPECT_EQ(operation->isCancelled(), c.cancelled);
        EXPECT_EQ(log.successes(), c.succeeds ? 1 : 0);
        // Cancellation runs neither block: the cancelled cases expect no success and also no
        // failure.
        EXPECT_EQ(log.failures(), 0);
        EXPECT_TRUE(log.allOnMainThread());
        auto error = operation->error();
        // A cancelled operation ends with the URL-domain cancellation error and no response data.
        if (c.cancelled) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), ns::kURLErrorDomain);
            EXPECT_EQ(error->code(), kCancelledCode);
            EXPECT_FALSE(operation->responseData());
        } else {
            EXPECT_FALSE(error);
            EXPECT_EQ(log.lastObject(), ns::Value(ns::Data::fromString("hello")));
        }
    }
}

// Calling start directly, outside any queue, must not begin a load while the operation is not
// ready or is paused.
TEST_F(NKURLConnectionOperationTest, start_does_nothing_unless_ready)
{
    server.reply("/ok", Reply::text("hello"));
    auto blocker = ns::BlockOperation::make([] {});
    auto waiting = std::make_shared<NKURLConnectionOperation>(requestFor("/ok"));
    // The blocker is never run, so the dependency keeps isReady false while the state itself stays
    // Ready.
    waiting->addDependency(blocker);
    NotificationSpy started(NKOperationStartNotification, waiting);
    waiting->start();
    EXPECT_EQ(waiting->state(), NKOperationState::Ready);
    EXPECT_FALSE(waiting->isReady());

    auto paused = std::make_shared<NKURLConnectionOperation>(requestFor("/ok"));
    // Pausing before start moves the operation to Paused, and start then leaves it there.
    paused->pause();
    EXPECT_TRUE(paused->isPaused());
    paused->start();
    EXPECT_TRUE(paused->isPaused());
    EXPECT_EQ(started.count(), 0u);
    // No request reached the server from either operation.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(NKURLConnectionOperationTest, connection_messages_arrive_on_the_one_network_thread)
{
    server.reply("/from", Reply::redirect("/to"));
    server.reply("/to", Reply::text("arrived"));
    // Every call returns the same thread object, shared by all operations.
    auto thread = NKURLConnectionOperation::networkRequestThread();
    EXPECT_EQ(thread, NKURLConnectionOperation::networkRequestThread());
    EXPECT_EQ(thread->name(), "NetKit.network");

    std::vector<std::shared_ptr<NKURLConnectionOperation>> operations;
    // Atomic because the redirect block runs on the network thread while the main thread reads the
    // count.
    std::atomic<int> onNetworkThread{0};
    for (int i = 0; i < 2; ++i) {
        auto operation = std::make_shared<NKURLConnectionOperation>(requestFor("/from"));
        // /from redirects once, so each operation calls this block exactly once, and the block
        // counts the calls made on the shared thread.
        operation->setRedirectResponseBlock(
            [&](const auto&, const ns::URLRequest& request, const auto&) {
                if (ns::Thread::current() == thread)
                    ++onNetworkThread;
                // Returning the proposed request follows the redirect, so each load ends at /to.
                return std::optional<ns::URLRequest>(request);
            });
        queue->addOperation(operation);
        operations.push_back(operation);
    }
    runMainLoopUntil([&] {
        return std::all_of(operations.begin(), operations.end(),
                           [](const auto& operation) { return operation->isFinished(); });
    });
    // Two operations with one redirect each: 2 means every redirect message came on the shared
    // network thread.
    EXPECT_EQ(onNetworkThread.load(), 2);
    for (const auto& operation : operations)
        EXPECT_EQ(operation->responseString(), "arrived");
}

// With perWrite 7, each chunk is written in 7-byte pieces until all of it is taken, and the whole
// body is kept. With capacity 100, the stream fills after 100 bytes and the next chunk has no
// room, so the load fails.
TEST_F(NKURLConnectionOperationTest, a_chunk_the_output_stream_has_no_room_for_fails_the_load)
{
    struct Case {
        const char* name;
        size_t perWrite;
        size_t capacity;
        bool keepsEveryByte;
    };
    const Case cases[] = {
        {"short writes are continued until the chunk is written", 7, SIZE_MAX, true},
        {"a full stream fails the operation", SIZE_MAX, 100, false},
    };
    const std::string body = alphabetBody(5000);
    server.reply("/big", Reply::text(body));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor("/big"));
        auto stream = std::make_shared<TightOutputStream>(c.perWrite, c.capacity);
        operation->setOutputStream(stream);
        CallbackLog log;
        operation->setCompletionBlockWithSuccess(log.success(), log.failure());
        auto completed = watchCompletion(operation);
        queue->addOperation(operation);
        waitForCompletion(completed);

        if (c.keepsEveryByte) {
            EXPECT_EQ(log.successes(), 1);
            EXPECT_EQ(stream->bytes(), body);
            // Not an in-memory stream: the bytes are in the stream, not in responseData.
            EXPECT_FALSE(operation->responseData());
        } else {
            EXPECT_EQ(log.successes(), 0);
            ASSERT_EQ(log.failures(), 1);
            EXPECT_EQ(log.lastError()->domain(), ns::kURLErrorDomain);
            // The code the test expects when the output stream cannot take a chunk.
            EXPECT_EQ(log.lastError()->code(), -3003);
            // The stream keeps exactly what fitted before it filled, which is the first 100 bytes
            // of the body.
            EXPECT_EQ(stream->bytes(), body.substr(0, 100));
        }
        // totalBytesRead counts the bytes received, which can be more than the stream took, as in
        // the full-stream case.
        EXPECT_EQ(operation->totalBytesRead() >= static_cast<int64_t>(stream->bytes().size()),
                  true);
    }
}

// Each progress callback must carry the running total as it was when its chunk arrived, not the
// total at the moment the callback runs.
TEST_F(NKURLConnectionOperationTest, download_progress_reports_the_total_as_each_chunk_arrived)
{
    Reply chunked = Reply::text(alphabetBody(4000));
    chunked.transfer = Reply::Transfer::Chunked;
    // Four chunks 40 ms apart, so the operation receives data in several pieces.
    chunked.chunkCount = 4;
    chunked.chunkDelay = std::chrono::milliseconds(40);
    server.reply("/chunks", chunked);

    struct Step {
        int64_t bytesRead;
        int64_t totalBytesRead;
        int64_t expected;
        bool onMain;
    };
    // The callbacks run on the main thread only (each step checks onMain), so the vector needs no
    // lock.
    std::vector<Step> steps;
    auto operation = std::make_shared<NKURLConnectionOperation>(requestFor("/chunks"));
    operation->setDownloadProgressBlock([&](int64_t bytesRead, int64_t total, int64_t expected) {
        steps.push_back({bytesRead, total, expected, ns::isMainThread()});
    });
    queue->addOperation(operation);
    // The main queue runs no callback before every chunk has arrived: a callback that read the
    // running total when it ran would see 4000 every time.
    operation->waitUntilFinished();
    // Runs the progress callbacks that waited on the main queue while the main thread was blocked.
    ns::testing::drainMainLoop();

    // At least two steps are needed for the per-step totals to differ from the final total.
    ASSERT_GE(steps.size(), 2u);
    int64_t sum = 0;
    for (const auto& step : steps) {
        sum += step.bytesRead;
        // Each total is the sum of the bytes up to and including its own step. For example, four
        // 1000-byte chunks give totals of 1000, 2000, 3000 and 4000, not 4000 four times.
        EXPECT_EQ(step.totalBytesRead, sum);
        EXPECT_EQ(step.expected, -1); // chunked: no length announced
        EXPECT_TRUE(step.onMain);
    }
    EXPECT_EQ(sum, 4000);
    EXPECT_EQ(operation->totalBytesRead(), 4000);
}

// The body is set up front, so its length is known: each callback reports 3000 as the expected
// total, and the bytes reported add up to it.
TEST_F(NKURLConnectionOperationTest, upload_progress_counts_the_body_on_the_main_queue)
{
    server.reply("/upload", Reply::text("ok"));
    ns::MutableURLRequest request(requestFor("/upload"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(ns::Data::fromString(alphabetBody(3000)));
    auto operation = std::make_shared<NKURLConnectionOperation>(request);
    int64_t written = 0;
    int64_t lastTotal = 0;
    int64_t expected = 0;
    bool onMain = true;
    operation->setUploadProgressBlock([&](int64_t bytes, int64_t total, int64_t totalExpected) {
        written += bytes;
        lastTotal = total;
        expected = totalExpected;
        // The flag stays false once any callback runs off the main thread.
        onMain = onMain && ns::isMainThread();
    });
    queue->addOperation(operation);
    // Waits for both conditions, because progress callbacks go through the main queue and can come
    // after the operation has finished.
    runMainLoopUntil([&] { return operation->isFinished() && lastTotal == 3000; });
    EXPECT_EQ(written, 3000);
    EXPECT_EQ(expected, 3000);
    EXPECT_TRUE(onMain);
    // The server received the whole 3000-byte body.
    EXPECT_EQ(server.requests("/upload").at(0).body.size(), 3000u);
}

// A charset named in Content-Type decides how the body is read. With no charset, one body comes
// back unchanged and the other gives no value. An empty body gives an empty string, not no value.
TEST_F(NKURLConnectionOperationTest, response_string_reads_the_encoding_the_response_names)
{
    struct Case {
        const char* path;
        const char* contentType;
        std::string body;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/latin", "text/plain; charset=iso-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"/utf8", "application/octet-stream", "h\xC3\xA9llo", "h\xC3\xA9llo"},
        {"/bad", "application/octet-stream", "\xFF\xFE", std::nullopt},
        {"/empty", "text/plain; charset=utf-8", "", ""},
    };
    // All replies are registered before any load starts.
    for (const auto& c : cases) {
        Reply reply = Reply::text(c.body);
        reply.contentType = c.contentType;
        server.reply(c.path, reply);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto operation = std::make_shared<NKURLConnectionOperation>(requestFor(c.path));
        // No value before any reply has arrived.
        EXPECT_FALSE(operation->responseString()); // nothing before the reply
        queue->addOperation(operation);
        runMainLoopUntil([&] { return operation->isFinished(); });
        EXPECT_EQ(operation->responseString(), c.expected);
        // A second call must give the same result, so the string is kept after it is first built.
        EXPECT_EQ(operation->responseString(), c.expected); // kept
    }
}

// Checks the description text, a copy that keeps its dynamic class, request and progress block,
// and a keyed-archive round trip of a finished operation.
TEST_F(NKURLConnectionOperationTest, describes_copies_and_archives_itself)
{
    server.reply("/ok", Reply::text("hello"));
    auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor("/ok"));
    std::string description = operation->description();
    EXPECT_EQ(description.rfind("<NKHTTPRequestOperation: 0x", 0), 0u) << description;
    EXPECT_NE(description.find(", state: isReady, cancelled: NO request: "), std::string::npos)
        << description;
    EXPECT_NE(description.find(", response: (null)>"), std::string::npos) << description;

    int progressCalls = 0;
    // The block is set on the original, but only the copy is run. progressCalls going above 0
    // shows the copy carries the block.
    operation->setDownloadProgressBlock([&](int64_t, int64_t, int64_t) { ++progressCalls; });
    auto copy = operation->copy();
    EXPECT_EQ(copy->className(), "NKHTTPRequestOperation");
    EXPECT_NE(std::dynamic_pointer_cast<NKHTTPRequestOperation>(copy), nullptr);
    EXPECT_EQ(copy->request(), operation->request());
    queue->addOperation(copy);
    // Waits for both conditions, because progress callbacks can come after the operation has
    // finished.
    runMainLoopUntil([&] { return copy->isFinished() && progressCalls > 0; });

    // Archives the finished copy. The restored object keeps its response data, the byte count (5
    // for "hello"), the status code and the absence of error.
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(copy));
    auto restored = std::dynamic_pointer_cast<NKHTTPRequestOperation>(
        ns::KeyedUnarchiver::unarchiveObjectWithData(archive).asObject());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->request(), copy->request());
    EXPECT_EQ(restored->responseData(), ns::Data::fromString("hello"));
    EXPECT_EQ(restored->totalBytesRead(), 5);
    EXPECT_EQ(restored->HTTPResponse()->statusCode(), 200);
    EXPECT_EQ(restored->responseString(), "hello");
    EXPECT_FALSE(restored->error());
    EXPECT_FALSE(restored->isCancelled());
}

// Asking twice for background execution holds one background task, and releasing the operation
// ends it.
TEST_F(NKURLConnectionOperationTest, a_background_task_is_held_once_and_ended_with_the_operation)
{
    auto application = ui::Application::sharedApplication();
    size_t before = application->backgroundTasks().size();
    auto operation = std::make_shared<NKURLConnectionOperation>(requestFor("/ok"));
    operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);
    // The second call must not register a second task.
    operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_EQ(application->backgroundTasks().size(), before + 1);
    // Dropping the last reference destroys the operation, and its background task ends with it.
    operation.reset();
    EXPECT_EQ(application->backgroundTasks().size(), before);
}

// Credentials in the URL answer the server's Basic challenge. A challenge block, when set, answers
// instead of them.
TEST_F(NKURLConnectionOperationTest, answers_challenges_with_the_url_credentials_or_the_block)
{
    server.handle("/private", [](const devserver::LoggedRequest& request) {
        if (request.header("Authorization") == "Basic dXNlcjpwYXNz") // user:pass
            return Reply::text("secret");
        Reply refused = Reply::text("who are you?", 401);
        refused.headers = {{"WWW-Authenticate", "Basic realm=\"diary\""}};
        return refused;
    });
    std::string withCredentials = server.url("/private");
    // Inserts the user information straight after the scheme's "//".
    withCredentials.insert(withCredentials.find("//") + 2, "user:pass@");
    std::string wrongCredentials = server.url("/private");
    wrongCredentials.insert(wrongCredentials.find("//") + 2, "user:nope@");

    enum class Block { None, Cancels };
    struct Case {
        const char* name;
        std::string url;
        Block block;
        int64_t errorCode; // 0 for a success
    };
    // Without credentials, and with wrong ones, the 401 reply ends the load with -1011 rather than
    // looping on new challenges. A block that cancels gives the cancelled-authentication code even
    // though the URL holds the right credentials.
    const Case cases[] = {
        {"credentials in the URL", withCredentials, Block::None, 0},
        {"no credentials: the refusal is the reply", server.url("/private"), Block::None, -1011},
        {"wrong credentials are tried once", wrongCredentials, Block::None, -1011},
        {"the block answers instead", withCredentials, Block::Cancels,
         ns::URLErrorCode::kUserCancelledAuthentication},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto operation =
            std::make_shared<NKHTTPRequestOperation>(ns::URLRequest(ns::URL::URLWithString(c.url)));
        // Atomic because the challenge block may run off the main thread.
        std::atomic<int> challenges{0};
        if (c.block == Block::Cancels) {
            // Cancelling the challenge through its sender ends the load with an error, even though
            // the URL holds the right credentials.
            operation->setAuthenticationChallengeBlock([&](const auto&, const auto& challenge) {
                ++challenges;
                challenge->sender()->cancelAuthenticationChallenge(*challenge);
            });
        }
        CallbackLog log;
        operation->setCompletionBlockWithSuccess(log.success(), log.failure());
        auto completed = watchCompletion(operation);
        queue->addOperation(operation);
        waitForCompletion(completed);
        if (c.errorCode == 0) {
            EXPECT_EQ(log.successes(), 1);
            EXPECT_EQ(operation->responseString(), "secret");
        } else {
            ASSERT_EQ(log.failures(), 1);
            EXPECT_EQ(log.lastError()->code(), c.errorCode);
        }
        // Only the Cancels case sets a block, and it must be asked exactly once.
        EXPECT_EQ(challenges.load(), c.block == Block::Cancels ? 1 : 0);
    }
}

// Returning the proposed request follows the redirect. Returning nullopt refuses it, and the
// operation then ends with the 302 as its response and no success.
TEST_F(NKURLConnectionOperationTest, the_redirect_block_chooses_whether_to_follow)
{
    server.reply("/from", Reply::redirect("/to"));
    server.reply("/to", Reply::text("arrived"));
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "followed" : "refused");
        auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor("/from"));
        operation->setRedirectResponseBlock(
            [follow](const auto&, const ns::URLRequest& request,
                     const auto& redirectResponse) -> std::optional<ns::URLRequest> {
                // The block is given the redirect response itself, with its 302 status.
                EXPECT_EQ(std::dynamic_pointer_cast<const ns::HTTPURLResponse>(redirectResponse)
                              ->statusCode(),
                          302);
                if (!follow)
                    return std::nullopt;
                return request;
            });
        CallbackLog log;
        operation->setCompletionBlockWithSuccess(log.success(), log.failure());
        auto completed = watchCompletion(operation);
        queue->addOperation(operation);
        waitForCompletion(completed);
        // A refused redirect leaves the 302 response in place, and the success block does not run.
        EXPECT_EQ(operation->HTTPResponse()->statusCode(), follow ? 200 : 302);
        EXPECT_EQ(log.successes(), follow ? 1 : 0);
    }
}
