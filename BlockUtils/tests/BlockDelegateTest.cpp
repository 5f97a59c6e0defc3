// Delegate properties that go through a dynamic delegate: the swapped setter for a class's own,
// an inherited and a missing setter, the records that govern subclasses, and block properties
// linked to protocol methods with the checks on their declarations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "runtime/Associations.h"
#include "runtime/Block.h"
#include "runtime/ClassSnapshot.h"
#include "support/CollectionTesting.h"
#include "support/Gadgets.h"

using namespace blockutils::testing;
using namespace bdblockdelegate;

namespace {

// The tests compare each recorded Failure::file against this name.
constexpr const char* kSourceFile = "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate";
const rt::Selector kSetDelegate("setDelegate:");
// Registration keeps the class's previous setter implementation under this selector.
const rt::Selector kKeptSetter("bd_SetDelegate:");
const rt::Selector kDelegate("delegate");

// Declares a protocol that adopts NSObject and has the change and glow messages as optional
// methods. Every delegate protocol in these tests has this shape.
void describeProtocolFor(const std::string& name)
{
    rt::describeProtocol(name, [](rt::ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional(kDidChange.name(), "v@:@")
            .optional(kShouldGlow.name(), "B@:@");
    });
}

// The immediately invoked lambda runs once, at static initialization, so every class and protocol
// exists before the first fixture snapshots them.
const bool kDescribed = [] {
    // Own accessors: QVGadget (its own setter is swapped), QVToy (never registered, so that its
    // subclass QVToyCar inherits a plain setter; QVToyBoat stays as it was).
    describeGadgetClass("QVPlainGadget", "QVGadget");
    describeGadgetClass("QVFancyGadget", "QVGadget");
    describeGadgetClass("QVToy", "NSObject", OwnAccessors::Yes);
    describeGadgetClass("QVToyCar", "QVToy");
    describeGadgetClass("QVToyBoat", "QVToy");
    describeGadgetClass("QVKeptGadget", "NSObject", OwnAccessors::Yes);
    // Registering a class without naming a protocol uses the class name plus "Delegate". The
    // proxies and failure messages below expect exactly these names. QVGadgetObserving is the
    // second protocol that registration refuses.
    for (const char* name : {"QVFancyGadgetDelegate", "QVToyCarDelegate", "QVToyBoatDelegate",
                             "QVBareGadgetDelegate", "QVKeptGadgetDelegate", "QVGadgetObserving"})
        describeProtocolFor(name);
    return true;
}();

// Precondition: the name is already known to the runtime, since the looked-up pointer is
// dereferenced.
rt::Class& cls(const char* name)
{
    return *rt::getClass(name);
}

rt::Protocol* protocol(const char* name)
{
    return rt::getProtocol(name);
}

// Sends the delegate getter and downcasts the answer. The result is null when the stored delegate
// is not a BDDynamicDelegate, so the tests read null as "no proxy installed".
std::shared_ptr<BDDynamicDelegate> delegateOf(const rt::Id& object)
{
    return std::dynamic_pointer_cast<BDDynamicDelegate>(rt::msgSend<rt::Id>(object, kDelegate));
}

// Every test changes the test classes (registration, linking, added methods and properties) and
// puts them back afterwards, so the tests can run again in the same process.
class BlockDelegate : public ::testing::Test {
protected:
    // QVGadget registered, with its block properties linked; answers the setter the class had
    // before.
    rt::Imp registerGadget()
    {
        rt::Class& gadget = cls("QVGadget");
        // This is read before registration because it is the implementation the swap must keep
        // under kKeptSetter.
        rt::Imp ownSetter = gadget.ownMethod(kSetDelegate)->implementation();
        gadget.addProperty("bu_didChangeBlock", "T@?,C,N,D");
        // This attribute string names bu_SetShouldGlowBlock: as the custom setter, which the
        // block-property test sends.
        gadget.addProperty("bu_shouldGlowBlock", "T@?,C,N,D,Sbu_SetShouldGlowBlock:");
        // Registration comes before linking, because linking a class registered for nothing fails,
        // as the linking test shows.
        bu_registerDynamicDelegate(gadget);
        bu_linkDelegateMethods(gadget, ns::Dictionary{{"bu_didChangeBlock", kDidChange.name()},
                                                      {"bu_shouldGlowBlock", kShouldGlow.name()}});
        return ownSetter;
    }

private:
    // Member initializers run when the fixture is built, before the test body. Each snapshot
    // therefore captures its class before the test changes it.
    rt::ClassSnapshot m_gadget{cls("QVGadget")};
    rt::ClassSnapshot m_toy{cls("QVToy")};
    rt::ClassSnapshot m_toyCar{cls("QVToyCar")};
    rt::ClassSnapshot m_toyBoat{cls("QVToyBoat")};
    rt::ClassSnapshot m_bare{cls("QVBareGadget")};
    rt::ClassSnapshot m_kept{cls("QVKeptGadget")};
};

TEST_F(BlockDelegate, a_classes_own_setter_is_swapped_and_kept_under_its_bd_name)
{
    rt::Imp ownSetter = registerGadget();
    const std::optional<BDDelegateInfo> record =
        bu_delegateInfoForProtocol(cls("QVGadget"), protocol("QVGadgetDelegate"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->setter, kSetDelegate);
    EXPECT_EQ(record->bd_setter, kKeptSetter);
    EXPECT_EQ(record->getter, kDelegate);
    // The kept name now holds exactly what the class had before, so code calling it still reaches
    // the class's own storage.
    EXPECT_EQ(cls("QVGadget").ownMethod(kKeptSetter)->implementation(), ownSetter);

    auto gadget = std::make_shared<Gadget>();
    auto listener = std::make_shared<GadgetListener>();
    // The swapped setter installs the proxy as the stored delegate and makes listener the proxy's
    // real delegate.
    rt::msgSend(gadget, kSetDelegate, rt::Id(listener));
    auto proxy = delegateOf(gadget);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy, bddynamicdelegate::bu_dynamicDelegate(gadget));
    EXPECT_EQ(proxy->realDelegate(), listener);
    // setterCalls counts calls of the previous implementation. A count of 1 means it stored the
    // proxy once.
    EXPECT_EQ(gadget->setterCalls, 1) << "the previous setter stored the proxy once";
    // The platform's messages reach the assigned delegate through the proxy.
    EXPECT_TRUE(gadget->change());
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"changed"}));

    // Assigning again changes the real delegate only; the proxy never becomes its own.
    auto second = std::make_shared<GadgetListener>();
    // A second assignment only updates the proxy's real delegate. The stored proxy and setterCalls
    // stay the same.
    rt::msgSend(gadget, kSetDelegate, rt::Id(second));
    EXPECT_EQ(proxy->realDelegate(), second);
    // Assigning the proxy to itself leaves the real delegate null rather than a loop, and the
    // stored delegate stays the proxy.
    rt::msgSend(gadget, kSetDelegate, rt::Id(proxy));
    EXPECT_EQ(proxy->realDelegate(), nullptr);
    EXPECT_EQ(delegateOf(gadget), proxy);
    EXPECT_EQ(gadget->setterCalls, 1);

    // The kept setter stores what it is given.
    rt::msgSend(gadget, kKeptSetter, rt::Id(listener));
    // Unlike the swapped setter, the kept setter bypasses the proxy, so the getter now answers
    // listener itself.
    EXPECT_EQ(rt::msgSend<rt::Id>(gadget, kDelegate), listener);

    // Registering again changes nothing.
    rt::Imp swapped = cls("QVGadget").ownMethod(kSetDelegate)->implementation();
    bu_registerDynamicDelegate(cls("QVGadget"));
    // Both implementations stay the same after a second registration, so the swap is not applied
    // on top of itself.
    EXPECT_EQ(cls("QVGadget").ownMethod(kSetDelegate)->implementation(), swapped);
    EXPECT_EQ(cls("QVGadget").ownMethod(kKeptSetter)->implementation(), ownSetter);
    // Still one record after registering twice: the repeat added none.
    EXPECT_EQ(bu_delegateInfoByProtocol(cls("QVGadget"), false)->size(), 1u);
}

TEST_F(BlockDelegate, an_inherited_setter_is_kept_in_the_subclass_and_the_superclass_stays)
{
    // This is read from QVToy, which defines the setter that QVToyCar inherits.
    rt::Imp toySetter = cls("QVToy").ownMethod(kSetDelegate)->implementation();
    bu_registerDynamicDelegate(cls("QVToyCar"));
    ASSERT_NE(cls("QVToyCar").ownMethod(kSetDelegate), nullptr);
    EXPECT_NE(cls("QVToyCar").ownMethod(kSetDelegate)->implementation(), toySetter);
    // The subclass gets an own swapped setter, and QVToy's implementation is kept under the kept
    // name on the subclass only.
    EXPECT_EQ(cls("QVToyCar").ownMethod(kKeptSetter)->implementation(), toySetter);
    // The superclass and its other subclasses are as they were.
    EXPECT_EQ(cls("QVToy").ownMethod(kSetDelegate)->implementation(), toySetter);
    EXPECT_EQ(cls("QVToy").ownMethod(kKeptSetter), nullptr);
    // Nothing reaches QVToy, so its other subclass cannot even see the kept name.
    EXPECT_FALSE(cls("QVToyBoat").respondsToSelector(kKeptSetter));

    auto car = std::make_shared<Gadget>("QVToyCar");
    auto listener = std::make_shared<GadgetListener>();
    rt::msgSend(car, kSetDelegate, rt::Id(listener));
    auto proxy = delegateOf(car);
    ASSERT_NE(proxy, nullptr);
    // The proxy serves the protocol named after the registered subclass, not after QVToy.
    EXPECT_EQ(proxy->protocol(), protocol("QVToyCarDelegate"));
    EXPECT_EQ(proxy->realDelegate(), listener);
    // The inherited implementation, now called through the kept name, stored the proxy in the
    // shared storage.
    EXPECT_EQ(car->delegateObject(), proxy) << "the inherited setter stored the proxy";

    auto boat = std::make_shared<Gadget>("QVToyBoat");
    rt::msgSend(boat, kSetDelegate, rt::Id(listener));
    // QVToyBoat still runs QVToy's plain setter, so the listener is stored directly.
    EXPECT_EQ(boat->delegateObject(), listener);
}

TEST_F(BlockDelegate, a_class_without_setter_or_getter_gets_both_working_on_the_proxy_alone)
{
    rt::Class& bare = cls("QVBareGadget");
    // A class with no setter at all, so there is no previous implementation to keep.
    ASSERT_FALSE(bare.respondsToSelector(kSetDelegate));
    bu_registerDynamicDelegate(bare);
    EXPECT_TRUE(bare.respondsToSelector(kSetDelegate));
    EXPECT_TRUE(bare.respondsToSelector(kDelegate));
    // With nothing to keep, no kept name is added.
    EXPECT_FALSE(bare.respondsToSelector(kKeptSetter));

    auto gadget = std::make_shared<BareGadget>();
    // The added getter answers the proxy before any setter call, so the proxy exists from the
    // first read.
    auto proxy = delegateOf(gadget);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy, bddynamicdelegate::bu_dynamicDelegate(gadget));
    auto listener = std::make_shared<GadgetListener>();
    rt::msgSend(gadget, kSetDelegate, rt::Id(listener));
    EXPECT_EQ(proxy->realDelegate(), listener);
    EXPECT_EQ(delegateOf(gadget), proxy);
    // Ensuring returns the same proxy rather than creating another one.
    EXPECT_EQ(bdblockdelegate::bu_ensuredDynamicDelegate(gadget), proxy);
}

TEST_F(BlockDelegate, subclasses_are_governed_by_their_superclasss_record)
{
    registerGadget();
    auto plainRecord =
        bu_delegateInfoForProtocol(cls("QVPlainGadget"), protocol("QVGadgetDelegate"));
    ASSERT_TRUE(plainRecord.has_value());
    EXPECT_EQ(plainRecord->setter, kSetDelegate);
    EXPECT_EQ(plainRecord->getter, kDelegate);
    // The subclass's own table is empty: the record lives on QVGadget only.
    EXPECT_FALSE(bu_delegateInfoByProtocol(cls("QVPlainGadget"), false).has_value())
        << "records are not inherited";

    auto plain = std::make_shared<Gadget>("QVPlainGadget");
    // Ensuring a proxy stores it as the delegate object, even before any delegate has been
    // assigned.
    auto ensured = bu_ensuredDynamicDelegate(plain);
    ASSERT_NE(ensured, nullptr);
    EXPECT_EQ(plain->delegateObject(), ensured);
    auto listener = std::make_shared<GadgetListener>();
    rt::msgSend(plain, kSetDelegate, rt::Id(listener));
    EXPECT_EQ(ensured->realDelegate(), listener);
    EXPECT_TRUE(plain->change());
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"changed"}));

    // A subclass with a protocol of its own gets a proxy for that protocol.
    auto fancy = std::make_shared<Gadget>("QVFancyGadget");
    rt::msgSend(fancy, kSetDelegate, rt::Id(listener));
    ASSERT_NE(delegateOf(fancy), nullptr);
    // QVFancyGadget has its own protocol, so its proxy serves QVFancyGadgetDelegate instead of its
    // superclass's protocol.
    EXPECT_EQ(delegateOf(fancy)->protocol(), protocol("QVFancyGadgetDelegate"));
}

TEST_F(BlockDelegate, a_second_protocol_for_a_registered_delegate_is_refused_unchanged)
{
    registerGadget();
    rt::Imp setter = cls("QVGadget").ownMethod(kSetDelegate)->implementation();
    {
        // The handler lives only in this block, so its failure list covers just the refused
        // registration.
        RecordingAssertionHandler handler;
        bu_registerDynamicDelegateNamed(cls("QVGadget"), "delegate", protocol("QVGadgetObserving"));
        ASSERT_EQ(handler.failures().size(), 1u);
        EXPECT_EQ(handler.failures()[0].file, kSourceFile);
        EXPECT_EQ(handler.failures()[0].description,
                  "Delegate \"delegate\" of class QVGadget is registered for protocol "
                  "QVGadgetDelegate already; it cannot serve protocol QVGadgetObserving too");
    }
    // A refused registration leaves the swapped setter and the record table as they were.
    EXPECT_EQ(cls("QVGadget").ownMethod(kSetDelegate)->implementation(), setter);
    EXPECT_EQ(bu_delegateInfoByProtocol(cls("QVGadget"), false)->size(), 1u);

    // A kept name taken otherwise fails the swap: the empty record counts as no registration.
    rt::Class& kept = cls("QVKeptGadget");
    // An empty method occupies the kept name first, so registration cannot keep the previous
    // setter there.
    kept.addMethod(kKeptSetter, rt::makeImp([](const rt::Id&, rt::Invocation&) {}), "v@:@");
    bu_registerDynamicDelegate(kept);
    // The handler is created after registration, so the one failure it records comes from the
    // lookup below.
    RecordingAssertionHandler handler;
    EXPECT_FALSE(bu_delegateInfoForProtocol(kept, protocol("QVKeptGadgetDelegate")).has_value());
    ASSERT_EQ(handler.failures().size(), 1u);
    EXPECT_EQ(handler.failures()[0].description,
              "Class QVKeptGadget not assigned dynamic delegate for protocol "
              "QVKeptGadgetDelegate");
}

TEST_F(BlockDelegate, block_properties_read_and_write_the_proxys_block_for_their_method)
{
    registerGadget();
    auto gadget = std::make_shared<Gadget>();
    const rt::Selector didChangeBlock("bu_didChangeBlock");
    const rt::Selector setDidChangeBlock("setBu_didChangeBlock:");
    // This is the custom setter named in the property's attribute string, not the default setter
    // name.
    const rt::Selector setShouldGlowBlock("bu_SetShouldGlowBlock:");

    // Reading a block never set answers nil and installs the proxy.
    EXPECT_EQ(rt::msgSend<rt::Id>(gadget, didChangeBlock), nullptr);
    auto proxy = delegateOf(gadget);
    ASSERT_NE(proxy, nullptr);
    // The block getter went through the proxy, which installed it as the gadget's delegate.
    EXPECT_EQ(gadget->delegateObject(), proxy);

    std::vector<std::string> calls;
    auto block = rt::makeBlock([&calls](const rt::Id&) { calls.push_back("changed"); });
    rt::msgSend(gadget, setDidChangeBlock, rt::Id(block));
    EXPECT_EQ(rt::msgSend<rt::Id>(gadget, didChangeBlock), block);
    // The property stores the block on the proxy, keyed by the linked protocol method.
    EXPECT_EQ(proxy->blockImplementationForMethod(kDidChange), block);
    rt::msgSend(gadget, setShouldGlowBlock,
                rt::Id(rt::makeBlock([](const rt::Id&) { return true; })));
    // shouldGlow asks the proxy, which answers with the block's result.
    EXPECT_EQ(gadget->shouldGlow(), true);

    // Assigning nil keeps the proxy, and its blocks keep firing.
    rt::msgSend(gadget, kSetDelegate, rt::Id());
    EXPECT_EQ(delegateOf(gadget), proxy);
    EXPECT_TRUE(gadget->change());
    EXPECT_EQ(calls, (std::vector<std::string>{"changed"}));

    // Nil removes the block: the proxy then answers for its class and real delegate only.
    rt::msgSend(gadget, setDidChangeBlock, rt::Id());
    EXPECT_EQ(proxy->blockImplementationForMethod(kDidChange), nullptr);
    // With no block and no real delegate, the proxy stops responding to the method.
    EXPECT_FALSE(rt::respondsToSelector(proxy, kDidChange));
    auto listener = std::make_shared<GadgetListener>();
    rt::msgSend(gadget, kSetDelegate, rt::Id(listener));
    // Once a listener is assigned, the proxy responds again, on the listener's behalf.
    EXPECT_TRUE(rt::respondsToSelector(proxy, kDidChange));

    // A non-block value sent to a block setter raises, and the message mentions a block.
    EXPECT_NE(
        raised([&] { rt::msgSend(gadget, setDidChangeBlock, rt::Id(listener)); }).find("a block"),
        std::string::npos);
}

TEST_F(BlockDelegate, linking_checks_each_property_and_leaves_existing_accessors_alone)
{
    registerGadget();
    rt::Class& gadget = cls("QVGadget");
    gadget.addProperty("bu_storedBlock", "T@?,C,N,V_storedBlock");
    gadget.addProperty("bu_assignedBlock", "T@?,N,D");
    // This property has the same attributes as the linked ones, so it passes every check. Its
    // getter is added below, so linking must keep it.
    gadget.addProperty("bu_existingBlock", "T@?,C,N,D");
    rt::Imp existing = rt::makeImp([](const rt::Id&, rt::Invocation&) {});
    gadget.addMethod(rt::Selector("bu_existingBlock"), existing, "@@:");

    RecordingAssertionHandler handler;
    bu_linkDelegateMethods(gadget, ns::Dictionary{{"bu_missingBlock", kDidChange.name()},
                                                  {"bu_storedBlock", kDidChange.name()},
                                                  {"bu_assignedBlock", kDidChange.name()},
                                                  {"bu_existingBlock", kDidChange.name()}});
    struct Expected {
        long line;
        const char* description;
    };
    // Three failures, in the order of the checks: missing property, a backing variable instead of
    // dynamic, and no copy attribute. The fourth property raises nothing.
    const Expected expected[] = {
        {252, "Property \"bu_missingBlock\" does not exist on class QVGadget"},
        {255, "Property \"bu_storedBlock\" on class QVGadget must be backed with \"@dynamic\""},
        {259, "Property \"bu_assignedBlock\" on class QVGadget must be defined with the \"copy\" "
              "attribute"},
    };
    ASSERT_EQ(handler.failures().size(), std::size(expected));
    for (size_t index = 0; index < std::size(expected); ++index) {
        const Failure& failure = handler.failures()[index];
        EXPECT_EQ(failure.file, kSourceFile);
        EXPECT_EQ(failure.line, expected[index].line);
        EXPECT_EQ(failure.description, expected[index].description);
    }
    // A rejected property gets no setter, and the property with an existing getter gets no setter
    // either.
    EXPECT_FALSE(gadget.respondsToSelector(rt::Selector("setBu_storedBlock:")));
    EXPECT_FALSE(gadget.respondsToSelector(rt::Selector("setBu_existingBlock:")));
    EXPECT_EQ(gadget.ownMethod(rt::Selector("bu_existingBlock"))->implementation(), existing);

    // A class registered for nothing cannot link.
    rt::Class& boat = cls("QVToyBoat");
    boat.addProperty("bu_didChangeBlock", "T@?,C,N,D");
    // QVToyBoat was never registered, so the lookup for its protocol fails and nothing is linked.
    bu_linkDelegateMethods(boat, ns::Dictionary{{"bu_didChangeBlock", kDidChange.name()}});
    ASSERT_EQ(handler.failures().size(), std::size(expected) + 1);
    EXPECT_EQ(handler.failures().back().line, 231);
    EXPECT_EQ(handler.failures().back().description,
              "Class QVToyBoat not assigned dynamic delegate for protocol QVToyBoatDelegate");
}

TEST_F(BlockDelegate, delegates_and_block_properties_outlive_the_class_objects_associations)
{
    // The record tables are associations of the class objects, which anyone may remove; the
    // swapped setters and linked accessors must not depend on them.
    registerGadget();
    // QVToyCar adds the inherited-setter case to the removal check.
    bu_registerDynamicDelegate(cls("QVToyCar"));
    const rt::Selector setDidChangeBlock("setBu_didChangeBlock:");
    const rt::Selector didChangeBlock("bu_didChangeBlock");
    auto listener = std::make_shared<GadgetListener>();
    auto old = std::make_shared<Gadget>();
    rt::msgSend(old, kSetDelegate, rt::Id(listener));
    // These objects got their proxies before the removal, and fresh ones are made after it, so
    // both paths are checked.
    auto oldCar = std::make_shared<Gadget>("QVToyCar");
    rt::msgSend(oldCar, kSetDelegate, rt::Id(listener));

    for (const char* name : {"QVGadget", "QVToyCar"})
        rt::removeAssociatedObjects(cls(name));
    ASSERT_FALSE(bu_delegateInfoByProtocol(cls("QVGadget"), false).has_value());

    std::vector<std::string> calls;
    auto block = rt::makeBlock([&calls](const rt::Id&) { calls.push_back("block"); });
    auto fresh = std::make_shared<Gadget>();
    auto freshCar = std::make_shared<Gadget>("QVToyCar");
    for (const auto& gadget : {old, fresh, oldCar, freshCar}) {
        SCOPED_TRACE(gadget->className());
        auto second = std::make_shared<GadgetListener>();
        rt::msgSend(gadget, kSetDelegate, rt::Id(second));
        auto proxy = delegateOf(gadget);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->realDelegate(), second);
        EXPECT_TRUE(gadget->change());
        EXPECT_EQ(second->heard, (std::vector<std::string>{"changed"}));
    }
    // Only QVGadget has linked block properties, so only its two instances are checked here.
    for (const auto& gadget : {old, fresh}) {
        rt::msgSend(gadget, setDidChangeBlock, rt::Id(block));
        EXPECT_EQ(rt::msgSend<rt::Id>(gadget, didChangeBlock), block);
        EXPECT_TRUE(gadget->change());
    }
    // One block call for each change sent, on old and on fresh.
    EXPECT_EQ(calls, (std::vector<std::string>{"block", "block"}));
}

} // namespace
