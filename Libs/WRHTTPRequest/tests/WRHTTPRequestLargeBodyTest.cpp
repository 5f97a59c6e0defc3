// While a large body arrives as fast as loopback carries it (or one that never ends, or one that
// inflates far past its size), the main thread, the request's accessors and the other requests
// of the request thread go on. The waits are bounded against a control measured beside them
// (support/WaitWatching.h): the freeze these tests guard against held the main thread and the
// accessors for as long as the body took to arrive (for ever with an endless one) while the
// request thread kept the lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "support/RawPeer.h"
#include "support/RequestTesting.h"
#include "support/WaitWatching.h"
#include "testmain/Testing.h"

using cf::testing::RawPeer;
using ns::testing::runMainLoopUntil;
using wrtest::Clock;
using wrtest::inMilliseconds;
using wrtest::RecordingDelegate;
using wrtest::Waits;

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers slow every step down several times; a smaller body still takes many turns.
// ThreadSanitizer slows large memory work (its shadow of every byte) most of all: a lock holder
// that frees or moves a large buffer holds on to it for a second or two on a busy machine.
#if defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 20;
#else
constexpr int kSlowdown = 5;
#endif
constexpr size_t kFloodLength = 64u << 20;
constexpr size_t kBombMebibytes = 64;
#else
constexpr int kSlowdown = 1;
constexpr size_t kFloodLength = 256u << 20;
constexpr size_t kBombMebibytes = 256;
#endif
constexpr auto kTimeout = std::chrono::seconds(120);
constexpr size_t kBlockLength = 1u << 20;

// A gzip body of `mebibytes` MiB of zeros, made without compressing them all: each MiB after a
// full flush compresses to the same bytes, so one such piece is repeated, and the trailer's
// checksum is combined from that of one MiB.
std::string gzipOfZeros(size_t mebibytes)
{
    const std::string zeros(kBlockLength, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    auto flushed = [&](int flush) {
        std::string out(kBlockLength, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    std::string body = flushed(Z_FULL_FLUSH);
    const std::string repeated = flushed(Z_FULL_FLUSH);
    deflateEnd(&stream);
    for (size_t i = 1; i < mebibytes; ++i)
        body += repeated;
    body += std::string("\x03\x00", 2); // the last, empty block
    const uLong blockCRC = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kBlockLength);
    uLong crc = blockCRC;
    for (size_t i = 1; i < mebibytes; ++i)
        crc = crc32_combine(crc, blockCRC, kBlockLength);
    const uint64_t total = mebibytes * kBlockLength;
    for (uint64_t value : {static_cast<uint64_t>(crc), total})
        for (int shift = 0; shift < 32; shift += 8)
            body += static_cast<char>((value >> shift) & 0xff);
    return body;
}

// "/flood": kFloodLength bytes with their length, as fast as the client takes them;
// "/endless": a chunked body that goes on until the client leaves; "/quiet": a head and the first
// byte of its body, then nothing until the client leaves; "/bomb": kBombMebibytes MiB of zeros,
// gzip-compressed a thousandfold; anything else: "small".
void serve(RawPeer::Connection& connection, const std::string& bomb)
{
    const std::string block(kBlockLength, 'x');
    while (auto head = connection.readRequestHead()) {
        const std::string path = RawPeer::Connection::pathOf(*head);
        if (path == "/flood") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kFloodLength) +
                            "\r\n\r\n");
            for (size_t sent = 0; sent < kFloodLength; sent += block.size()) {
                if (!connection.send(block))
                    return;
            }
        } else if (path == "/endless") {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", block.size());
            const std::string chunk = size + block + "\r\n";
            connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            while (connection.send(chunk)) {
            }
            return;
        } else if (path == "/quiet") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nq");
            (void)connection.readRequestHead();
            return;
        } else if (path == "/bomb") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                            std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
        } else {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nsmall");
        }
    }
}

class WRHTTPRequestLargeBody : public ::testing::Test {
protected:
    void TearDown() override { wrtest::drainSharedQueue(); }

    std::shared_ptr<WRHTTPRequest> make(const std::string& path)
    {
        auto request = WRHTTPRequest::requestWithURL(*ns::URL::URLWithString(m_peer.url(path)));
        request->setDelegate(m_delegate);
        return request;
    }

    // Pumps the main loop until `done` holds, probing it (LoopProbe) and asking `request`'s
    // accessors at each turn, beside a control thread; notes how long each waited, and sets the
    // bound from what the control saw.
    bool pumpWatching(const std::shared_ptr<WRHTTPRequest>& request,
                      const std::function<bool()>& done)
    {
        wrtest::WaitControl control;
        wrtest::LoopProbe probe(ns::RunLoop::main());
        const bool held = runMainLoopUntil(
            [&] {
                const auto now = probe.turn();
                (void)request->responseStatusCode();
                (void)request->totalBytesRead();
                m_accessors.add(Clock::now() - now);
                probe.endTurn();
                return done();
            },
            kTimeout);
        // The task the probe posted last is due at once.
        ns::testing::drainMainLoop();
        EXPECT_TRUE(probe.settled());
        m_turns = probe.turns;
        m_posted = probe.posted;
        m_controlWorst = control.stop();
        m_bound = wrtest::waitBound(m_controlWorst, kSlowdown);
        return held;
    }

    // No wait comes near the old freeze: each is within the bound the control set.
    void expectResponsive()
    {
        for (const auto& [what, waits] :
             {std::pair{"main loop turn", &m_turns}, std::pair{"posted work", &m_posted},
              std::pair{"accessor", &m_accessors}}) {
            SCOPED_TRACE(std::string(what) + ", the control's worst wait " +
                         inMilliseconds(m_controlWorst));
            EXPECT_GT(waits->count, 0u);
            EXPECT_LT(waits->worst, m_bound) << inMilliseconds(waits->worst);
            *waits = {};
        }
    }

    const std::string m_bomb = gzipOfZeros(kBombMebibytes);
    RawPeer m_peer{[this](RawPeer::Connection& connection) { serve(connection, m_bomb); }};
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    Waits m_turns;
    Waits m_posted;
    Waits m_accessors;
    Clock::duration m_controlWorst{};
    // What a wait may last, from the control of the last watch.
    Clock::duration m_bound{};
};

} // namespace

TEST_F(WRHTTPRequestLargeBody, a_flood_into_memory_or_a_file_holds_up_neither_main_nor_accessors)
{
    const std::string destination = ns::temporaryDirectory() + "flood";
    for (bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "into a file" : "into memory");
        auto request = make("/flood");
        if (toFile)
            request->setDownloadDestinationPath(destination);
        request->startAsynchronous();
        // The head's notice comes while the body is still arriving, not once it has all come.
        std::optional<uint64_t> readWhenHeadersHeard;
        ASSERT_TRUE(pumpWatching(request, [&] {
            if (!readWhenHeadersHeard && m_delegate->count("headers") > 0)
                readWhenHeadersHeard = request->totalBytesRead();
            return request->isFinished();
        }));
        expectResponsive();
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->totalBytesRead(), kFloodLength);
        ASSERT_TRUE(readWhenHeadersHeard);
        EXPECT_LT(*readWhenHeadersHeard, kFloodLength);
        if (toFile) {
            auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(destination);
            ASSERT_TRUE(attributes);
            EXPECT_EQ(attributes->get(ns::kFileSize).integerValue(),
                      static_cast<int64_t>(kFloodLength));
        }
        m_delegate = std::make_shared<RecordingDelegate>();
    }
}

TEST_F(WRHTTPRequestLargeBody, an_endless_chunked_body_holds_up_neither_main_nor_accessors)
{
    auto request = make("/endless");
    request->startAsynchronous();
    ASSERT_TRUE(pumpWatching(request, [&] { return request->totalBytesRead() >= kFloodLength; }));
    expectResponsive();
    EXPECT_EQ(request->responseStatusCode(), 200);
    EXPECT_EQ(m_delegate->count("headers"), 1u);
    // The control: the same cancel, under the same load, of a request whose body stands still.
    auto quiet = make("/quiet");
    quiet->setDelegate(std::make_shared<RecordingDelegate>());
    quiet->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return quiet->responseStatusCode() == 200; }));
    auto before = Clock::now();
    wrtest::cancelAndFinish(quiet);
    const Clock::duration controlCancel = Clock::now() - before;
    const Clock::duration bound =
        wrtest::waitBound(std::max(m_controlWorst, controlCancel), kSlowdown);
    before = Clock::now();
    wrtest::cancelAndFinish(request);
    EXPECT_LT(Clock::now() - before, bound)
        << inMilliseconds(Clock::now() - before) << ", the control's cancel "
        << inMilliseconds(controlCancel);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), WRRequestCancelledErrorType);
}

TEST_F(WRHTTPRequestLargeBody, a_body_inflating_on_arrival_holds_up_neither_accessors_nor_others)
{
    // A quarter of a megabyte that inflates to 256 MiB, let through whole.
    const uint64_t inflatedLength = kBombMebibytes * kBlockLength;
    auto bomb = make("/bomb");
    bomb->setShouldWaitToInflateCompressedResponses(false);
    bomb->setMaxInflatedResponseLength(inflatedLength);
    bomb->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return bomb->totalBytesRead() > 0; }, kTimeout));
    auto small = make("/small");
    const auto smallStarted = Clock::now();
    small->startAsynchronous();
    std::optional<Clock::duration> smallTook;
    std::optional<Clock::duration> bombTook;
    ASSERT_TRUE(pumpWatching(bomb, [&] {
        if (!smallTook && small->isFinished())
            smallTook = Clock::now() - smallStarted;
        if (!bombTook && bomb->isFinished())
            bombTook = Clock::now() - smallStarted;
        return bombTook && smallTook;
    }));
    expectResponsive();
    EXPECT_EQ(small->responseString(), "small");
    // The small request ran beside the inflation, not after it: it took far less than the rest
    // of the inflation (a wait for the inflation would take about as long), or at least no
    // longer than a wait may.
    EXPECT_LT(*smallTook, std::max<Clock::duration>(m_bound, *bombTook / 2))
        << inMilliseconds(*smallTook) << " beside an inflation of " << inMilliseconds(*bombTook);
    // Inflated to its end: the gzip trailer's length and checksum held.
    EXPECT_FALSE(bomb->error());
    EXPECT_EQ(bomb->totalBytesRead(), m_bomb.size());
}
