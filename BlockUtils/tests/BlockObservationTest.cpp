// Key-value observation with blocks: the four block shapes and the option marker, several key
// paths, removal by key path, token and all, an identifier taken over, the replaced dealloc that
// ends the observations of an object that goes, the checks on arguments, adds and removals on
// one object from several threads, removals racing the object's end, and key paths of several
// keys.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "BlockUtils/Core/NSObject+BUBlockObservation.h"
#include "BlockUtils/Core/_BUObserver.h"
#include "runtime/ClassDefinition.h"
#include "runtime/KeyValueObserving.h"
#include "runtime/Messaging.h"
#include "support/CollectionTesting.h"
#include "testmain/LogCapture.h"

using namespace blockobservation;
using namespace blockutils::testing;

namespace {

// The file name every argument check in the observation code must report; the missing-arguments
// test compares each recorded failure against it.
constexpr const char* kSourceFile = "BlockUtils/Core/NSObject+BUBlockObservation";
// Changes meant to be seen go through rt::msgSend with these selectors, so observers get their
// notices. The tests call setters directly only where no notice is wanted.
const rt::Selector kSetLevel("setLevel:");
const rt::Selector kSetMood("setMood:");

// An object with two observable properties; its runtime class is named at construction.
class Sensor : public ns::Object, public std::enable_shared_from_this<Sensor> {
public:
    // The runtime name defaults to the class described below. The dealloc test passes "QVGauge" or
    // "QVFineGauge", so a plain Sensor counts as an instance of a gauge class, and those classes
    // have no C++ type of their own.
    explicit Sensor(std::string runtimeName = "QVSensor") : m_runtimeName(std::move(runtimeName)) {}

    int64_t level() const { return m_level.load(); }
    void setLevel(int64_t level) { m_level.store(level); }
    std::string mood() const { return m_mood; }
    void setMood(std::string mood) { m_mood = std::move(mood); }

    std::string className() const override { return m_runtimeName; }

private:
    std::string m_runtimeName;
    // Atomic because the threading test sets the level from several threads at once; the mood is
    // never set from two threads together.
    std::atomic<int64_t> m_level{0};
    std::string m_mood;
};

// What the dealloc methods of the gauge classes did (they see only the object's identity).
std::vector<std::string>& deallocSteps()
{
    // Shared by every gauge object: the QVGauge dealloc appends to it, and the dealloc test clears
    // it first and then counts its entries.
    static std::vector<std::string> steps;
    return steps;
}

// A link in a chain of owners: an owner and a name, both observable.
class Holder : public ns::Object, public std::enable_shared_from_this<Holder> {
public:
    explicit Holder(std::string name = {}) : m_name(std::move(name)) {}

    rt::Id owner() const { return m_owner; }
    void setOwner(const rt::Id& owner) { m_owner = owner; }
    std::string name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    std::string className() const override { return "QVHolder"; }

private:
    // May hold the Holder itself, as in the self-owning test, or the next link of a chain a test
    // builds.
    rt::Id m_owner;
    std::string m_name;
};

// Runs at static initialization, before any test, and describes the four runtime classes; the bool
// exists only to make the lambda run. QVSensor must be described before QVGauge names it as
// superclass, and QVGauge before QVFineGauge.
const bool kDescribed = [] {
    rt::describe<Holder>("QVHolder", [](rt::ClassBuilder<Holder>& cls) {
        // Property attributes in the platform's type-encoding form: owner is a held object, name a
        // copied one, both nonatomic.
        cls.property<&Holder::owner, &Holder::setOwner>("owner", "T@,&,N");
        cls.property<&Holder::name, &Holder::setName>("name", "T@,C,N");
    });
    rt::describe<Sensor>("QVSensor", [](rt::ClassBuilder<Sensor>& cls) {
        cls.property<&Sensor::level, &Sensor::setLevel>("level", "Tq,N");
        cls.property<&Sensor::mood, &Sensor::setMood>("mood", "T@,C,N");
    });
    // A gauge class with a dealloc of its own, and a subclass of it; only the dealloc test
    // observes them.
    rt::ClassOptions options;
    options.superclass = "QVSensor";
    rt::describeWithoutType("QVGauge", options, [](rt::Class& cls) {
        // Only appends to the step list; the test counts entries to tell how many gauges went.
        cls.addMethod(rt::Selector("dealloc"), rt::functionImp([](const rt::Id&) {
                          deallocSteps().push_back("gauge dealloc");
                      }),
                      "v@:");
    });
    // The same options are reused with the superclass changed. QVFineGauge gets no methods, so
    // until one of its objects is observed its dealloc is the one inherited from QVGauge.
    options.superclass = "QVGauge";
    rt::describeWithoutType("QVFineGauge", options, {});
    return true;
}();

// Looks up the observer registered under token in the object's table. Returns null when the object
// has no table, and the tests also expect null for a token the table no longer holds.
std::shared_ptr<_BUObserver> observerOf(const ns::Object& object, const std::string& token)
{
    auto blocks = bu_observerBlocks(object);
    return blocks ? blocks->get(token).asObjectOf<_BUObserver>() : nullptr;
}

TEST(BlockObservation, each_form_calls_its_block_with_the_arguments_of_its_context)
{
    std::vector<std::string> seen;
    auto objectOnly = [&seen](const rt::Id& object) { seen.push_back(object ? "object" : "nil"); };
    auto withChange = [&seen](const rt::Id& object, const ns::Dictionary& change) {
        seen.push_back(std::string(object ? "object" : "nil") + " " + show(change));
    };
    auto withKeyPath = [&seen](const rt::Id& object, const std::string& keyPath) {
        seen.push_back(std::string(object ? "object" : "nil") + " " + keyPath);
    };
    auto withBoth = [&seen](const rt::Id& object, const std::string& keyPath,
                            const ns::Dictionary& change) {
        seen.push_back(std::string(object ? "object" : "nil") + " " + keyPath + " " + show(change));
    };
    const ns::Array level{"level"};
    using Add = std::function<void(const rt::Id& sensor)>;
    struct Case {
        const char* form;
        Add add;
        int32_t context;
        const char* seen;
    };
    // Each case adds one observation on "level" in one form. It records the context that form
    // stored and what its block added when the level changed to 5. The old value in the last case
    // is 0 because a new Sensor starts at level 0. With an identifier and options 0, the stored
    // context leaves out the change, and the block gets an empty dictionary.
    const Case cases[] = {
        {"key path", [&](const rt::Id& s) { bu_addObserverForKeyPath(s, "level", objectOnly); }, 0,
         "object"},
        // Options 0 still give the change: the marker makes it context 1, and the platform
        // gets options 0 (no new value).
        {"key path, options 0",
         [&](const rt::Id& s) { bu_addObserverForKeyPath(s, "level", 0, withChange); }, 1,
         "object {kind: 1}"},
        {"key path, new value",
         [&](const rt::Id& s) {
             bu_addObserverForKeyPath(s, "level", rt::kKeyValueObservingOptionNew, withChange);
         },
         1, "object {kind: 1, new: 5}"},
        {"identifier, options 0",
         [&](const rt::Id& s) { bu_addObserverForKeyPath(s, "level", "mine", 0, withChange); }, 0,
         "object {}"},
        {"identifier, new value",
         [&](const rt::Id& s) {
             bu_addObserverForKeyPath(s, "level", "mine", rt::kKeyValueObservingOptionNew,
                                      withChange);
         },
         1, "object {kind: 1, new: 5}"},
        {"key paths", [&](const rt::Id& s) { bu_addObserverForKeyPaths(s, level, withKeyPath); }, 2,
         "object level"},
        {"key paths, options 0",
         [&](const rt::Id& s) { bu_addObserverForKeyPaths(s, level, 0, withBoth); }, 3,
         "object level {kind: 1}"},
        {"key paths, identifier, options 0",
         [&](const rt::Id& s) { bu_addObserverForKeyPaths(s, level, "mine", 0, withBoth); }, 2,
         "object level {}"},
        {"key paths, identifier, old value",
         [&](const rt::Id& s) {
             bu_addObserverForKeyPaths(s, level, "mine", rt::kKeyValueObservingOptionOld, withBoth);
         },
         3, "object level {kind: 1, old: 0}"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.form);
        // A fresh sensor per case keeps the table at exactly one entry, so begin() reaches this
        // case's observer whatever its token is.
        auto sensor = std::make_shared<Sensor>();
        each.add(sensor);
        auto tokens = bu_observerBlocks(*sensor);
        ASSERT_TRUE(tokens.has_value());
        ASSERT_EQ(tokens->size(), 1u);
        auto observer = tokens->begin()->second.asObjectOf<_BUObserver>();
        ASSERT_NE(observer, nullptr);
        EXPECT_EQ(observer->context(), each.context);
        EXPECT_TRUE(observer->isObserving());

        seen.clear();
        // Sent through the runtime so the observer is told; 5 is the new value the "new value"
        // cases expect.
        rt::msgSend(sensor, kSetLevel, int64_t{5});
        EXPECT_EQ(seen, (std::vector<std::string>{each.seen}));
    }

    // A block of any shape, called as the context given says.
    auto sensor = std::make_shared<Sensor>();
    // Here context 2 is given explicitly, with a block taking the object and the key path. The
    // block is called with exactly those arguments, as the given context directs.
    bu_addObserverForKeyPaths(sensor, level, "given", 0, 2,
                              rt::makeBlock([&seen](const rt::Id&, const std::string& keyPath) {
                                  seen.push_back("given " + keyPath);
                              }));
    seen.clear();
    rt::msgSend(sensor, kSetLevel, int64_t{1});
    EXPECT_EQ(seen, (std::vector<std::string>{"given level"}));
}

TEST(BlockObservation, tokens_are_fresh_and_several_key_paths_report_the_one_that_changed)
{
    auto sensor = std::make_shared<Sensor>();
    std::vector<std::string> seen;
    // Two observations of the same key path without an identifier get distinct, non-empty tokens
    // from the add call.
    std::string first = bu_addObserverForKeyPath(sensor, "level", [](const rt::Id&) {});
    std::string second = bu_addObserverForKeyPath(sensor, "level", [](const rt::Id&) {});
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);

    std::string both = bu_addObserverForKeyPaths(
        sensor, ns::Array{"level", "mood"},
        [&seen](const rt::Id&, const std::string& keyPath) { seen.push_back(keyPath); });
    // Mood, then level: one observer on both key paths reports each change under the key path that
    // changed, in the order of the changes.
    rt::msgSend(sensor, kSetMood, std::string("calm"));
    rt::msgSend(sensor, kSetLevel, int64_t{2});
    EXPECT_EQ(seen, (std::vector<std::string>{"mood", "level"}));
    // Three tokens: the two single observations and the shared one.
    EXPECT_EQ(bu_observerBlocks(*sensor)->size(), 3u);
}

TEST(BlockObservation, removal_by_key_path_by_token_and_all)
{
    auto sensor = std::make_shared<Sensor>();
    std::vector<std::string> seen;
    auto record = [&seen](const rt::Id&, const std::string& keyPath) { seen.push_back(keyPath); };
    std::string token = bu_addObserverForKeyPaths(sensor, ns::Array{"level", "mood"}, record);
    // Holding the observer keeps it alive after the table drops it, so its stopped state can still
    // be checked.
    auto observer = observerOf(*sensor, token);

    // One key path of two: the other still reports.
    bu_removeObserverForKeyPath(sensor, "level", token);
    rt::msgSend(sensor, kSetLevel, int64_t{1});
    rt::msgSend(sensor, kSetMood, std::string("tense"));
    EXPECT_EQ(seen, (std::vector<std::string>{"mood"}));
    EXPECT_EQ(observer->keyPaths(), ns::Array{"mood"});
    // A key path it does not observe, or a token nobody has, changes nothing.
    bu_removeObserverForKeyPath(sensor, "level", token);
    bu_removeObserversWithIdentifier(sensor, "nobody's");
    EXPECT_EQ(bu_observerBlocks(*sensor)->size(), 1u);
    // The last key path takes the token and the emptied table with it.
    bu_removeObserverForKeyPath(sensor, "mood", token);
    EXPECT_FALSE(bu_observerBlocks(*sensor).has_value());
    // A stopped observer has let go of both its block and the observed object.
    EXPECT_EQ(observer->task(), nullptr);
    EXPECT_EQ(observer->observee(), nullptr);
    rt::msgSend(sensor, kSetMood, std::string("calm"));
    EXPECT_EQ(seen.size(), 1u);

    // By token: every key path of it, others stay.
    std::string stays = bu_addObserverForKeyPaths(sensor, ns::Array{"level"}, record);
    std::string goes = bu_addObserverForKeyPaths(sensor, ns::Array{"level", "mood"}, record);
    bu_removeObserversWithIdentifier(sensor, goes);
    seen.clear();
    rt::msgSend(sensor, kSetLevel, int64_t{2});
    rt::msgSend(sensor, kSetMood, std::string("tense"));
    EXPECT_EQ(seen, (std::vector<std::string>{"level"}));
    EXPECT_EQ(observerOf(*sensor, goes), nullptr);

    // All at once.
    bu_addObserverForKeyPath(sensor, "mood", [&seen](const rt::Id&) { seen.push_back("mood"); });
    // Clears the two remaining observations, stays and the mood one, and the table with them.
    bu_removeAllBlockObservers(sensor);
    EXPECT_FALSE(bu_observerBlocks(*sensor).has_value());
    EXPECT_EQ(observerOf(*sensor, stays), nullptr);
    seen.clear();
    rt::msgSend(sensor, kSetLevel, int64_t{3});
    rt::msgSend(sensor, kSetMood, std::string("calm"));
    EXPECT_TRUE(seen.empty());

    // A block may remove its own observation.
    std::string self;
    // self is captured by reference and set when the add returns, before any change. That lets the
    // block remove its own observation during the first notice; the second change then finds no
    // observer, and the table is gone.
    self = bu_addObserverForKeyPath(sensor, "level", [&](const rt::Id& object) {
        seen.push_back("once");
        bu_removeObserversWithIdentifier(object, self);
    });
    rt::msgSend(sensor, kSetLevel, int64_t{4});
    rt::msgSend(sensor, kSetLevel, int64_t{5});
    EXPECT_EQ(seen, (std::vector<std::string>{"once"}));
    EXPECT_FALSE(bu_observerBlocks(*sensor).has_value());
}

TEST(BlockObservation, an_identifier_used_again_keeps_only_the_second_observation)
{
    auto sensor = std::make_shared<Sensor>();
    std::vector<std::string> seen;
    // Both adds use the identifier "mine"; the second takes the first one's place in the table.
    bu_addObserverForKeyPath(
        sensor, "level", "mine", 0,
        [&seen](const rt::Id&, const ns::Dictionary&) { seen.push_back("first"); });
    // A weak pointer, so the test holds no share of the first observer and can see it freed once
    // replaced.
    std::weak_ptr<_BUObserver> first = observerOf(*sensor, "mine");
    bu_addObserverForKeyPath(
        sensor, "level", "mine", 0,
        [&seen](const rt::Id&, const ns::Dictionary&) { seen.push_back("second"); });
    EXPECT_TRUE(first.expired()) << "the earlier observer is released";
    rt::msgSend(sensor, kSetLevel, int64_t{1});
    EXPECT_EQ(seen, (std::vector<std::string>{"second"}));
    EXPECT_EQ(bu_observerBlocks(*sensor)->size(), 1u);
}

TEST(BlockObservation, an_object_that_goes_takes_its_observations_along)
{
    // Captures log output so the test can check at its end that no line mentions dealloc.
    ns::testing::LogCapture log;
    // The step list is static and shared, so it is cleared before counting.
    deallocSteps().clear();
    rt::Class* gauge = rt::getClass("QVGauge");
    const rt::Selector kDealloc("dealloc");
    auto count = [](const std::string& step) {
        return std::count(deallocSteps().begin(), deallocSteps().end(), step);
    };

    std::vector<std::string> seen;
    auto first = std::make_shared<Sensor>("QVGauge");
    std::string token = bu_addObserverForKeyPath(
        first, "level", [&seen](const rt::Id&) { seen.push_back("changed"); });
    auto observer = observerOf(*first, token);
    // The dealloc QVGauge has after its first object is observed. It is kept to check that a
    // second observation does not replace it again.
    rt::Imp replaced = gauge->ownMethod(kDealloc)->implementation();
    // The class is now listed among those whose dealloc has been replaced.
    EXPECT_EQ(bu_observedClassesHash().count("QVGauge"), 1u);

    // Replaced once per class, however many of its objects are observed.
    auto second = std::make_shared<Sensor>("QVGauge");
    bu_addObserverForKeyPath(second, "level", [](const rt::Id&) {});
    EXPECT_EQ(gauge->ownMethod(kDealloc)->implementation(), replaced);

    // Going: the observations end first, then the class's own dealloc runs.
    first.reset();
    EXPECT_EQ(observer->keyPaths().size(), 0u);
    EXPECT_EQ(observer->task(), nullptr);
    EXPECT_EQ(observer->observee(), nullptr);
    EXPECT_EQ(count("gauge dealloc"), 1);
    second.reset();
    EXPECT_EQ(count("gauge dealloc"), 2);

    // A subclass observed later gets its own replacement, which ends in its superclass's.
    auto fine = std::make_shared<Sensor>("QVFineGauge");
    token = bu_addObserverForKeyPath(fine, "level", [](const rt::Id&) {});
    observer = observerOf(*fine, token);
    // An own method, not an inherited one: QVFineGauge was described with none.
    EXPECT_NE(rt::getClass("QVFineGauge")->ownMethod(kDealloc), nullptr);
    fine.reset();
    EXPECT_EQ(observer->keyPaths().size(), 0u);
    EXPECT_EQ(count("gauge dealloc"), 3);
    // No block ran: neither a dealloc nor the stopping of observers counts as a change of level.
    EXPECT_TRUE(seen.empty());
    // While objects went, nothing about dealloc reached the log.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("dealloc"), std::string::npos) << line;
}

TEST(BlockObservation, missing_arguments_are_reported_and_change_nothing)
{
    auto sensor = std::make_shared<Sensor>();
    auto task = rt::makeBlock([](const rt::Id&) {});
    // Records each failed argument check instead of stopping the test, so all seven bad calls run
    // in turn.
    RecordingAssertionHandler handler;
    const ns::Array level{"level"};
    // Each call lacks one argument: the key paths, the identifier, the block, the function, the
    // key path to remove, the token to remove by key path, or the token itself.
    bu_addObserverForKeyPaths(sensor, ns::Array{}, "mine", 0, 0, task);
    bu_addObserverForKeyPaths(sensor, level, "", 0, 0, task);
    bu_addObserverForKeyPaths(sensor, level, "mine", 0, 0, nullptr);
    // The single key path form is reported under the key-paths method with the same condition as a
    // null block.
    bu_addObserverForKeyPath(sensor, "level", ObjectTask());
    bu_removeObserverForKeyPath(sensor, "", "mine");
    bu_removeObserverForKeyPath(sensor, "level", "");
    bu_removeObserversWithIdentifier(sensor, "");
    struct Expected {
        const char* selector;
        long line;
        const char* condition;
    };
    const char* add = "bu_addObserverForKeyPaths:identifier:options:context:task:";
    // One entry per bad call, in call order: the method that checked, where in the source file,
    // and the condition that failed.
    const Expected expected[] = {
        {add, 270, "keyPaths.count"},
        {add, 271, "identifier.length"},
        {add, 272, "task"},
        {add, 272, "task"},
        {"bu_removeObserverForKeyPath:identifier:", 202, "keyPath.length"},
        {"bu_removeObserverForKeyPath:identifier:", 203, "token.length"},
        {"bu_removeObserversWithIdentifier:", 224, "token"},
    };
    ASSERT_EQ(handler.failures().size(), std::size(expected));
    for (size_t index = 0; index < std::size(expected); ++index) {
        const Failure& failure = handler.failures()[index];
        EXPECT_EQ(failure.selector, expected[index].selector);
        EXPECT_EQ(failure.line, expected[index].line);
        EXPECT_EQ(failure.file, kSourceFile);
        EXPECT_EQ(failure.description,
                  std::string("Invalid parameter not satisfying: ") + expected[index].condition);
        // Every failure names the sensor as its receiver.
        EXPECT_EQ(failure.receiver.objectIdentity(), sensor.get());
    }
    // No bad add left a table behind.
    EXPECT_FALSE(bu_observerBlocks(*sensor).has_value());

    // The observer's own check, for an empty key path.
    auto observer = std::make_shared<_BUObserver>(sensor, level, 0, task);
    observer->stopObservingKeyPath("");
    ASSERT_EQ(handler.failures().size(), std::size(expected) + 1);
    EXPECT_EQ(handler.failures().back().selector, "stopObservingKeyPath:");
    EXPECT_EQ(handler.failures().back().line, 95);
    EXPECT_EQ(handler.failures().back().description, "Invalid parameter not satisfying: keyPath");
}

TEST(BlockObservation, adds_and_removals_on_one_object_from_several_threads)
{
    auto sensor = std::make_shared<Sensor>();
    std::atomic<int> calls{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < kRounds; ++round) {
                // Each identifier names its thread and round, so no two adds share one and none
                // replaces another's observation.
                std::string mine =
                    "thread " + std::to_string(thread) + " round " + std::to_string(round);
                bu_addObserverForKeyPaths(sensor, ns::Array{"level", "mood"}, mine, 0,
                                          [&calls](const rt::Id&, const std::string&,
                                                   const ns::Dictionary&) { ++calls; });
                std::string token =
                    bu_addObserverForKeyPath(sensor, "level", [&calls](const rt::Id&) { ++calls; });
                // Both of this thread's observations are registered here, so each round adds at
                // least two calls; other threads' observers can add more, hence the lower bound.
                rt::msgSend(sensor, kSetLevel, int64_t{round});
                // Removing both key paths of the identifier observation takes its token away; the
                // last removal does the same for the token observer. Once every thread ends, no
                // table is left.
                bu_removeObserverForKeyPath(sensor, "mood", mine);
                bu_removeObserverForKeyPath(sensor, "level", mine);
                bu_removeObserversWithIdentifier(sensor, token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(bu_observerBlocks(*sensor).has_value());
    EXPECT_GE(calls.load(), kThreads * kRounds * 2);
    int before = calls.load();
    rt::msgSend(sensor, kSetLevel, int64_t{99});
    // A change after all the removals reaches no block.
    EXPECT_EQ(calls.load(), before);
}

TEST(BlockObservation, removals_racing_the_observed_objects_end_touch_nothing_freed)
{
    // One thread removes observations (by key path, by token, all) or stops and drops an
    // observer, while another drops the observed object's last owner.
    enum class Removal { ByKeyPath, ByToken, All, DropObserver };
    constexpr int kRounds = 150;
    for (Removal removal :
         {Removal::ByKeyPath, Removal::ByToken, Removal::All, Removal::DropObserver}) {
        for (int round = 0; round < kRounds; ++round) {
            auto sensor = std::make_shared<Sensor>();
            // The weak pointer lets the remover take the object only if it has not gone yet, and
            // lets the test check that it went.
            std::weak_ptr<Sensor> watch = sensor;
            // Two observers per round: one on both key paths under a token, and one on level under
            // "mine".
            std::string token = bu_addObserverForKeyPaths(sensor, ns::Array{"level", "mood"},
                                                          [](const rt::Id&, const std::string&) {});
            bu_addObserverForKeyPath(sensor, "level", "mine", 0,
                                     [](const rt::Id&, const ns::Dictionary&) {});
            // The test's own share of the token observer; in the DropObserver case the remover
            // thread stops and releases it.
            std::shared_ptr<_BUObserver> observer = observerOf(*sensor, token);
            std::weak_ptr<_BUObserver> watchObserver = observer;
            std::weak_ptr<_BUObserver> watchMine = observerOf(*sensor, "mine");
            // Both threads wait here, so the removal and the drop start together.
            std::latch start(2);
            std::thread remover([&] {
                start.arrive_and_wait();
                if (removal == Removal::DropObserver) {
                    observer->stopObserving();
                    observer.reset();
                    return;
                }
                // Locking gives the remover a share for the length of the removal. If the dropper
                // came first, the object is already gone and there is nothing to remove.
                std::shared_ptr<Sensor> object = watch.lock();
                if (!object)
                    return;
                if (removal == Removal::ByKeyPath)
                    bu_removeObserverForKeyPath(object, "mood", token);
                else if (removal == Removal::ByToken)
                    bu_removeObserversWithIdentifier(object, token);
                else
                    bu_removeAllBlockObservers(object);
            });
            std::thread dropper([&] {
                start.arrive_and_wait();
                sensor.reset();
            });
            remover.join();
            dropper.join();
            // Releases the test's share, which is still held in every case but DropObserver.
            observer.reset();
            // Whichever thread ran last, the sensor is gone by now.
            ASSERT_TRUE(watch.expired());
            // Nothing is left registered: every observer still around has stopped.
            for (const auto& each : {watchObserver.lock(), watchMine.lock()}) {
                if (!each)
                    continue;
                EXPECT_EQ(each->observee(), nullptr);
                EXPECT_TRUE(each->keyPaths().empty());
                EXPECT_EQ(each->task(), nullptr);
            }
        }
    }
}

TEST(BlockObservation, a_key_path_of_several_keys_follows_each_step)
{
    // X observes its owner's name (or its owner's owner's name); new and old are asked.
    struct Path {
        const char* keyPath;
        int depth; // the owners between X and the name
    };
    // For "owner.name", X's owner holds the name; for "owner.owner.name", the owner's owner does.
    for (const Path& path : {Path{"owner.name", 1}, Path{"owner.owner.name", 2}}) {
        SCOPED_TRACE(path.keyPath);
        // A chain of `depth` owners below `top`, the last one named `name`.
        auto chain = [&](const std::string& name) {
            std::vector<std::shared_ptr<Holder>> links;
            for (int index = 0; index < path.depth; ++index)
                links.push_back(std::make_shared<Holder>(index + 1 == path.depth ? name : ""));
            for (size_t index = 0; index + 1 < links.size(); ++index)
                links[index]->setOwner(links[index + 1]);
            return links;
        };
        const rt::Selector setOwner("setOwner:");
        const rt::Selector setName("setName:");
        auto x = std::make_shared<Holder>("X");
        auto first = chain("first");
        // Set directly, before any observer exists, so no notice is expected.
        x->setOwner(first.front());

        std::vector<std::string> notices;
        std::string token = bu_addObserverForKeyPath(
            x, path.keyPath, rt::kKeyValueObservingOptionNew | rt::kKeyValueObservingOptionOld,
            [&](const rt::Id& object, const ns::Dictionary& change) {
                // Marks whether the notice came from X, the object observed, or from some object
                // along the path.
                notices.push_back((object == x ? std::string("X ") : std::string("other ")) +
                                  show(change));
            });
        // Returns the notices so far and clears them, so each check sees only what its own change
        // caused.
        auto take = [&] {
            auto taken = notices;
            notices.clear();
            return taken;
        };
        using Notices = std::vector<std::string>;

        // Renaming the end of the path gives old "first" and new "renamed".
        rt::msgSend(first.back(), setName, std::string("renamed"));
        EXPECT_EQ(take(), (Notices{"X {kind: 1, new: renamed, old: first}"}));

        auto second = chain("second");
        // Replacing X's owner changes the path's value at once, from "renamed" to the new chain's
        // "second".
        rt::msgSend(x, setOwner, rt::Id(second.front()));
        EXPECT_EQ(take(), (Notices{"X {kind: 1, new: second, old: renamed}"}));

        rt::msgSend(first.back(), setName, std::string("forgotten"));
        EXPECT_EQ(take(), Notices{}) << "the replaced owner is no longer watched";

        // Only the two-step path has a middle link; there second.front() owns second.back().
        if (path.depth > 1) {
            // A step in the middle replaced, then changed through its new object.
            auto third = std::make_shared<Holder>("third");
            // The new value "third" is third's own name, since third now ends the path.
            rt::msgSend(second.front(), setOwner, rt::Id(third));
            EXPECT_EQ(take(), (Notices{"X {kind: 1, new: third, old: second}"}));
            rt::msgSend(second.back(), setName, std::string("unwatched"));
            rt::msgSend(third, setName, std::string("now watched"));
            EXPECT_EQ(take(), (Notices{"X {kind: 1, new: now watched, old: third}"}));
        }

        // With no owner the value is null. The old value differs by depth ("second" or "now
        // watched"), so only the prefix is checked.
        rt::msgSend(x, setOwner, rt::Id());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(take().front().rfind("X {kind: 1, new: null, old: ", 0), 0u);

        // Restores the second chain so the removal happens while a full path is observed; take()
        // drops the notice this causes.
        rt::msgSend(x, setOwner, rt::Id(second.front()));
        take();
        bu_removeObserversWithIdentifier(x, token);
        // Changes at the root and at every link of the last path observed; none may be reported.
        rt::msgSend(x, setOwner, rt::Id(first.front()));
        for (const auto& link : second)
            rt::msgSend(link, setName, std::string("after removal"));
        EXPECT_EQ(take(), Notices{}) << "removal by token ends every step";
    }
}

TEST(BlockObservation, an_object_on_its_own_path_twice_gives_one_notice_per_change)
{
    // X owns itself, so "owner.owner.name" passes through X at each step: the root and a link
    // both watch X's owner.
    const rt::Selector setOwner("setOwner:");
    const rt::Selector setName("setName:");
    auto x = std::make_shared<Holder>("X");
    x->setOwner(x);
    auto other = std::make_shared<Holder>();
    other->setOwner(std::make_shared<Holder>("Z"));

    std::vector<std::string> notices;
    std::string token = bu_addObserverForKeyPath(
        x, "owner.owner.name", rt::kKeyValueObservingOptionNew | rt::kKeyValueObservingOptionOld,
        [&](const rt::Id&, const ns::Dictionary& change) { notices.push_back(show(change)); });
    auto take = [&] {
        auto taken = notices;
        notices.clear();
        return taken;
    };
    using Notices = std::vector<std::string>;

    // X's owner is X, so X.owner.owner.name is X's own name. Setting the owner to X again gives a
    // single notice, though X is watched at two steps.
    rt::msgSend(x, setOwner, rt::Id(x));
    EXPECT_EQ(take(), (Notices{"{kind: 1, new: X, old: X}"}));
    // With other as owner the path runs through other to Z, so the value becomes "Z".
    rt::msgSend(x, setOwner, rt::Id(other));
    EXPECT_EQ(take(), (Notices{"{kind: 1, new: Z, old: X}"}));
    rt::msgSend(x, setOwner, rt::Id(x));
    EXPECT_EQ(take(), (Notices{"{kind: 1, new: X, old: Z}"}));
    // Renaming X changes the value at the end of the path once, not once per step where X appears.
    rt::msgSend(x, setName, std::string("renamed"));
    EXPECT_EQ(take(), (Notices{"{kind: 1, new: renamed, old: X}"}));

    bu_removeObserversWithIdentifier(x, token);
    rt::msgSend(x, setOwner, rt::Id(other));
    EXPECT_EQ(take(), Notices{});
    // Clears X's reference to itself once the test is done with it.
    x->setOwner(nullptr);
}

} // namespace
