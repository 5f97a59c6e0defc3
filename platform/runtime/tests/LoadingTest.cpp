// Load entries run once before the program's own code; assertions reach the current handler.

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "Thermostat.h"
#include "foundation/Exception.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Loading.h"
#include "testmain/LogCapture.h"

namespace rt::testing {
namespace {

// Stays false until the first Loading test body sets it, so the load entry can tell whether it ran
// before any test started.
bool g_testsStarted = false;
int g_loads = 0;
bool g_loadedBeforeTests = false;
std::string g_loadedClass;

// Registered during static initialization. The entry counts its runs and records whether tests had
// started yet and which class it was given.
const bool kLoadEntry = addLoadEntry("QVThermostat", [](Class& cls) {
    ++g_loads;
    g_loadedBeforeTests = !g_testsStarted;
    g_loadedClass = cls.name();
});

TEST(Loading, entries_run_once_before_the_program_starts)
{
    g_testsStarted = true;
    EXPECT_EQ(g_loads, 1);
    EXPECT_TRUE(g_loadedBeforeTests);
    EXPECT_EQ(g_loadedClass, "QVThermostat");
    // A later run does not repeat an entry that has already run.
    runLoadEntries();
    EXPECT_EQ(g_loads, 1);

    // An entry that joins later runs at the next run, once; one for an unknown class is skipped.
    int late = 0;
    // Joins after the first run. It runs once over the next two runs, so late ends at 1.
    addLoadEntry("QVSmartThermostat", [&](Class&) { ++late; });
    // No class has this name, so the entry never runs and never adds to late. The capture holds a
    // single log line across both runs.
    addLoadEntry("QVNoSuchClass", [&](Class&) { ++late; });
    ns::testing::LogCapture log;
    runLoadEntries();
    runLoadEntries();
    EXPECT_EQ(late, 1);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"*** load entry of unknown class QVNoSuchClass skipped"});
    // Listed in the order they ran; a skipped entry is not listed.
    auto ran = ranLoadEntries();
    ASSERT_FALSE(ran.empty());
    auto first = std::find(ran.begin(), ran.end(), "QVThermostat");
    // QVThermostat must appear before the last element, because the entry that joined late ran
    // after it.
    EXPECT_LT(first, ran.end() - 1);
    EXPECT_EQ(ran.back(), "QVSmartThermostat") << "the entry that joined late ran last";
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "QVNoSuchClass"), 0);
}

// Records each failure as "selector file:line description" and does not throw, so assertionFailure
// returns normally while this handler is installed.
class RecordingHandler : public AssertionHandler {
public:
    void handleFailureInMethod(Selector method, const Id&, const std::string& file, long line,
                               const std::string& description) override
    {
        seen.push_back(std::string(method.name()) + " " + file + ":" + std::to_string(line) + " " +
                       description);
    }
    std::vector<std::string> seen;
};

TEST(AssertionHandler, raises_an_internal_inconsistency_and_names_a_missing_file)
{
    auto thermostat = std::make_shared<Thermostat>();
    ns::testing::LogCapture log;
    try {
        // A null file is logged as "<Unknown File>". A method failure is shown as -[class
        // selector], with the class taken from the object passed in.
        assertionFailure(Selector("reach:"), thermostat, nullptr, 53,
                         "Invalid parameter not satisfying: handler");
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(error.reason(), "Invalid parameter not satisfying: handler");
    }
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "*** Assertion failure in -[QVThermostat reach:], <Unknown File>:53"});
    try {
        // The function form logs the bare function name instead of a -[class selector] form, and
        // the file path as given.
        functionAssertionFailure("bd_classProtocol", "BlockUtils/DynamicDelegate/BDDynamicDelegate",
                                 311, "Specify protocol explicitly");
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
    }
    EXPECT_EQ(log.lines().back(), "*** Assertion failure in bd_classProtocol, "
                                  "BlockUtils/DynamicDelegate/BDDynamicDelegate:311");
}

TEST(AssertionHandler, each_thread_has_its_own)
{
    auto recording = std::make_shared<RecordingHandler>();
    AssertionHandler::setCurrentHandler(recording);
    // An empty file string is also logged as "<Unknown File>", as the recorded entry shows.
    assertionFailure(Selector("reach:"), nullptr, "", 7, "checked");
    EXPECT_EQ(recording->seen, std::vector<std::string>{"reach: <Unknown File>:7 checked"});
    bool otherThreadRaised = false;
    // The new thread has no handler installed, so the default one raises there. The recording
    // handler on this thread sees nothing, and its count stays at 1.
    std::thread([&] {
        try {
            assertionFailure(Selector("reach:"), nullptr, "file", 1, "elsewhere");
        } catch (const ns::Exception&) {
            otherThreadRaised = true;
        }
    }).join();
    EXPECT_TRUE(otherThreadRaised);
    EXPECT_EQ(recording->seen.size(), 1u);
    // Setting null brings back the default handler on this thread, so the next failure raises.
    AssertionHandler::setCurrentHandler(nullptr);
    EXPECT_THROW(assertionFailure(Selector("reach:"), nullptr, "f", 1, "again"), ns::Exception);
}

} // namespace
} // namespace rt::testing
