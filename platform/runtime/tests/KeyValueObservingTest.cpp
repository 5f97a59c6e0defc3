// Key-value observation of the test thermostat's temperature.

#include <gtest/gtest.h>

#include "Thermostat.h"
#include "foundation/Exception.h"
#include "runtime/Associations.h"
#include "runtime/ClassSnapshot.h"
#include "runtime/KeyValueObserving.h"
#include "runtime/Messaging.h"

namespace rt::testing {
namespace {

// Collects every key-value notice it is sent so the tests can check how many arrived, their order
// and their contents.
class Observer : public ns::Object, public std::enable_shared_from_this<Observer> {
public:
    // One notice's key path, change dictionary and context, stored as received; the observed
    // object is not kept.
    struct Notice {
        std::string keyPath;
        ns::Dictionary change;
        void* context;
    };

    // Registered below under the observeValueForKeyPath selector, which is the selector the
    // runtime's notices are sent to. Each call appends, so a notice's index in the vector is its
    // arrival order.
    void observe(const std::string& keyPath, const Id&, const ns::Dictionary& change, void* context)
    {
        notices.push_back({keyPath, change, context});
    }

    std::string className() const override { return "QVObserver"; }

    std::vector<Notice> notices;
};

// A namespace-scope initializer, so describe runs during static initialization, before any test
// body; the bool is kept only to make that call happen.
const bool kObserverDescribed =
    describe<Observer>("QVObserver", [](ClassBuilder<Observer>& observer) {
        observer.method<&Observer::observe>("observeValueForKeyPath:ofObject:change:context:");
    });

// Only the addresses of these two globals are used, as two distinct context pointers; their values
// are never read.
int g_kitchen = 0;
int g_bedroom = 0;

TEST(KeyValueObserving, prior_gives_a_notice_before_and_after_the_change)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto observer = std::make_shared<Observer>();
    // With Prior added to New and Old, one change gives two notices: a before notice carrying the
    // old value and the prior flag, then an after notice with kind, new and old. The thermostat
    // starts at 20.
    addObserver(thermostat, observer, "temperature",
                kKeyValueObservingOptionNew | kKeyValueObservingOptionOld |
                    kKeyValueObservingOptionPrior,
                &g_kitchen);
    // Sent through the runtime rather than called in C++, so the observed setter announces the
    // change.
    msgSend(thermostat, Selector("setTemperature:"), 24.0);
    ASSERT_EQ(observer->notices.size(), 2u);
    const auto& before = observer->notices[0];
    EXPECT_EQ(before.keyPath, "temperature");
    EXPECT_EQ(before.context, &g_kitchen);
    EXPECT_EQ(before.change.get("notificationIsPrior"), ns::Value(true));
    EXPECT_EQ(before.change.get("old"), ns::Value(20.0));
    EXPECT_FALSE(before.change.contains("new"));
    const auto& after = observer->notices[1];
    // The whole dictionary is compared, so the after notice must carry no prior flag and no other
    // keys.
    EXPECT_EQ(after.change, (ns::Dictionary{{"kind", 1}, {"new", 24.0}, {"old", 20.0}}));

    // A change made by hand is announced the same way; the C++ setter alone announces nothing.
    thermostat->setTemperature(26);
    // The direct C++ call bypasses the runtime's setter, so no notice is added.
    EXPECT_EQ(observer->notices.size(), 2u);
    // With Prior set, willChange sends the before notice and didChange the after one, taking the
    // count from 2 to 4. The old value 26 is captured at willChange, before the setter runs.
    willChangeValueForKey(thermostat, "temperature");
    thermostat->setTemperature(27);
    didChangeValueForKey(thermostat, "temperature");
    ASSERT_EQ(observer->notices.size(), 4u);
    EXPECT_EQ(observer->notices[3].change.get("new"), ns::Value(27.0));
    EXPECT_EQ(observer->notices[3].change.get("old"), ns::Value(26.0));
    removeObserver(thermostat, *observer, "temperature");
}

TEST(KeyValueObserving, removal_by_context_leaves_the_other_registrations)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto observer = std::make_shared<Observer>();
    // The kitchen registration has no Initial option, so adding it sends nothing. The bedroom one
    // has Initial, so adding it sends one notice with the current 20 and no old value.
    addObserver(thermostat, observer, "temperature", kKeyValueObservingOptionNew, &g_kitchen);
    addObserver(thermostat, observer, "temperature",
                kKeyValueObservingOptionNew | kKeyValueObservingOptionInitial, &g_bedroom);
    ASSERT_EQ(observer->notices.size(), 1u);
    EXPECT_EQ(observer->notices[0].change, (ns::Dictionary{{"kind", 1}, {"new", 20.0}}));
    // Removing with a context removes only the registration made with that context. The bedroom
    // registration stays and alone receives the change to 19.
    removeObserver(thermostat, *observer, "temperature", &g_kitchen);
    setValueForKey(thermostat, ns::Value(19), "temperature");
    ASSERT_EQ(observer->notices.size(), 2u);
    EXPECT_EQ(observer->notices[1].context, &g_bedroom);
    // The kitchen registration is gone; removing it again is an error the platform names.
    EXPECT_THROW(removeObserver(thermostat, *observer, "temperature", &g_kitchen), ns::Exception);
    // Without a context, the remaining registration is removed. After that none is left, so a
    // second removal throws.
    removeObserver(thermostat, *observer, "temperature");
    EXPECT_THROW(removeObserver(thermostat, *observer, "temperature"), ns::Exception);
}

// A room with a thermostat, for key paths of two keys ("thermostat.temperature").
class Room : public ns::Object, public std::enable_shared_from_this<Room> {
public:
    // Plain accessors; only the property registered below lets the runtime resolve the
    // "thermostat" key and notice calls to setThermostat:.
    Id thermostat() const { return m_thermostat; }
    void setThermostat(const Id& thermostat) { m_thermostat = thermostat; }

    std::string className() const override { return "QVRoom"; }

private:
    Id m_thermostat;
};

// Registers the getter and setter as the "thermostat" property, using the platform's
// attribute-string form.
const bool kRoomDescribed = describe<Room>("QVRoom", [](ClassBuilder<Room>& room) {
    room.property<&Room::thermostat, &Room::setThermostat>("thermostat", "T@,&,N");
});

TEST(KeyValueObserving, a_key_path_watches_each_step_until_it_is_removed)
{
    const Selector setTemperature("setTemperature:");
    const Selector setThermostat("setThermostat:");
    auto room = std::make_shared<Room>();
    auto kitchen = std::make_shared<Thermostat>();
    room->setThermostat(kitchen);
    auto observer = std::make_shared<Observer>();

    // Empty keys are refused, and so is a step an object on the path does not have.
    for (const char* keyPath : {"thermostat..temperature", ".thermostat", "thermostat."}) {
        SCOPED_TRACE(keyPath);
        try {
            addObserver(room, observer, keyPath, 0, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const ns::Exception& error) {
            EXPECT_EQ(error.name(), "NSInvalidArgumentException");
            EXPECT_NE(error.reason().find(keyPath), std::string::npos) << error.reason();
        }
    }
    // Room has no "heater" key, so the first step fails and the registration is refused.
    EXPECT_THROW(addObserver(room, observer, "heater.temperature", 0, nullptr), ns::Exception);
    // observedKeyForSetter answers the key a setter is hooked for, or nothing when it is not
    // hooked. An empty answer for the room shows the refused registrations left no hook behind.
    EXPECT_FALSE(detail::observedKeyForSetter(*room, setThermostat).has_value())
        << "a refused registration leaves nothing behind";

    // Initial reports the value at the end of the path, the kitchen's 20, and the notice names the
    // full path.
    addObserver(room, observer, "thermostat.temperature",
                kKeyValueObservingOptionNew | kKeyValueObservingOptionInitial, &g_kitchen);
    ASSERT_EQ(observer->notices.size(), 1u);
    EXPECT_EQ(observer->notices[0].keyPath, "thermostat.temperature");
    EXPECT_EQ(observer->notices[0].change, (ns::Dictionary{{"kind", 1}, {"new", 20.0}}));
    // Registering the path hooked the setter of the object at the second step as well.
    EXPECT_EQ(detail::observedKeyForSetter(*kitchen, setTemperature), "temperature");
    msgSend(kitchen, setTemperature, 23.0);
    ASSERT_EQ(observer->notices.size(), 2u);
    EXPECT_EQ(observer->notices[1].change.get("new"), ns::Value(23.0));

    // A replaced step moves the watch to the new object.
    auto bedroom = std::make_shared<Thermostat>();
    // Replacing the first step through its setter unhooks the old thermostat and hooks the new
    // one. Because the value at the end of the path changes, a notice with the bedroom's 20 is
    // sent; Old was not requested.
    msgSend(room, setThermostat, Id(bedroom));
    EXPECT_FALSE(detail::observedKeyForSetter(*kitchen, setTemperature).has_value());
    EXPECT_EQ(detail::observedKeyForSetter(*bedroom, setTemperature), "temperature");
    ASSERT_EQ(observer->notices.size(), 3u);
    EXPECT_EQ(observer->notices[2].change.get("new"), ns::Value(20.0));

    // Removing the path removes every step; removing it again is an error.
    removeObserver(room, *observer, "thermostat.temperature");
    EXPECT_FALSE(detail::observedKeyForSetter(*bedroom, setTemperature).has_value());
    EXPECT_FALSE(detail::observedKeyForSetter(*room, setThermostat).has_value());
    // Both setters were unhooked by the removal, so neither of these calls adds a notice and the
    // count stays at 3.
    msgSend(bedroom, setTemperature, 18.0);
    msgSend(room, setThermostat, Id(kitchen));
    EXPECT_EQ(observer->notices.size(), 3u);
    EXPECT_THROW(removeObserver(room, *observer, "thermostat.temperature"), ns::Exception);

    // An observed object that goes takes the later steps with it.
    {
        auto hall = std::make_shared<Room>();
        hall->setThermostat(kitchen);
        addObserver(hall, observer, "thermostat.temperature", 0, nullptr);
        EXPECT_TRUE(detail::observedKeyForSetter(*kitchen, setTemperature).has_value());
    }
    EXPECT_FALSE(detail::observedKeyForSetter(*kitchen, setTemperature).has_value());
}

TEST(KeyValueObserving, a_replaced_dealloc_removes_observers_before_the_object_goes)
{
    // What the block utilities do for observed classes: dealloc replaced once per class, running
    // the removal first and then the previous dealloc.
    static const char kObserverKey = 0;
    Class* cls = getClass("QVSmartThermostat");
    ClassSnapshot snapshot(*cls);
    std::vector<std::string> steps;
    // The class must not have its own dealloc yet, so that addMethod adds a new entry instead of
    // failing.
    ASSERT_EQ(cls->ownMethod(Selector("dealloc")), nullptr);
    // cls is captured so the previous dealloc can be reached through its superclass. The steps
    // vector records the order: removal first, then the superclass dealloc.
    cls->addMethod(Selector("dealloc"), functionImp([&, cls](const Id& self) {
                       // A value that is not an object means no observer was ever associated with
                       // this instance.
                       ns::Value observer = getAssociatedObject(*self, &kObserverKey);
                       steps.push_back(observer.isObject() ? "removing" : "nothing to remove");
                       if (observer.isObject())
                           removeObserver(self, *observer.asObject(), "temperature");
                       msgSendSuper(self, cls->superclass(), Selector("dealloc"));
                       steps.push_back("superclass dealloc");
                   }),
                   "v@:");
    auto observer = std::make_shared<Observer>();
    {
        // Leaving this scope destroys smart, which runs the added dealloc while its association
        // and registration still exist.
        auto smart = std::make_shared<SmartThermostat>();
        addObserver(smart, observer, "temperature", kKeyValueObservingOptionNew, nullptr);
        // The association holds the observer, so the dealloc can find it and remove its
        // registration.
        setAssociatedObject(*smart, &kObserverKey, ns::Value(observer),
                            AssociationPolicy::RetainNonatomic);
        // This is the only change, so exactly one notice arrives before the object goes.
        msgSend(smart, Selector("setTemperature:"), 22.0);
    }
    // The removal found its observer: associations and registrations were still there.
    EXPECT_EQ(steps, (std::vector<std::string>{"removing", "superclass dealloc"}));
    EXPECT_EQ(observer->notices.size(), 1u);
    // The dealloc entry stays for the class's other instances (those the runtime has met).
    steps.clear();
    // This instance has no observer and no association, so its dealloc takes the "nothing to
    // remove" branch.
    auto another = std::make_shared<SmartThermostat>();
    // One message before release lets the runtime meet this instance, which, per the comment
    // above, is what makes the dealloc entry run for it.
    msgSend(another, Selector("temperature"));
    another.reset();
    EXPECT_EQ(steps, (std::vector<std::string>{"nothing to remove", "superclass dealloc"}));
}

} // namespace
} // namespace rt::testing
