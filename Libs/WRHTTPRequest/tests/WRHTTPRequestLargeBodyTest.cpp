// While a large body arrives as fast as loopback carries it (or one that never ends, or one that
// inflates far past its size), the main thread, the request's accessors and the other requests
// of the request thread go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "foundation/FileManager.h"
#include "foundation/Perform.h"
#include "support/RawPeer.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using cf::testing::RawPeer;
using ns::testing::runMainLoopUntil;
using wrtest::RecordingDelegate;

namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers slow every step down several times; a smaller body still takes many turns.
constexpr int kSlowdown = 5;
constexpr size_t kFloodLength = 64u << 20;
constexpr size_t kBombMebibytes = 64;
#else
constexpr int kSlowdown = 1;
constexpr size_t kFloodLength = 256u << 20;
constexpr size_t kBombMebibytes = 256;
#endif
// What the main thread and the accessors may wait at most: a freeze of the old kind lasted
// seconds.
constexpr auto kBound = std::chrono::milliseconds(50) * kSlowdown;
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
// "/endless": a chunked body that goes on until the client leaves; "/bomb": kBombMebibytes MiB
// of zeros, gzip-compressed a thousandfold; anything else: "small".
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
        } else if (path == "/bomb") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                            std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
        } else {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nsmall");
        }
    }
}

// How long the main thread went without a turn of its loop, how long work posted to it
// waited, or how long the request's accessors took: the longest, and how often past the bound.
struct Waits {
    size_t count = 0;
    size_t pastBound = 0;
    Clock::duration worst{};

    void add(Clock::duration wait)
    {
        ++count;
        pastBound += wait >= kBound;
        worst = std::max(worst, wait);
    }
};

class WRHTTPRequestLargeBody : public ::testing::Test {
protected:
    void TearDown() override { wrtest::drainSharedQueue(); }

    std::shared_ptr<WRHTTPRequest> make(const std::string& path)
    {
        auto request = WRHTTPRequest::requestWithURL(*ns::URL::URLWithString(m_peer.url(path)));
        request->setDelegate(m_delegate);
        return request;
    }

    // Pumps the main loop until `done` holds, posting work to the main thread (one task at a
    // time, a millisecond apart, so that the loop also waits as it would for events) and asking
    // `request`'s accessors at each turn, and notes how long each waited.
    bool pumpWatching(const std::shared_ptr<WRHTTPRequest>& request,
                      const std::function<bool()>& done)
    {
        auto lastTurn = Clock::now();
        auto lastPost = lastTurn;
        bool posted = false;
        const bool held = runMainLoopUntil(
            [&] {
                const auto now = Clock::now();
                m_turns.add(now - lastTurn);
                if (!posted && now - lastPost >= std::chrono::milliseconds(1)) {
                    posted = true;
                    lastPost = now;
                    ns::performOnMainThread(
                        [&, now] {
                            m_posted.add(Clock::now() - now);
                            posted = false;
                        },
                        ns::WaitUntilDone::No);
                }
                (void)request->responseStatusCode();
                (void)request->totalBytesRead();
                const auto asked = Clock::now();
                m_accessors.add(asked - now);
                lastTurn = asked;
                return done();
            },
            kTimeout);
        ns::testing::drainMainLoop();
        return held;
    }

    // Nearly every wait is within the bound; on a busy machine a thread may miss its turn for
    // the processor now and then, but no wait comes near the old freeze of seconds.
    void expectResponsive()
    {
        for (const auto& [what, waits] :
             {std::pair{"main loop turn", &m_turns}, std::pair{"posted work", &m_posted},
              std::pair{"accessor", &m_accessors}}) {
            SCOPED_TRACE(what);
            EXPECT_GT(waits->count, 0u);
            EXPECT_LE(waits->pastBound * 100, waits->count);
            EXPECT_LT(waits->worst, kBound * 5);
            *waits = {};
        }
    }

    const std::string m_bomb = gzipOfZeros(kBombMebibytes);
    RawPeer m_peer{[this](RawPeer::Connection& connection) { serve(connection, m_bomb); }};
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    Waits m_turns;
    Waits m_posted;
    Waits m_accessors;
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
    const auto before = Clock::now();
    wrtest::cancelAndFinish(request);
    EXPECT_LT(Clock::now() - before, kBound * 4);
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
    ASSERT_TRUE(pumpWatching(bomb, [&] {
        if (!smallTook && small->isFinished())
            smallTook = Clock::now() - smallStarted;
        return bomb->isFinished() && smallTook;
    }));
    expectResponsive();
    EXPECT_EQ(small->responseString(), "small");
    // The small request ran beside the inflation, not after it (that took seconds).
    EXPECT_LT(*smallTook, kBound * 10);
    // Inflated to its end: the gzip trailer's length and checksum held.
    EXPECT_FALSE(bomb->error());
    EXPECT_EQ(bomb->totalBytesRead(), m_bomb.size());
}
