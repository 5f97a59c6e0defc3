// Classes, method tables, messaging and forwarding, with the test thermostat and a delegate
// proxy of the kind the block utilities build: it holds its real delegate weakly and answers a
// protocol's messages with a block, else through the real delegate, else not at all.

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "Thermostat.h"
#include "foundation/Exception.h"
#include "runtime/Associations.h"
#include "runtime/Block.h"
#include "runtime/ClassSnapshot.h"
#include "runtime/Messaging.h"
#include "runtime/Proxy.h"
#include "runtime/WeakReference.h"

namespace rt::testing {
namespace {

// Stands in for a delegate. It decides per selector whether a block, the weakly held real delegate
// or nobody answers, and the runtime reaches it through the four methods registered below.
class ThermostatDelegateProxy : public Proxy {
public:
    // Held weakly, so the proxy does not keep the delegate alive; a load after the delegate is
    // gone yields null.
    WeakReference realDelegate;
    // Blocks keyed by the selector they answer. A block found here wins over the real delegate.
    std::map<Selector, BlockRef> blocks;

    // Looked up by name on every call, not cached.
    static const Protocol* protocol() { return getProtocol("QVThermostatDelegate"); }

    // Searches the required declarations first, then the optional ones, and answers the first
    // match.
    std::optional<MethodDescription> declared(Selector selector) const
    {
        for (bool required : {true, false}) {
            if (auto found = protocol()->methodDescription(selector, required, true))
                return found;
        }
        return std::nullopt;
    }

    // A block or one of the proxy class's own methods is enough. Otherwise the selector must be
    // declared by the protocol and the live delegate must respond; the Proxy test shows that a
    // gone delegate makes the answer false.
    bool respondsTo(Selector selector)
    {
        if (blocks.count(selector) || classOf(*this)->respondsToSelector(selector))
            return true;
        return declared(selector) && rt::respondsToSelector(realDelegate.load(), selector);
    }

    // Tries the protocol's declared types first, then asks the delegate, then uses the proxy
    // class's own method. A null result means no signature is known.
    MethodSignatureRef signatureFor(Selector selector)
    {
        if (auto description = declared(selector))
            return MethodSignature::make(description->types);
        if (Id delegate = realDelegate.load())
            if (auto signature = msgSend<MethodSignatureRef>(
                    delegate, Selector("methodSignatureForSelector:"), selector))
                return signature;
        Method* own = classOf(*this)->instanceMethod(selector);
        return own ? own->signature() : nullptr;
    }

    void forward(const InvocationRef& invocation)
    {
        Selector selector = invocation->selector();
        if (auto block = blocks.find(selector); block != blocks.end()) {
            // The block takes the message's arguments without receiver and selector.
            auto inner = Invocation::make(MethodSignature::make(block->second->signature()));
            inner->setArgument(0, block->second);
            std::vector<std::byte> buffer;
            for (size_t index = 2; index < invocation->methodSignature()->numberOfArguments();
                 ++index) {
                // One buffer is reused, resized each time to the size of the current argument
                // before it is copied out.
                buffer.resize(invocation->methodSignature()->argument(index).size);
                invocation->getArgument(buffer.data(), index);
                inner->setArgument(static_cast<const void*>(buffer.data()), index - 1);
            }
            block->second->invoke(*inner);
            // A zero return length means the message returns nothing, so no return value is copied
            // back.
            if (size_t length = invocation->methodSignature()->methodReturnLength()) {
                buffer.resize(length);
                inner->getReturnValue(buffer.data());
                invocation->setReturnValue(static_cast<const void*>(buffer.data()));
            }
        } else if (Id delegate = realDelegate.load();
                   delegate && rt::respondsToSelector(delegate, selector)) {
            invocation->invokeWithTarget(delegate);
        }
    }

    // Builds the platform's unrecognised-selector text, with the instance address printed through
    // %p. The Proxy test compares this exact text.
    void refuse(Selector selector)
    {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
        throw ns::Exception("NSInvalidArgumentException",
                            "-[" + classOf(*this)->name() + " " + selector.name() +
                                "]: unrecognized selector sent to instance " + address);
    }

    std::string className() const override { return "QVThermostatDelegateProxy"; }
};

// Registers the proxy's methods under the runtime selectors for responding, signatures, forwarding
// and refusing.
const bool kProxyDescribed = describe<ThermostatDelegateProxy>(
    "QVThermostatDelegateProxy", [](ClassBuilder<ThermostatDelegateProxy>& proxy) {
        proxy.method<&ThermostatDelegateProxy::respondsTo>("respondsToSelector:");
        proxy.method<&ThermostatDelegateProxy::signatureFor>("methodSignatureForSelector:");
        proxy.method<&ThermostatDelegateProxy::forward>("forwardInvocation:");
        proxy.method<&ThermostatDelegateProxy::refuse>("doesNotRecognizeSelector:");
    });

TEST(Classes, are_found_by_name_with_the_superclasses_of_their_cpp_types)
{
    Class* thermostat = getClass("QVThermostat");
    ASSERT_NE(thermostat, nullptr);
    EXPECT_EQ(getClass("QVNoSuchClass"), nullptr);
    EXPECT_EQ(thermostat->superclass(), getClass("NSObject"));
    EXPECT_EQ(getClass("QVSmartThermostat")->superclass(), thermostat);
    EXPECT_EQ(getClass("QVThermostatDelegateProxy")->superclass(), getClass("NSProxy"));
    EXPECT_EQ(getClass("NSProxy")->superclass(), nullptr);
    EXPECT_EQ(getClass("NSObject")->superclass(), nullptr);

    auto smart = std::make_shared<SmartThermostat>();
    EXPECT_EQ(classOf(*smart), getClass("QVSmartThermostat"));
    EXPECT_TRUE(isKindOfClass(*smart, thermostat));
    // A class object's class is its metaclass, whose chain ends at the root class.
    EXPECT_TRUE(classOf(*thermostat)->isMetaClass());
    EXPECT_EQ(classOf(*thermostat)->instanceClass(), thermostat);
    // An object of a class nobody described gets one below its nearest described class.
    struct Unnamed : Thermostat {
        std::string className() const override { return "QVUnnamedThermostat"; }
    };
    Unnamed unnamed;
    EXPECT_EQ(classOf(unnamed)->superclass(), thermostat);
    EXPECT_EQ(getClass("QVUnnamedThermostat"), classOf(unnamed));
}

TEST(Classes, answer_their_class_unless_a_subclass_overrides_class)
{
    auto thermostat = std::make_shared<Thermostat>();
    EXPECT_EQ(msgSend<Class*>(thermostat, Selector("class")), getClass("QVThermostat"));
    Class* cls = getClass("QVThermostat");
    EXPECT_EQ(msgSend<Class*>(cls->object(), Selector("class")), cls);

    // A proxy may claim another class; the runtime class stays what it is.
    auto proxy = std::make_shared<ThermostatDelegateProxy>();
    Class* proxyClass = classOf(*proxy);
    // Done on the proxy's class with no snapshot taken, so the replacement is undone by hand at
    // the end. Sending class then answers the runtime class again.
    proxyClass->replaceMethod(Selector("class"),
                              functionImp([](const Id&) { return getClass("QVListener"); }), "#@:");
    EXPECT_EQ(msgSend<Class*>(proxy, Selector("class")), getClass("QVListener"));
    EXPECT_EQ(classOf(*proxy), getClass("QVThermostatDelegateProxy"));
    proxyClass->replaceMethod(Selector("class"),
                              functionImp([](const Id& self) { return classOf(*self); }), "#@:");
}

TEST(Messaging, converts_arguments_and_results_to_the_methods_types)
{
    auto thermostat = std::make_shared<Thermostat>();
    // The int argument is converted to the setter's double. Below, the double result is converted
    // back to int, and to a Value of 23.0.
    msgSend(thermostat, Selector("setTemperature:"), 23);
    EXPECT_EQ(thermostat->temperature(), 23.0);
    EXPECT_EQ(msgSend<int>(thermostat, Selector("temperature")), 23);
    EXPECT_EQ(sendWithValues(thermostat, Selector("temperature"), {}), ns::Value(23.0));
    // A struct result comes back by value; the exact numbers depend on Thermostat's method.
    Area area = msgSend<Area>(thermostat, Selector("coveredAreaWithMargin:"), 1.5);
    EXPECT_EQ(area.width, 13.0);
    EXPECT_EQ(area.y, -1.5);
    // A message to nobody does nothing and answers zero.
    EXPECT_EQ(msgSend<double>(nullptr, Selector("temperature")), 0.0);
    // A text where a number is wanted is a caller's error, said plainly.
    EXPECT_THROW(msgSend(thermostat, Selector("coveredAreaWithMargin:"), std::string("wide")),
                 ns::Exception);
}

TEST(Messaging, sends_delegate_messages_only_to_a_delegate_that_responds)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto listener = std::make_shared<Listener>();
    msgSend(thermostat, Selector("setDelegate:"), listener);
    EXPECT_EQ(msgSend<Id>(thermostat, Selector("delegate")), listener);
    thermostat->reach(30);
    EXPECT_EQ(listener->heard, std::vector<std::string>{"reached 30"});
    EXPECT_EQ(listener->lastThermostat, thermostat);
    EXPECT_FALSE(thermostat->shouldHeat());

    // A delegate without the methods is not sent them; the delegate is held weakly.
    auto plain = std::make_shared<ns::Object>();
    thermostat->setDelegateObject(plain);
    thermostat->reach(31);
    EXPECT_TRUE(thermostat->shouldHeat());
    // The thermostat holds its delegate weakly, so dropping the last strong reference leaves it
    // with none.
    plain.reset();
    EXPECT_EQ(thermostat->delegateObject(), nullptr);
}

TEST(MethodTables, add_replace_exchange_and_forwarding_entry)
{
    Class* smart = getClass("QVSmartThermostat");
    ClassSnapshot snapshot(*smart);
    Class* thermostat = getClass("QVThermostat");
    Selector reach("reach:");
    // A subclass may add a method it only inherits; a class may not add one it has.
    EXPECT_FALSE(thermostat->addMethod(reach, functionImp([](const Id&, double) {}), "v@:d"));
    EXPECT_EQ(smart->ownMethod(reach), nullptr);

    Selector shout("shout");
    Selector whisper("whisper");
    std::vector<std::string> said;
    ASSERT_TRUE(
        smart->addMethod(shout, functionImp([&](const Id&) { said.push_back("SHOUT"); }), "v@:"));
    ASSERT_TRUE(
        smart->addMethod(whisper, functionImp([&](const Id&) { said.push_back("psst"); }), "v@:"));
    auto device = std::make_shared<SmartThermostat>();
    // Swaps the two implementations, so shout now says "psst" and whisper says "SHOUT".
    exchangeImplementations(*smart->ownMethod(shout), *smart->ownMethod(whisper));
    msgSend(device, shout);
    msgSend(device, whisper);
    EXPECT_EQ(said, (std::vector<std::string>{"psst", "SHOUT"}));
    // replaceMethod answers the implementation it replaced. That is non-null here because shout
    // already had one.
    Imp previous =
        smart->replaceMethod(shout, functionImp([&](const Id&) { said.push_back("hi"); }), "v@:");
    EXPECT_NE(previous, nullptr);
    msgSend(device, shout);
    EXPECT_EQ(said.back(), "hi");

    // The forwarding entry is what an unknown selector leads to, and never counts as a method.
    Selector hum("hum");
    // Even after the forwarding entry is added as a method, instanceMethod finds it while
    // respondsToSelector still says no. Sending hum forwards, and Thermostat knows no signature
    // for it, so the send raises.
    EXPECT_EQ(smart->methodImplementation(hum), forwardingImp());
    ASSERT_TRUE(smart->addMethod(hum, forwardingImp(), "v@:"));
    EXPECT_NE(smart->instanceMethod(hum), nullptr);
    EXPECT_FALSE(smart->respondsToSelector(hum));
    EXPECT_FALSE(respondsToSelector(device, hum));
    EXPECT_THROW(msgSend(device, hum), ns::Exception);
}

TEST(MethodTables, property_attributes_name_accessors)
{
    Class* cls = getClass("QVSmartThermostat");
    ClassSnapshot snapshot(*cls);
    // The assertions below read dynamic, copy, the getter and the setter from this attribute
    // string. Adding a second property with an existing name is refused.
    ASSERT_TRUE(cls->addProperty("onBlock", "T@?,C,N,D,GonBlockNow,SsetOn:"));
    ASSERT_TRUE(cls->addProperty("quiet", "TB,N"));
    EXPECT_FALSE(cls->addProperty("quiet", "TB,N"));
    const Property* block = cls->property("onBlock");
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isDynamic());
    EXPECT_TRUE(block->isCopy());
    EXPECT_EQ(block->getter(), Selector("onBlockNow"));
    EXPECT_EQ(block->setter(), Selector("setOn:"));
    const Property* quiet = cls->property("quiet");
    EXPECT_FALSE(quiet->isDynamic());
    EXPECT_FALSE(quiet->isCopy());
    EXPECT_EQ(quiet->setter(), Selector("setQuiet:"));
    // Properties are inherited; the delegate's comes from the superclass's declaration.
    ASSERT_NE(cls->property("delegate"), nullptr);
    EXPECT_TRUE(cls->property("delegate")->isWeak());
}

// Classes of their own, so that nothing else messages them before the test does.
std::vector<std::string> g_initialized;

class Boiler : public ns::Object {
public:
    int pressure() const { return 2; }
    std::string className() const override { return "QVBoiler"; }
};

class SteamBoiler : public Boiler {
public:
    std::string className() const override { return "QVSteamBoiler"; }
};

// An immediately run lambda describes both classes at static initialization, Boiler first.
// SteamBoiler gets no builder and so no +initialize of its own.
const bool kBoilersDescribed = [] {
    describe<Boiler>("QVBoiler", [](ClassBuilder<Boiler>& boiler) {
        boiler.method<&Boiler::pressure>("pressure");
        boiler.classMethod("initialize", [](const Id& self) {
            // self is the class object being initialized. For SteamBoiler it is the subclass, so
            // the inherited method records that subclass's name.
            g_initialized.push_back(dynamic_cast<Class*>(self.get())->name());
        });
    });
    describe<SteamBoiler>("QVSteamBoiler");
    return true;
}();

TEST(Initialize, runs_once_per_class_superclass_first)
{
    ClassSnapshot boiler(*getClass("QVBoiler"));
    ClassSnapshot steamBoiler(*getClass("QVSteamBoiler"));
    g_initialized.clear();
    // The precondition that makes the count meaningful: nothing has messaged the subclass yet.
    ASSERT_FALSE(getClass("QVSteamBoiler")->isInitialized());
    auto steam = std::make_shared<SteamBoiler>();
    EXPECT_EQ(msgSend<int>(steam, Selector("pressure")), 2);
    msgSend(steam, Selector("pressure"));
    // By now Boiler was already initialized, superclass first, during the first message to the
    // subclass, so these later messages add no entry.
    msgSend(getClass("QVBoiler")->object(), Selector("class"));
    auto plain = std::make_shared<Boiler>();
    msgSend(plain, Selector("pressure"));
    // The subclass has no +initialize of its own: the inherited one runs for it, once.
    EXPECT_EQ(g_initialized, (std::vector<std::string>{"QVBoiler", "QVSteamBoiler"}));
    EXPECT_TRUE(getClass("QVSteamBoiler")->isInitialized());
}

TEST(Proxy, answers_with_a_block_else_the_weak_delegate_else_nothing)
{
    auto proxy = std::make_shared<ThermostatDelegateProxy>();
    auto listener = std::make_shared<Listener>();
    proxy->realDelegate.store(listener);
    auto thermostat = std::make_shared<Thermostat>();
    thermostat->setDelegateObject(proxy);

    // Only the delegate: it answers.
    thermostat->reach(25);
    EXPECT_FALSE(thermostat->shouldHeat());
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"reached 25", "asked"}));

    // A block for one selector wins over the delegate; the other still reaches the delegate.
    std::vector<double> blockHeard;
    // The block takes the thermostat and the temperature, the message's arguments without receiver
    // and selector, as forward arranges.
    proxy->blocks[kDidReach] =
        makeBlock([&](const std::shared_ptr<Thermostat>&, double temperature) {
            blockHeard.push_back(temperature);
        });
    thermostat->reach(26);
    EXPECT_EQ(blockHeard, std::vector<double>{26});
    // didReach went to the block, so the listener heard nothing new and still holds 2 entries.
    EXPECT_EQ(listener->heard.size(), 2u);
    // The block's true is copied back as the message's return value.
    proxy->blocks[kShouldHeat] = makeBlock([](const Id&) { return true; });
    EXPECT_TRUE(thermostat->shouldHeat());

    // Without the block and with the delegate gone, nobody answers: the proxy does not respond.
    proxy->blocks.clear();
    listener.reset();
    // No block and no live delegate, so the proxy does not respond. The thermostat then skips
    // didReach, and shouldHeat falls back to true.
    EXPECT_FALSE(respondsToSelector(proxy, kDidReach));
    thermostat->reach(27);
    EXPECT_TRUE(thermostat->shouldHeat());

    // A selector neither the protocol nor anyone knows: the exact unrecognised-selector text.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(proxy.get()));
    try {
        // defrost: is not declared and has no block, delegate or own method, so no signature is
        // found. The send ends in the unrecognised-selector text that refuse builds.
        msgSend(proxy, Selector("defrost:"), 3);
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.name(), "NSInvalidArgumentException");
        EXPECT_EQ(error.reason(), std::string("-[QVThermostatDelegateProxy defrost:]: unrecognized "
                                              "selector sent to instance ") +
                                      address);
    }
}

TEST(Forwarding, an_object_that_knows_no_signature_raises_the_platforms_text)
{
    auto thermostat = std::make_shared<Thermostat>();
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(thermostat.get()));
    try {
        msgSend(thermostat, Selector("defrost"));
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.reason(),
                  std::string("-[QVThermostat defrost]: unrecognized selector sent to instance ") +
                      address);
    }
    Class* cls = getClass("QVThermostat");
    // A class message prints the address of the Class itself, not of cls->object(), and uses the
    // "+[...] ... sent to class" form.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(cls));
    try {
        msgSend(cls->object(), Selector("defrost"));
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.reason(),
                  std::string("+[QVThermostat defrost]: unrecognized selector sent to class ") +
                      address);
    }
}

} // namespace
} // namespace rt::testing

namespace rt::testing {
namespace {

// Atomic because initialize runs on whichever thread sends the class its first message.
std::atomic<int> g_kettleInitializations{0};

class Kettle : public ns::Object {
public:
    int litres() const { return 1; }
    std::string className() const override { return "QVKettle"; }
};

const bool kKettleDescribed = describe<Kettle>("QVKettle", [](ClassBuilder<Kettle>& kettle) {
    kettle.method<&Kettle::litres>("litres");
    kettle.classMethod("initialize", [](const Id&) {
        // Slow enough that the other threads arrive while it runs.
        std::this_thread::yield();
        ++g_kettleInitializations;
    });
});

// Only this constant's address is used, as the association key shared by all threads.
const char kSharedKey = 0;

TEST(Threads, share_class_initialisation_messages_associations_and_weak_references)
{
    auto kettle = std::make_shared<Kettle>();
    auto shared = std::make_shared<Thermostat>();
    WeakReference weak(kettle);
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index) {
        // Four threads of 50 rounds each, with every send answering 1, give 200 in total.
        threads.emplace_back([&, index] {
            for (int round = 0; round < 50; ++round) {
                answered += msgSend<int>(kettle, Selector("litres"));
                // All threads overwrite the same key, so the final value can be any thread's
                // index; only its type is checked afterwards.
                setAssociatedObject(*shared, &kSharedKey, ns::Value(index),
                                    AssociationPolicy::Retain);
                (void)getAssociatedObject(*shared, &kSharedKey);
                if (Id loaded = weak.load())
                    (void)classOf(*loaded);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(g_kettleInitializations.load(), 1);
    EXPECT_EQ(answered.load(), 200);
    EXPECT_TRUE(getAssociatedObject(*shared, &kSharedKey).isInteger());

    // A weak reference read on another thread while its object goes reads it or nothing.
    std::thread reader([&] {
        for (int round = 0; round < 200; ++round) {
            if (Id loaded = weak.load()) {
                EXPECT_EQ(classOf(*loaded)->name(), "QVKettle");
            }
        }
    });
    kettle.reset();
    reader.join();
    // After the reset and the join, the weak reference must read null.
    EXPECT_EQ(weak.load(), nullptr);
}

} // namespace
} // namespace rt::testing
