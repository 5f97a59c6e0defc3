// What a crash reporter stands on: exceptions that carry their call stack, the uncaught-exception
// handler reached through std::terminate, and the fatal-signal hooks. The two crashes run in
// child processes (this program again, running one disabled test); each child's handler has the
// main thread write a report, as a crash reporter records, and the parent checks how the child
// ended and what it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Exception.h"
#include "foundation/LoadedImage.h"
#include "foundation/Perform.h"
#include "foundation/Sandbox.h"
#include "foundation/SignalHooks.h"
#include "foundation/Thread.h"
#include "foundation/UncaughtExceptionHandler.h"
#include "foundation/WorkerPool.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"

namespace {

constexpr const char* kReportVariable = "QUORVANE_CRASH_REPORT_FILE";

// What a report says about the program's image, the way a crash report identifies it.
std::string mainImageLines()
{
    ns::LoadedImage image = ns::loadedImages().front();
    std::string uuid = "none";
    if (image.uuid) {
        uuid.clear();
        char digit[3];
        for (uint8_t byte : *image.uuid) {
            std::snprintf(digit, sizeof digit, "%02X", byte);
            uuid += digit;
        }
    }
    char cpu[64];
    std::snprintf(cpu, sizeof cpu, "CPU type: 0x%08x\n", static_cast<uint32_t>(image.cpuType));
    return "UUID: " + uuid + "\n" + cpu;
}

std::string reportFor(const std::string& headline, const ns::Exception& exception)
{
    std::string report = headline + "\n";
    for (const auto& line : exception.callStackSymbols())
        report += "\t" + line + "\n";
    return report + mainImageLines();
}

// Writes the report on the main thread and waits for it, as the crash reporter records.
void writeReportOnMainThread(const std::string& report)
{
    const char* path = std::getenv(kReportVariable);
    ns::performOnMainThread([&] { std::ofstream(path) << report; }, ns::WaitUntilDone::Yes);
}

void onUncaughtException(const ns::Exception& exception)
{
    writeReportOnMainThread(
        reportFor("exception " + exception.name() + ": " + exception.reason(), exception));
}

// Reports the stack the signal interrupted. A signal that hit the main thread holds it in its
// handler, so the hook writes the report itself instead of waiting for it.
void onSignal(int signalNumber)
{
    ns::CrashSignal crash = ns::currentCrashSignal();
    ns::Exception exception("signalRaisedException",
                            "Application received signal " + std::to_string(signalNumber), {},
                            crash.returnAddresses);
    std::string report =
        reportFor("signal " + std::to_string(crash.signalNumber) +
                      (crash.onMainThread ? " on the main thread" : " off the main thread"),
                  exception);
    if (crash.onMainThread)
        std::ofstream(std::getenv(kReportVariable)) << report;
    else
        writeReportOnMainThread(report);
}

// Recurses until the thread's stack is gone, so the fault is handled on the alternate stack.
[[gnu::noinline]] size_t exhaustStack(size_t depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth > (size_t{1} << 40))
        return 0;
    return exhaustStack(depth + 1) + static_cast<size_t>(frame[0]);
}

struct ChildEnd {
    int status = 0;
    std::string report;
    std::string output;
};

ChildEnd runChild(const std::string& test)
{
    std::string directory = ns::Sandbox::temporaryDirectory();
    std::string report = directory + "/report.txt";
    ns::testing::TestProcessEnd end = ns::testing::runTestProcess(
        "CrashCapture." + test,
        {std::string(kReportVariable) + "=" + report, "TMPDIR=" + directory});
    std::stringstream reportText;
    reportText << std::ifstream(report).rdbuf();
    return {end.status, reportText.str(), end.output};
}

size_t stackLinesIn(const std::string& report)
{
    size_t lines = 0;
    std::istringstream stream(report);
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with("\t") && line.find("[0x") != std::string::npos)
            ++lines;
    }
    return lines;
}

void expectImageLines(const std::string& report)
{
    std::string lines = mainImageLines();
    EXPECT_NE(report.find(lines), std::string::npos) << "the child runs this same program";
    EXPECT_EQ(lines.find("UUID: none"), std::string::npos);
#if defined(__x86_64__)
    EXPECT_NE(report.find("CPU type: 0x01000007"), std::string::npos);
#endif
}

// Three calls deep, each noting where it will return to.
[[gnu::noinline]] int raiseThreeDeep(std::vector<uintptr_t>& returns)
{
    returns.push_back(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    throw ns::Exception("TestException", "three calls deep");
}
[[gnu::noinline]] int callTwo(std::vector<uintptr_t>& returns)
{
    returns.push_back(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    return raiseThreeDeep(returns) + 1;
}
[[gnu::noinline]] int callOne(std::vector<uintptr_t>& returns)
{
    returns.push_back(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    return callTwo(returns) + 1;
}

} // namespace

TEST(Exception, carries_the_return_addresses_of_the_stack_that_raised_it)
{
    std::vector<uintptr_t> returns;
    try {
        callOne(returns);
        FAIL() << "expected an exception";
    } catch (const ns::Exception& exception) {
        const auto& stack = exception.callStackReturnAddresses();
        ASSERT_GE(stack.size(), 3u);
        // Each function's own return address is on the stack, innermost first.
        size_t from = 0;
        for (auto it = returns.rbegin(); it != returns.rend(); ++it) {
            auto found =
                std::find(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end(), *it);
            ASSERT_NE(found, stack.end()) << std::hex << *it;
            from = static_cast<size_t>(found - stack.begin()) + 1;
        }
        std::vector<std::string> symbols = exception.callStackSymbols();
        ASSERT_EQ(symbols.size(), stack.size());
        char address[32];
        std::snprintf(address, sizeof address, "[%#lx]", static_cast<unsigned long>(stack[0]));
        EXPECT_NE(symbols[0].find(address), std::string::npos) << symbols[0];
        EXPECT_EQ(ns::symbolsForReturnAddresses(stack), symbols);
    }
}

TEST(CrashCapture, DISABLED_child_uncaught_exception_on_a_worker)
{
    ns::setUncaughtExceptionHandler(onUncaughtException);
    ns::WorkerPool::shared().submit(
        0, [] { throw ns::Exception("TestCrashException", "raised on a worker"); });
    ns::testing::runMainLoopUntil([] { return false; }, std::chrono::seconds(30));
}

TEST(CrashCapture, DISABLED_child_stack_overflow_on_a_platform_thread)
{
    for (int signalNumber : ns::kCrashSignals)
        ns::setSignalHook(signalNumber, onSignal);
    ns::Thread::detachNewThread([] { exhaustStack(0); }, "overflow");
    ns::testing::runMainLoopUntil([] { return false; }, std::chrono::seconds(30));
}

TEST(CrashCapture, DISABLED_child_segmentation_fault_on_the_main_thread)
{
    for (int signalNumber : ns::kCrashSignals)
        ns::setSignalHook(signalNumber, onSignal);
    std::raise(SIGSEGV);
}

TEST(CrashCapture, uncaught_exception_on_a_worker_reaches_the_handler_before_the_process_aborts)
{
    ChildEnd end = runChild("DISABLED_child_uncaught_exception_on_a_worker");
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
    EXPECT_EQ(WTERMSIG(end.status), SIGABRT);
    EXPECT_TRUE(end.report.starts_with("exception TestCrashException: raised on a worker\n"))
        << end.report;
    EXPECT_GE(stackLinesIn(end.report), 1u) << end.report;
    expectImageLines(end.report);
}

TEST(CrashCapture, segmentation_fault_reaches_the_hook_then_its_default_action_ends_the_process)
{
    ChildEnd end = runChild("DISABLED_child_stack_overflow_on_a_platform_thread");
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_TRUE(end.report.starts_with("signal 11 off the main thread\n")) << end.report;
    // The overflowed stack (all but the handler's frames of the deepest the hook is told), not
    // the crash thread's short one.
    EXPECT_GE(stackLinesIn(end.report), 120u) << end.report;
    expectImageLines(end.report);
}

TEST(CrashCapture, a_signal_on_the_main_thread_is_handled_without_waiting_for_that_thread)
{
    ChildEnd end = runChild("DISABLED_child_segmentation_fault_on_the_main_thread");
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_TRUE(end.report.starts_with("signal 11 on the main thread\n")) << end.report;
    EXPECT_GE(stackLinesIn(end.report), 3u) << "raise, the test body and its callers";
    expectImageLines(end.report);
}
