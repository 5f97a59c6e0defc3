// Recording requests reach the record store on a later turn of the main run loop, in the order
// they were sent from any thread; unknown types only warn.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "analytics/TYWorkDispatch.h"
#include "analytics/TrackleApp.h"
#include "foundation/Value.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

namespace {

// The client's lines among those captured.
std::vector<std::string> clientLines(const ns::testing::LogCapture& capture)
{
    // Keeps only the lines that start with "TYLOG: ". rfind(prefix, 0) == 0 tests for a prefix.
    std::vector<std::string> lines;
    for (const std::string& line : capture.lines())
        if (line.rfind("TYLOG: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(TYWorkDispatch, a_request_from_the_main_thread_runs_on_a_later_turn)
{
    // Shared logging is switched on so the handled request produces a captured line.
    TrackleApp::setSharedLogEnabled(true);
    ns::testing::LogCapture capture;
    TYWorkDispatch::sendEvent(ns::Value(), TYWorkDispatch::kSessionStart);
    // Nothing is logged during sendEvent itself; the line appears only after the main loop has
    // run.
    EXPECT_TRUE(clientLines(capture).empty());
    ns::testing::drainMainLoop();
    ASSERT_EQ(clientLines(capture).size(), 1u);
    EXPECT_EQ(clientLines(capture)[0].rfind("TYLOG: session begin:", 0), 0u);
}

TEST(TYWorkDispatch, requests_from_a_background_thread_arrive_in_order)
{
    TrackleApp::setSharedLogEnabled(true);
    ns::testing::LogCapture capture;
    std::thread sender([] {
        TYWorkDispatch::sendEvent(ns::Array{"Home", 3}, TYWorkDispatch::kPageView);
        TYWorkDispatch::sendEvent("Chart", TYWorkDispatch::kPageBegin);
        TYWorkDispatch::sendEvent(ns::Value(), 14);
    });
    // Joining first means all three requests have been sent before the main loop runs. The loop
    // then runs until three client lines arrive.
    sender.join();
    ns::testing::runMainLoopUntil([&] { return clientLines(capture).size() == 3; });
    auto lines = clientLines(capture);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("TYLOG: pageDuration:", 0), 0u);
    EXPECT_EQ(lines[1].rfind("TYLOG: pageBegin=Chart", 0), 0u);
    // Type 14 is not a known type, so its request only logs a warning, still in the order it was
    // sent.
    EXPECT_EQ(lines[2], "TYLOG: WARNING: unkown event type");
}

TEST(TYWorkDispatch, unknown_types_only_warn)
{
    // 65536 + 14 warns just like 14, so the type is not reduced to its low 16 bits. A new capture
    // on each pass keeps each type's lines apart.
    for (int32_t type : {14, -1, 65536 + 14}) {
        TrackleApp::setSharedLogEnabled(true);
        ns::testing::LogCapture capture;
        TYWorkDispatch::sendEvent(ns::Value(), type);
        ns::testing::drainMainLoop();
        EXPECT_EQ(clientLines(capture),
                  std::vector<std::string>{"TYLOG: WARNING: unkown event type"})
            << type;
    }
}

} // namespace
