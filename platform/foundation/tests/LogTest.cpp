/*
 * Checks the logging functions. ns::log formats its arguments printf-style, with %@ for objects,
 * and prints an argument-free string as it stands. NS_TRACE prints only while the global switch is
 * on, and prefixes the function name taken from the compiler signature and the line number. Lines
 * logged from several threads at once must each arrive whole. LogCapture routes all output into a
 * list for the test and, when it goes, restores the previous sink and turns tracing off.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Value.h"

namespace {

// Captures every logged line for the test's lifetime and switches traces off afterwards.
class LogCapture {
public:
    LogCapture()
    {
        // The sink may be called from several threads at once (see the last test), so appends are
        // made under the mutex.
        m_previous = ns::setLogSink([this](std::string_view line) {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(line);
        });
    }
    ~LogCapture()
    {
        ns::setLogSink(std::move(m_previous));
        ns::setTraceEnabled(false);
    }
    // Returns a copy taken under the lock, so callers can read while logging continues.
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    ns::LogSink m_previous;
};

struct CycleUpload {
    int traceLine = 0;
    void send(const ns::Dictionary& parameters)
    {
        // clang-format off
        traceLine = __LINE__; NS_TRACE("\u4e0a\u4f20\n%@", parameters);
        // clang-format on
    }
};

} // namespace

TEST(Log, formatted_lines_and_plain_lines)
{
    LogCapture capture;
    ns::log("reply %@ [%d]", "ok", 3);
    // With no arguments, "%" is not treated as a format directive.
    ns::log("100% plain"); // no arguments: printed as it stands
    ns::log("screenshot -once SettingController.png");
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"reply ok [3]", "100% plain",
                                        "screenshot -once SettingController.png"}));
}

TEST(Log, traces_print_only_when_switched_on_and_then_name_function_and_line)
{
    LogCapture capture;
    int evaluated = 0;
    // ++evaluated would run only if tracing were on.
    NS_TRACE("%d", ++evaluated);
    EXPECT_EQ(evaluated, 0) << "arguments of a switched-off trace are not evaluated";
    EXPECT_TRUE(capture.lines().empty());

    ns::setTraceEnabled(true);
    EXPECT_TRUE(ns::isTraceEnabled());
    CycleUpload upload;
    upload.send(ns::Dictionary{{"length", 5}});
    ASSERT_EQ(capture.lines().size(), 1u);
    // Expected form: "Class::method [line] " followed by the message. The dictionary prints as a
    // braced block with four-space indents and semicolons.
    EXPECT_EQ(capture.lines()[0], "CycleUpload::send [" + std::to_string(upload.traceLine) +
                                      "] \n\u4e0a\u4f20\n{\n    length = 5;\n}");
}

// functionName strips the return type, parameters, qualifiers, template notes, lambda suffixes and
// anonymous-namespace prefixes. Operator names stay whole, and a string with no parentheses comes
// back unchanged.
TEST(Log, function_names_from_compiler_signatures)
{
    struct Case {
        std::string_view signature;
        std::string_view name;
    } cases[] = {
        {"static ns::Dictionary Utility::defaultParameter()", "Utility::defaultParameter"},
        {"void ZolHTTPClient::postPath(const string&, const ns::Dictionary&) const",
         "ZolHTTPClient::postPath"},
        {"int main()", "main"},
        {"Reminder::Reminder(int)", "Reminder::Reminder"},
        {"const char* ns::name(int)", "ns::name"},
        {"std::vector<std::pair<int, int> > f<T>(T) [with T = int]", "f<T>"},
        {"Upload::start()::<lambda(const ns::Value&)>", "Upload::start"},
        {"bool Finder::operator()(int) const", "Finder::operator()"},
        {"Finder::operator bool() const", "Finder::operator bool"},
        {"void {anonymous}::helper()", "helper"},
        {"void (anonymous namespace)::Sheet::show()", "Sheet::show"},
        {"weird", "weird"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ns::detail::functionName(c.signature), c.name) << c.signature;
}

TEST(Log, lines_from_many_threads_all_arrive_whole)
{
    LogCapture capture;
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread] {
            for (int line = 0; line < kLines; ++line) {
                // Each thread flips the global trace switch while logging, which must not cost any
                // ns::log line.
                ns::setTraceEnabled(line % 2 == 0);
                ns::log("thread %d line %d", thread, line);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto lines = capture.lines();
    // 4 threads × 200 lines = 800 lines, each expected to start with "thread ".
    ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
    for (const auto& line : lines)
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
}
