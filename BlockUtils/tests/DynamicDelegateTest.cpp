// The dynamic delegate: one proxy per object and protocol, its class found by name, the answers
// it gives for blocks, its own methods and its real delegate, the class proxy, its texts, the
// selector-keyed block table, and the shared queue its proxies are made on.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "BlockUtils/DynamicDelegate/BDDynamicClassDelegate.h"
#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/DynamicDelegate/NSMapTable+BUAdditions.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "dispatch/Queue.h"
#include "runtime/Block.h"
#include "support/CollectionTesting.h"
#include "support/Gadgets.h"

using namespace blockutils::testing;
using namespace bddynamicdelegate;

namespace {

// The dynamic delegate class of gadgets: it answers "gadgetShouldGlow:" itself, asking the real
// delegate first and then its block.
class GadgetDynamicDelegate : public BDDynamicDelegate {
public:
    // Answers gadgetShouldGlow: by first taking the real delegate's answer, if it gives one, and
    // then letting a block set for the selector replace it; with neither, the answer falls back to
    // false. Traced from the block-wins test: the listener answers YES and logs "asked", then a
    // block answering NO logs "block", and the gadget gets NO.
    bool shouldGlow(const rt::Id& gadget)
    {
        std::optional<bool> answer = rt::askIfResponds<bool>(realDelegate(), kShouldGlow, gadget);
        if (rt::BlockRef block = blockImplementationForMethod(kShouldGlow))
            answer = rt::callBlock<bool>(block, gadget);
        return answer.value_or(false);
    }
    // Matches the name registered with rt::describe below; the tests compare
    // rt::classOf(...)->name() against these strings.
    std::string className() const override { return "BDDynamicQVGadgetDelegate"; }
};

// A dynamic delegate class one level further down.
class FancyGadgetDynamicDelegate : public GadgetDynamicDelegate {
public:
    // Overrides only the name and inherits shouldGlow. It is described without a builder, so it
    // registers no methods of its own.
    std::string className() const override { return "BDDynamicQVFancyGadgetDelegate"; }
};

// Runs once during static initialisation, before any test, so every class and protocol the tests
// look up by name exists. The bool only carries the lambda's one-time run.
const bool kDescribed = [] {
    rt::describe<GadgetDynamicDelegate>(
        "BDDynamicQVGadgetDelegate", [](rt::ClassBuilder<GadgetDynamicDelegate>& cls) {
            // Binds the member function to the selector's name, so runtime messages and
            // respondsToSelector: find gadgetShouldGlow: on proxies of this class.
            cls.method<&GadgetDynamicDelegate::shouldGlow>(kShouldGlow.name());
        });
    rt::describe<FancyGadgetDynamicDelegate>("BDDynamicQVFancyGadgetDelegate");
    // QVFancyGadget has a dynamic delegate class of its own, QVPlainGadget its superclass's.
    describeGadgetClass("QVFancyGadget", "QVGadget");
    describeGadgetClass("QVPlainGadget", "QVGadget");
    // QVWidget derives straight from NSObject and has no QVWidgetDelegate protocol described,
    // which the missing-protocol test relies on.
    describeGadgetClass("QVWidget", "NSObject");
    // The type strings given to optional() are what blocks set for these selectors are checked
    // against, as the signature test shows for gadgetShouldGlow:.
    rt::describeProtocol("QVGadgetDataSource", [](rt::ProtocolBuilder& protocol) {
        protocol.optional("numberOfPartsInGadget:", "q@:@");
    });
    // QVGadgetObserving fits neither the Delegate nor the DataSource naming, so its proxies stay
    // plain BDDynamicDelegate.
    rt::describeProtocol("QVGadgetObserving", [](rt::ProtocolBuilder& protocol) {
        protocol.optional(kDidChange.name(), "v@:@");
    });
    // QVBareGadgetDelegate declares both gadget selectors as optional. BareGadget proxies use it,
    // and conformsToProtocol: is checked against it.
    rt::describeProtocol("QVBareGadgetDelegate", [](rt::ProtocolBuilder& protocol) {
        protocol.optional(kShouldGlow.name(), "B@:@").optional(kDidChange.name(), "v@:@");
    });
    return true;
}();

// Shorthand for looking up a described protocol by name; the tests compare its results by pointer.
rt::Protocol* protocol(const char* name)
{
    return rt::getProtocol(name);
}

// Formats a pointer with %p, the form the descriptions and exception texts checked below print
// instance addresses in; 32 bytes hold the text of a 64-bit pointer.
std::string address(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Makes a gadgetShouldGlow:-shaped block that logs "block" and answers the given value. It
// captures calls by reference, so calls must outlive the block.
rt::BlockRef glowBlock(std::vector<std::string>& calls, bool answer)
{
    return rt::makeBlock([&calls, answer](const rt::Id&) {
        calls.push_back("block");
        return answer;
    });
}

// Checks the per-object, per-protocol cache: repeated calls return the same proxy, while another
// object or another protocol gets a new one.
TEST(DynamicDelegate, is_one_proxy_per_object_and_protocol)
{
    auto gadget = std::make_shared<Gadget>();
    auto other = std::make_shared<Gadget>();
    auto proxy = bu_dynamicDelegate(gadget);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(bu_dynamicDelegate(gadget), proxy);
    EXPECT_EQ(proxy->protocol(), protocol("QVGadgetDelegate"));
    EXPECT_NE(bu_dynamicDelegate(other), proxy);
    EXPECT_EQ(bu_dynamicDelegateForProtocol(gadget, protocol("QVGadgetDelegate")), proxy);
    // Through the runtime, too.
    EXPECT_EQ(rt::msgSend<rt::Id>(gadget, rt::Selector("bu_dynamicDelegate")), proxy);

    // Another protocol, another proxy; an existing proxy whatever class is asked for.
    auto dataSource = bu_dynamicDataSource(gadget);
    ASSERT_NE(dataSource, nullptr);
    EXPECT_NE(dataSource, proxy);
    EXPECT_EQ(dataSource->protocol(), protocol("QVGadgetDataSource"));
    // The cached proxy comes back even though a different class, the fancy one, is asked for here.
    EXPECT_EQ(bu_dynamicDelegateWithClass(gadget, rt::getClass("BDDynamicQVFancyGadgetDelegate"),
                                          protocol("QVGadgetDelegate")),
              proxy);

    // A class object has proxies of its own, apart from its instances'.
    rt::Id gadgetClass = rt::getClass("QVGadget")->object();
    // The class object gets a proxy distinct from any instance's, and its proxy class still comes
    // from QVGadget's name.
    auto classDelegate = bu_dynamicDelegate(gadgetClass);
    ASSERT_NE(classDelegate, nullptr);
    EXPECT_NE(classDelegate, proxy);
    EXPECT_EQ(bu_dynamicDelegate(gadgetClass), classDelegate);
    EXPECT_EQ(rt::classOf(*classDelegate)->name(), "BDDynamicQVGadgetDelegate");

    // The object keeps its proxy alive; the proxy does not keep the object.
    std::weak_ptr<BDDynamicDelegate> watched = proxy;
    // Releasing the test's own references first leaves the gadget as the proxy's only owner, so
    // freeing the gadget must free the proxy.
    proxy.reset();
    dataSource.reset();
    gadget.reset();
    EXPECT_TRUE(watched.expired());
}

// Each case pairs an object and a protocol with the proxy class expected: the class named for the
// nearest class in the object's hierarchy, or plain BDDynamicDelegate when no name matches.
TEST(DynamicDelegate, takes_the_class_named_after_the_nearest_class_that_has_one)
{
    struct Case {
        rt::Id object;
        const char* protocol;
        const char* expectedClass;
    };
    // QVPlainGadget has no proxy class of its own, so it takes its superclass QVGadget's;
    // QVFancyGadget has one.
    const Case cases[] = {
        {std::make_shared<Gadget>(), "QVGadgetDelegate", "BDDynamicQVGadgetDelegate"},
        {std::make_shared<Gadget>("QVPlainGadget"), "QVGadgetDelegate",
         "BDDynamicQVGadgetDelegate"},
        {std::make_shared<Gadget>("QVFancyGadget"), "QVGadgetDelegate",
         "BDDynamicQVFancyGadgetDelegate"},
        {std::make_shared<BareGadget>(), "QVBareGadgetDelegate", "BDDynamicDelegate"},
        // A data source class is looked for, and there is none.
        {std::make_shared<Gadget>(), "QVGadgetDataSource", "BDDynamicDelegate"},
        // A protocol named neither way gets the plain proxy.
        {std::make_shared<Gadget>(), "QVGadgetObserving", "BDDynamicDelegate"},
    };
    for (const Case& each : cases) {
        auto proxy = bu_dynamicDelegateForProtocol(each.object, protocol(each.protocol));
        // Streams the object's class name on failure, so the failing case can be told apart.
        ASSERT_NE(proxy, nullptr) << each.object->className();
        EXPECT_EQ(rt::classOf(*proxy)->name(), each.expectedClass)
            << each.object->className() << " for " << each.protocol;
        EXPECT_EQ(proxy->protocol(), protocol(each.protocol));
    }
    // bd_dynamicDelegateClass does the same walk directly: from QVPlainGadget with the suffix
    // "Delegate" it reaches BDDynamicQVGadgetDelegate.
    EXPECT_EQ(bd_dynamicDelegateClass(rt::getClass("QVPlainGadget"), "Delegate"),
              rt::getClass("BDDynamicQVGadgetDelegate"));
}

TEST(DynamicDelegate, responds_for_blocks_its_own_methods_and_a_real_delegate_within_the_protocol)
{
    auto gadget = std::make_shared<BareGadget>();
    auto proxy = bu_dynamicDelegate(gadget);
    ASSERT_NE(proxy, nullptr);
    // Taken as a runtime id, so the messages below go through runtime dispatch rather than C++
    // calls.
    rt::Id proxyId = proxy;

    // Neither block nor real delegate: NO, and a message sent anyway is dropped.
    EXPECT_FALSE(rt::respondsToSelector(proxyId, kShouldGlow));
    EXPECT_FALSE(rt::msgSend<bool>(proxyId, kShouldGlow, rt::Id(gadget)));

    // A block: YES, and the message runs it with its arguments and answers its result.
    std::vector<rt::Id> seen;
    // The block records its sender, so the test can see that the message's argument reached it
    // unchanged.
    proxy->implementMethod(kShouldGlow, rt::makeBlock([&seen](const rt::Id& sender) {
                               seen.push_back(sender);
                               return true;
                           }));
    EXPECT_TRUE(rt::respondsToSelector(proxyId, kShouldGlow));
    EXPECT_TRUE(rt::msgSend<bool>(proxyId, kShouldGlow, rt::Id(gadget)));
    EXPECT_EQ(seen, (std::vector<rt::Id>{gadget}));
    // Removing the block takes away both the positive answer and the stored block.
    proxy->removeBlockImplementationForMethod(kShouldGlow);
    EXPECT_FALSE(rt::respondsToSelector(proxyId, kShouldGlow));
    EXPECT_EQ(proxy->blockImplementationForMethod(kShouldGlow), nullptr);

    // Its own class's methods.
    EXPECT_TRUE(rt::respondsToSelector(proxyId, rt::Selector("implementMethod:withBlock:")));
    // A Gadget proxy is a BDDynamicQVGadgetDelegate, which defines gadgetShouldGlow: itself, so it
    // responds with neither a block nor a real delegate.
    auto gadgetProxy = bu_dynamicDelegate(std::make_shared<Gadget>());
    EXPECT_TRUE(rt::respondsToSelector(gadgetProxy, kShouldGlow));

    // A real delegate: YES for what it implements within the protocol only; a message outside
    // the protocol still reaches it when sent.
    auto listener = std::make_shared<GadgetListener>();
    proxy->setRealDelegate(listener);
    EXPECT_TRUE(rt::respondsToSelector(proxyId, kDidChange));
    // kUndeclared lies outside QVBareGadgetDelegate, so the answer is NO here. The listener's log
    // below still shows that both messages reached it.
    EXPECT_FALSE(rt::respondsToSelector(proxyId, kUndeclared));
    rt::msgSend(proxyId, kDidChange, rt::Id(gadget));
    rt::msgSend(proxyId, kUndeclared, rt::Id(gadget));
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"changed", "dropped"}));
}

// A block for a selector the proxy class does not implement is called instead of the real
// delegate. For gadgetShouldGlow:, which the class implements, shouldGlow above consults both.
TEST(DynamicDelegate, a_block_wins_over_the_real_delegate_unless_the_class_answers_itself)
{
    auto gadget = std::make_shared<Gadget>();
    auto proxy = bu_dynamicDelegate(gadget);
    auto listener = std::make_shared<GadgetListener>();
    listener->glows = true;
    proxy->setRealDelegate(listener);
    // The gadget sends its delegate messages to the proxy, so change() and shouldGlow() both go
    // through it.
    gadget->setDelegateObject(proxy);

    std::vector<std::string> calls;
    proxy->implementMethod(kDidChange,
                           rt::makeBlock([&calls](const rt::Id&) { calls.push_back("block"); }));
    EXPECT_TRUE(gadget->change());
    EXPECT_EQ(calls, (std::vector<std::string>{"block"}));
    EXPECT_TRUE(listener->heard.empty()) << "the real delegate is not called";

    // The dynamic delegate class implements "gadgetShouldGlow:": it asks both, the block last.
    proxy->implementMethod(kShouldGlow, glowBlock(calls, false));
    // The listener logs "asked" and answers YES, then the block answers NO and logs a second
    // "block"; the block's NO is what the gadget receives.
    EXPECT_EQ(gadget->shouldGlow(), false);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"asked"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"block", "block"}));
}

// Once the test releases the listener, realDelegate() reads null, so the proxy does not keep it
// alive, and block-backed answers keep working.
TEST(DynamicDelegate, a_released_real_delegate_leaves_the_blocks_working)
{
    auto gadget = std::make_shared<Gadget>("QVPlainGadget");
    auto proxy = bu_dynamicDelegate(gadget);
    gadget->setDelegateObject(proxy);
    auto listener = std::make_shared<GadgetListener>();
    proxy->setRealDelegate(listener);
    std::vector<std::string> calls;
    proxy->implementMethod(kDidChange,
                           rt::makeBlock([&calls](const rt::Id&) { calls.push_back("block"); }));

    listener.reset();
    EXPECT_EQ(proxy->realDelegate(), nullptr);
    EXPECT_TRUE(gadget->change());
    EXPECT_EQ(calls, (std::vector<std::string>{"block"}));
    // What only the real delegate answered is dropped: a protocol message sent anyway, too.
    proxy->removeBlockImplementationForMethod(kDidChange);
    // With no block and no real delegate left for gadgetDidChange:, change() reports false.
    EXPECT_FALSE(gadget->change());
    EXPECT_NO_THROW(rt::msgSend(rt::Id(proxy), kDidChange, rt::Id(gadget)));
    // The removed block did not run again, so its count stays at the one earlier call.
    EXPECT_EQ(calls.size(), 1u);
}

TEST(DynamicDelegate, class_questions_reach_the_class_proxy)
{
    auto gadget = std::make_shared<Gadget>();
    auto proxy = bu_dynamicDelegate(gadget);
    rt::Class* proxyClass = rt::getClass("BDDynamicQVGadgetDelegate");

    // "class" of a direct subclass of BDDynamicDelegate answers the class proxy, made once.
    rt::Id answered = rt::msgSend<rt::Id>(rt::Id(proxy), rt::Selector("class"));
    auto classProxy = std::dynamic_pointer_cast<BDDynamicClassDelegate>(answered);
    ASSERT_NE(classProxy, nullptr);
    // The proxy hands out the class proxy it made, so repeated class questions share one object.
    EXPECT_EQ(classProxy, proxy->classProxy());
    EXPECT_TRUE(classProxy->isClassProxy());
    EXPECT_EQ(classProxy->proxiedClass(), proxyClass);
    // The class proxy carries over the instance proxy's protocol.
    EXPECT_EQ(classProxy->protocol(), proxy->protocol());

    // It stands for the class: equality, hash, description, and messages it does not answer.
    EXPECT_TRUE(rt::msgSend<bool>(answered, rt::Selector("isEqual:"), proxyClass->object()));
    EXPECT_TRUE(rt::msgSend<bool>(answered, rt::Selector("isEqual:"), answered));
    EXPECT_FALSE(rt::msgSend<bool>(answered, rt::Selector("isEqual:"), rt::Id(gadget)));
    EXPECT_EQ(rt::msgSend<uintptr_t>(answered, rt::Selector("hash")),
              rt::msgSend<uintptr_t>(proxyClass->object(), rt::Selector("hash")));
    EXPECT_EQ(rt::msgSend<std::string>(answered, rt::Selector("description")),
              rt::msgSend<std::string>(proxyClass->object(), rt::Selector("description")));
    // instancesRespondToSelector: reflects the proxied class, which implements gadgetShouldGlow:.
    EXPECT_TRUE(
        rt::msgSend<bool>(answered, rt::Selector("instancesRespondToSelector:"), kShouldGlow));

    // Class methods of the protocol: blocks set through the dynamic delegate.
    EXPECT_FALSE(rt::respondsToSelector(answered, kGadgetsWanted));
    // Class-method blocks are set and removed through the instance proxy but answered by the class
    // proxy. A zero-argument block returning int64_t serves kGadgetsWanted here.
    proxy->implementClassMethod(kGadgetsWanted, rt::makeBlock([]() -> int64_t { return 7; }));
    EXPECT_TRUE(rt::respondsToSelector(answered, kGadgetsWanted));
    EXPECT_EQ(rt::msgSend<int64_t>(answered, kGadgetsWanted), 7);
    EXPECT_NE(proxy->blockImplementationForClassMethod(kGadgetsWanted), nullptr);
    proxy->removeBlockImplementationForClassMethod(kGadgetsWanted);
    EXPECT_FALSE(rt::respondsToSelector(answered, kGadgetsWanted));

    // The class proxy has no class proxy of its own.
    EXPECT_EQ(raised([&] { classProxy->implementClassMethod(kGadgetsWanted, nullptr); }),
              "NSInvalidArgumentException: -[BDDynamicClassDelegate "
              "implementClassMethod:withBlock:]: unrecognized selector sent to instance " +
                  address(classProxy.get()));

    // A deeper subclass answers its own class.
    auto fancy = bu_dynamicDelegate(std::make_shared<Gadget>("QVFancyGadget"));
    EXPECT_EQ(rt::msgSend<rt::Id>(rt::Id(fancy), rt::Selector("class")),
              rt::getClass("BDDynamicQVFancyGadgetDelegate")->object());
    // The plain BDDynamicDelegate also answers class with a class proxy.
    auto plain = bu_dynamicDelegate(std::make_shared<BareGadget>());
    EXPECT_NE(std::dynamic_pointer_cast<BDDynamicClassDelegate>(
                  rt::msgSend<rt::Id>(rt::Id(plain), rt::Selector("class"))),
              nullptr);
}

// Pins the description format, the unrecognized-selector text, protocol conformance, and equality
// by identity.
TEST(DynamicDelegate, describes_itself_and_refuses_unknown_messages_in_the_platforms_words)
{
    auto proxy = bu_dynamicDelegate(std::make_shared<BareGadget>());
    rt::Id proxyId = proxy;
    std::string expected =
        "<BDDynamicDelegate:" + address(proxy.get()) + "; protocol = QVBareGadgetDelegate>";
    EXPECT_EQ(proxy->description(), expected);
    EXPECT_EQ(rt::msgSend<std::string>(proxyId, rt::Selector("description")), expected);
    // The class object describes itself by its bare name, unlike an instance.
    EXPECT_EQ(rt::msgSend<std::string>(rt::getClass("BDDynamicDelegate")->object(),
                                       rt::Selector("description")),
              "BDDynamicDelegate");

    // An unknown selector with neither a block nor a real delegate raises the platform's text,
    // which names the proxy's class and address.
    EXPECT_EQ(raised([&] { rt::msgSend(proxyId, rt::Selector("frobnicate:"), 1); }),
              "NSInvalidArgumentException: -[BDDynamicDelegate frobnicate:]: unrecognized "
              "selector sent to instance " +
                  address(proxy.get()));

    // Conformance is to the proxy's own protocol only.
    EXPECT_TRUE(rt::conformsToProtocol(proxyId, protocol("QVBareGadgetDelegate")));
    EXPECT_FALSE(rt::conformsToProtocol(proxyId, protocol("QVGadgetDelegate")));
    // Equality is identity.
    EXPECT_TRUE(rt::msgSend<bool>(proxyId, rt::Selector("isEqual:"), proxyId));
    // Two proxies of the same class and protocol are still unequal.
    EXPECT_FALSE(rt::msgSend<bool>(proxyId, rt::Selector("isEqual:"),
                                   rt::Id(bu_dynamicDelegate(std::make_shared<BareGadget>()))));
}

// Blocks are checked against the protocol's declared signature when one exists, and a refused
// block leaves the earlier one in place.
TEST(DynamicDelegate, blocks_must_fit_the_declared_method_and_selectors_must_be_given)
{
    auto gadget = std::make_shared<BareGadget>();
    auto proxy = bu_dynamicDelegate(gadget);
    std::vector<std::string> calls;
    rt::BlockRef fitting = glowBlock(calls, true);
    proxy->implementMethod(kShouldGlow, fitting);

    // A block of other arguments is refused, and the earlier one stays.
    auto misfit = rt::makeBlock([](const rt::Id&, const rt::Id&) { return true; });
    EXPECT_EQ(raised([&] { proxy->implementMethod(kShouldGlow, misfit); }),
              "NSInvalidArgumentException: Attempted to create block invocation with "
              "incompatible signatures");
    EXPECT_EQ(proxy->blockImplementationForMethod(kShouldGlow), fitting);

    // A selector the protocol does not declare takes the block's own signature.
    rt::Selector undeclared("gadgetCountsParts:");
    // gadgetCountsParts: is not declared, so the block's signature defines the method. Traced: 21
    // goes in and the block answers 21 * 2 = 42.
    proxy->implementMethod(undeclared,
                           rt::makeBlock([](const rt::Id&, int64_t parts) { return parts * 2; }));
    EXPECT_EQ(rt::msgSend<int64_t>(rt::Id(proxy), undeclared, rt::Id(gadget), int64_t{21}), 42);

    // While the recording handler is in scope, assertion failures are collected instead of raised,
    // so both bad calls below return and their failures can be inspected.
    RecordingAssertionHandler handler;
    // A default-constructed Selector counts as NULL and trips the first assertion.
    proxy->implementMethod(rt::Selector(), fitting);
    // A block built with std::nullopt for its signature cannot be checked against anything, so it
    // trips the second assertion.
    auto unsigned_ = std::make_shared<rt::Block>([](rt::Invocation&) {}, std::nullopt);
    proxy->implementMethod(rt::Selector("gadgetHums:"), unsigned_);
    ASSERT_EQ(handler.failures().size(), 2u);
    const Failure& nullSelector = handler.failures()[0];
    EXPECT_EQ(nullSelector.selector, "-[BDDynamicDelegate implementMethod:withBlock:]");
    EXPECT_EQ(nullSelector.file, "BlockUtils/DynamicDelegate/BDDynamicDelegate");
    EXPECT_EQ(nullSelector.line, 181);
    EXPECT_EQ(nullSelector.description, "Attempt to implement or remove NULL selector");
    // rfind at position 0 checks that the description starts with the prefix.
    EXPECT_EQ(handler.failures()[1].description.rfind("Incompatible block: ", 0), 0u);
    // Nothing could call a block without a signature: it is not registered.
    EXPECT_FALSE(rt::respondsToSelector(proxy, rt::Selector("gadgetHums:")));
}

// A class with no protocol named after it gets no proxy, and the assertion text names the protocol
// name it tried.
TEST(DynamicDelegate, a_class_without_a_protocol_of_its_name_asks_for_one)
{
    auto widget = std::make_shared<BareGadget>("QVWidget");
    {
        RecordingAssertionHandler handler;
        // Under the recording handler, both lookups return null instead of raising.
        EXPECT_EQ(bu_dynamicDelegate(widget), nullptr);
        EXPECT_EQ(bu_dynamicDataSource(widget), nullptr);
        // One failure per call, in call order: delegate first, then data source.
        ASSERT_EQ(handler.failures().size(), 2u);
        const Failure& failure = handler.failures()[0];
        EXPECT_EQ(failure.selector, "bd_classProtocol");
        EXPECT_EQ(failure.file, "BlockUtils/DynamicDelegate/BDDynamicDelegate");
        EXPECT_EQ(failure.line, 311);
        EXPECT_EQ(failure.description, "Specify protocol explicitly: could not determine delegate "
                                       "protocol for class QVWidget (tried <QVWidgetDelegate>)");
        EXPECT_EQ(handler.failures()[1].description,
                  "Specify protocol explicitly: could not determine data source protocol for "
                  "class QVWidget (tried <QVWidgetDataSource>)");
    }
    // The platform's handler raises.
    EXPECT_EQ(raised([&] { bu_dynamicDelegate(widget); }),
              "NSInternalInconsistencyException: Specify protocol explicitly: could not determine "
              "delegate protocol for class QVWidget (tried <QVWidgetDelegate>)");
}

// Builds the table blocks are kept in and checks that it keys by selector: a selector remade from
// the same name finds the same entry, and setting again replaces rather than adds. The option
// values are checked exactly as given.
TEST(DynamicDelegate, block_table_is_keyed_by_selector)
{
    ns::MapTable table = buadditions::bu_selectorsToStrongObjectsMapTable();
    EXPECT_EQ(table.keyPointerFunctions().options(), 258u);
    EXPECT_EQ(table.valuePointerFunctions().options(), 0u);
    std::string name = "gadgetDidChange:";
    // The key is a fresh Selector built from a string, not kDidChange itself.
    buadditions::bu_setObject(table, ns::Value("first"), rt::Selector(name));
    // A selector made again from the same name is the same key.
    EXPECT_EQ(buadditions::bu_objectForSelector(table, kDidChange).value(), ns::Value("first"));
    buadditions::bu_setObject(table, ns::Value("second"), kDidChange);
    // The second value under the same selector replaces the first, leaving one entry.
    EXPECT_EQ(table.size(), 1u);
    EXPECT_NE(table.description().find("gadgetDidChange: -> second"), std::string::npos)
        << table.description();
    // A missing key gives a none value.
    EXPECT_TRUE(buadditions::bu_objectForSelector(table, kShouldGlow).isNone());
    buadditions::bu_removeObjectForSelector(table, kDidChange);
    EXPECT_TRUE(table.empty());
}

// Four threads ask for proxies for the same eight gadgets at once. Each gadget must get one proxy
// across all threads, and the eight proxies must all differ.
TEST(DynamicDelegate, threads_asking_at_once_get_one_proxy)
{
    std::vector<std::shared_ptr<Gadget>> gadgets;
    for (int each = 0; each < 8; ++each)
        gadgets.push_back(std::make_shared<Gadget>());
    constexpr int kThreads = 4;
    std::vector<std::vector<std::shared_ptr<BDDynamicDelegate>>> found(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            // A spin barrier: each thread counts itself in and waits until all four have, so their
            // lookups overlap.
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (const auto& gadget : gadgets)
                found[thread].push_back(bu_dynamicDelegate(gadget));
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Raw pointers are collected: if all four threads agree for each of the 8 gadgets, exactly 8
    // distinct entries remain.
    std::set<BDDynamicDelegate*> distinct;
    for (size_t index = 0; index < gadgets.size(); ++index) {
        for (int thread = 0; thread < kThreads; ++thread) {
            EXPECT_EQ(found[thread][index], found[0][index]);
            distinct.insert(found[thread][index].get());
        }
    }
    EXPECT_EQ(distinct.size(), gadgets.size());
}

// Finding an existing proxy must not wait on the shared queue, while making a new one must; a task
// that holds the queue tells the two apart.
TEST(DynamicDelegate, a_proxy_that_exists_is_found_without_waiting_for_the_queue)
{
    auto known = std::make_shared<Gadget>();
    auto proxy = bu_dynamicDelegate(known);
    auto fresh = std::make_shared<Gadget>();
    auto listener = std::make_shared<GadgetListener>();

    // The queue is held busy until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    // The queued task waits on the condition variable until release() sets released, holding the
    // queue busy.
    dispatch::async(bd_dynamicDelegateQueue(), [&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
    });
    auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };

    // What the swapped delegate setter does: find the proxy, set its real delegate.
    bu_dynamicDelegate(known)->setRealDelegate(listener);
    EXPECT_EQ(proxy->realDelegate(), listener) << "returned while the queue was busy";

    std::atomic<bool> asking{false};
    std::atomic<bool> made{false};
    std::thread maker([&] {
        asking = true;
        bu_dynamicDelegate(fresh);
        made = true;
    });
    // Spins until the maker thread has started asking. made still being false then shows that its
    // call waits behind the held task.
    while (!asking.load())
        std::this_thread::yield();
    EXPECT_FALSE(made.load()) << "a new proxy is made on the queue, after what holds it";
    release();
    // Releasing the queue lets the maker's work run, so join returns and made is true.
    maker.join();
    EXPECT_TRUE(made.load());
    EXPECT_NE(bu_dynamicDelegate(fresh), nullptr);
}

// A synchronous task on the proxy queue that asks for a proxy would wait on its own queue. The
// library aborts with a message naming the queue, which the death test checks in a child process.
TEST(DynamicDelegateDeathTest, asking_from_a_task_of_its_own_queue_aborts)
{
    // The threadsafe style re-runs the test binary for the death check, which suits a binary whose
    // earlier tests started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(bd_dynamicDelegateQueue()->label(), "BlockUtils.DynamicDelegate.Queue");
    auto gadget = std::make_shared<Gadget>();
    EXPECT_DEATH(dispatch::sync(bd_dynamicDelegateQueue(), [&] { bu_dynamicDelegate(gadget); }),
                 "BlockUtils.DynamicDelegate.Queue.*would never return");
}

} // namespace
