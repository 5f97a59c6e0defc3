// Method signatures, invocations and blocks: what a block's memory says about its signature,
// sizes of the encoded types, arguments and results by index, and blocks as implementations.

#include <cstring>

#include <gtest/gtest.h>

#include "Thermostat.h"
#include "foundation/Exception.h"
#include "runtime/Block.h"
#include "runtime/BoxedValue.h"
#include "runtime/ClassSnapshot.h"
#include "runtime/Messaging.h"

namespace rt::testing {
namespace {

// The encoding of a structure of four doubles, 32 bytes with alignment 8, used below as a return
// and argument type.
constexpr const char* kRect = "{CGRect={CGPoint=dd}{CGSize=dd}}";

// Reads a block's signature from its memory, as the block utilities do: flag bit 30 says there
// is one; the descriptor's two leading words, and two helper words with flag bit 25, come first.
const char* signatureInLayout(const void* layout)
{
    // Mirrors the leading fields of a block literal, so that one memcpy reads them from the
    // layout.
    struct Literal {
        void* isa;
        int32_t flags;
        int32_t reserved;
        void* invoke;
        const uint64_t* descriptor;
    };
    Literal literal;
    std::memcpy(&literal, layout, sizeof literal);
    if (!(literal.flags & (1 << 30)))
        return nullptr;
    const uint64_t* word = literal.descriptor + 2;
    if (literal.flags & (1 << 25))
        word += 2;
    // The word found there holds the address of the signature's C string.
    return reinterpret_cast<const char*>(*word);
}

// The method signature a block stands for: its return type, receiver and selector, then its
// arguments after the block itself.
std::string methodTypesForBlock(const MethodSignature& block)
{
    // Index 0 of a block signature is the block itself. So "v@?@" becomes "v" + "@:" + "@", which
    // is "v@:@".
    std::string types = block.returnType() + "@:";
    for (size_t index = 1; index < block.numberOfArguments(); ++index)
        types += block.argumentType(index);
    return types;
}

TEST(Blocks, carry_their_signature_where_the_published_layout_has_it)
{
    struct Case {
        const char* signature;
        Block::Helpers helpers;
        const char* methodTypes;
    };
    const Case cases[] = {
        {"v@?@", Block::Helpers::Yes, "v@:@"},
        {"v@?@", Block::Helpers::No, "v@:@"},
        // Frame offsets after each type are dropped.
        {"v24@?0@8^B16", Block::Helpers::Yes, "v@:@^B"},
    };
    for (const auto& each : cases) {
        Block block([](Invocation&) {}, std::string(each.signature), each.helpers);
        const char* found = signatureInLayout(block.layout());
        ASSERT_NE(found, nullptr) << each.signature;
        EXPECT_STREQ(found, each.signature);
        auto signature = MethodSignature::make(found);
        EXPECT_EQ(methodTypesForBlock(*signature), each.methodTypes);
        // The method form has one more argument, because the receiver and selector take the place
        // of the block.
        EXPECT_EQ(MethodSignature::make(methodTypesForBlock(*signature))->numberOfArguments(),
                  signature->numberOfArguments() + 1);
    }
    // A block made without a signature leaves flag bit 30 clear.
    Block unsigned_([](Invocation&) {}, std::nullopt);
    EXPECT_EQ(signatureInLayout(unsigned_.layout()), nullptr);
    // A block made from a function takes its signature from the C++ types.
    auto made = makeBlock([](const Id&, bool*) {});
    // A void return, the block as "@?", the Id as "@" and the bool* as "^B".
    EXPECT_STREQ(signatureInLayout(made->layout()), "v@?@^B");
}

TEST(MethodSignatures, measure_the_encoded_types)
{
    // The frame offsets are skipped. This leaves three arguments (receiver, selector, one object)
    // and the structure as the return type, without its 24.
    auto rectMethod = MethodSignature::make(std::string(kRect) + "24@0:8@16");
    EXPECT_EQ(rectMethod->numberOfArguments(), 3u);
    EXPECT_EQ(rectMethod->methodReturnLength(), 32u);
    EXPECT_EQ(rectMethod->returnType(), kRect);
    EXPECT_EQ(rectMethod->argumentType(2), "@");
    // Signatures with and without frame offsets compare equal.
    EXPECT_TRUE(rectMethod->isEqual(*MethodSignature::make(std::string(kRect) + "@:@")));

    struct Case {
        const char* type;
        size_t size;
        size_t alignment;
    };
    const Case cases[] = {
        {"c", 1, 1},
        {"i", 4, 4},
        {"s", 2, 2},
        {"l", 4, 4},
        {"q", 8, 8},
        {"C", 1, 1},
        {"I", 4, 4},
        {"S", 2, 2},
        {"L", 4, 4},
        {"Q", 8, 8},
        {"f", 4, 4},
        {"d", 8, 8},
        {"B", 1, 1},
        {"v", 0, 1},
        {"@", 8, 8},
        {"#", 8, 8},
        {":", 8, 8},
        {"^{CGRect}", 8, 8},
        {"*", 8, 8},
        {"@?", 8, 8},
        {"{_NSRange=QQ}", 16, 8},
        {"{Mixed=cid}", 16, 8},
        {"{Packed=cc}", 2, 1},
    };
    for (const auto& each : cases) {
        // A value of 99 shows up in a failure if the call never writes the output.
        size_t size = 99;
        size_t alignment = 99;
        const char* rest = getSizeAndAlignment(each.type, &size, &alignment);
        EXPECT_EQ(size, each.size) << each.type;
        EXPECT_EQ(alignment, each.alignment) << each.type;
        // A returned pointer at '\0' shows that the whole type text was consumed.
        EXPECT_EQ(*rest, '\0') << each.type;
    }
    // "[4i]" starts with an unknown letter, "{Open" runs out before its '}', "x" is unknown, and
    // "{Empty}" is a fieldless structure outside a pointer.
    for (const char* bad : {"[4i]", "{Open", "x", "{Empty}"})
        EXPECT_THROW(MethodSignature::make(std::string("v@:") + bad), ns::Exception) << bad;
}

TEST(Invocations, round_trip_arguments_by_bytes_and_by_value)
{
    // Argument indexes: 0 receiver, 1 selector, 2 object, 3 rect, 4 "q", 5 "d", 6 "^B", 7
    // selector.
    auto signature = MethodSignature::make(std::string("B@:@") + kRect + "qd^B:");
    auto invocation = Invocation::make(signature);
    auto thermostat = std::make_shared<Thermostat>();
    Area rect{1, 2, 3, 4};
    bool flag = false;
    invocation->setTarget(thermostat);
    invocation->setSelector(Selector("place:in:count:scale:done:then:"));
    // A std::string goes into the object slot at index 2.
    invocation->setArgument(2, std::string("kitchen"));
    invocation->setArgument(3, rect);
    int64_t count = -7;
    // The void pointer form copies the slot's raw bytes, here the 8 bytes of an int64_t for "q".
    invocation->setArgument(static_cast<const void*>(&count), 4);
    // A float given for the "d" slot reads back as the double 2.5.
    invocation->setArgument(5, 2.5f);
    invocation->setArgument(6, &flag);
    invocation->setArgument(7, Selector("reach:"));
    invocation->setReturnValue(true);

    EXPECT_EQ(invocation->target(), thermostat);
    EXPECT_EQ(invocation->selector(), Selector("place:in:count:scale:done:then:"));
    EXPECT_EQ(invocation->argument<std::string>(2), "kitchen");
    EXPECT_EQ(invocation->argument<Area>(3).height, 4.0);
    EXPECT_EQ(invocation->argument<long>(4), -7);
    EXPECT_EQ(invocation->argument<double>(5), 2.5);
    EXPECT_EQ(invocation->argument<bool*>(6), &flag);
    EXPECT_EQ(invocation->argument<Selector>(7), Selector("reach:"));
    EXPECT_TRUE(invocation->returnValue<bool>());

    // Bytes copied from one frame to another arrive unchanged, as a forwarding proxy copies them.
    auto copy = Invocation::make(signature);
    // Each buffer is sized from the argument's encoded size, so the rect takes 32 bytes and the
    // object slots take 8.
    for (size_t index = 0; index < signature->numberOfArguments(); ++index) {
        std::vector<std::byte> buffer(signature->argument(index).size);
        invocation->getArgument(buffer.data(), index);
        copy->setArgument(static_cast<const void*>(buffer.data()), index);
    }
    EXPECT_EQ(copy->target(), thermostat);
    // The string stored at index 2 reads back as an ns::Value holding "kitchen".
    EXPECT_EQ(copy->argument<ns::Value>(2), ns::Value("kitchen"));
    Area copied{};
    copy->getArgument(&copied, 3);
    EXPECT_EQ(copied.x, 1.0);
    // The -7 copied into the "q" slot also reads back as an int.
    EXPECT_EQ(copy->argument<int>(4), -7);
    EXPECT_EQ(copy->argument<bool*>(6), &flag);
    // Out of range is a caller's error.
    EXPECT_THROW(invocation->argument<int>(8), ns::Exception);
}

TEST(Invocations, keep_object_arguments_only_once_asked_to)
{
    auto signature = MethodSignature::make("v@:@@");
    auto loose = Invocation::make(signature);
    auto kept = Invocation::make(signature);
    // retainArguments is called before any argument is set, so kept holds every object it is
    // given.
    kept->retainArguments();
    auto first = std::make_shared<Listener>();
    auto second = std::make_shared<Listener>();
    std::weak_ptr<Listener> watchFirst = first;
    loose->setArgument(2, first);
    kept->setArgument(2, second);
    // A value that had to be boxed lives with the invocation.
    loose->setArgument(3, ns::Dictionary{{"a", 1}});
    first.reset();
    second.reset();
    // The loose invocation did not keep first alive, so first ended and its slot reads as null.
    EXPECT_TRUE(watchFirst.expired());
    EXPECT_EQ(loose->argument<Id>(2), nullptr);
    // kept still holds second after the test drops its own pointer.
    ASSERT_NE(kept->argument<std::shared_ptr<Listener>>(2), nullptr);
    // The boxed dictionary stays readable even in the invocation that keeps no objects.
    EXPECT_EQ(loose->argument<ns::Dictionary>(3).get("a"), ns::Value(1));
}

TEST(Invocations, call_blocks_and_blocks_serve_as_methods)
{
    // The block's signature comes from the C++ types; callBlock gives 2 + 0.5.
    auto add = makeBlock([](int64_t a, double b) { return static_cast<double>(a) + b; });
    EXPECT_EQ(callBlock<double>(add, 2, 0.5), 2.5);
    // The invocation uses the block's own signature, in which index 0 is the block, so the
    // arguments start at 1; 40 + 2.0 gives 42.
    auto invocation = Invocation::make(MethodSignature::make(add->signature()));
    invocation->setArgument(1, 40);
    invocation->setArgument(2, 2.0);
    invocation->invokeWithTarget(add);
    EXPECT_EQ(invocation->returnValue<double>(), 42.0);

    Class* cls = getClass("QVSmartThermostat");
    // The snapshot undoes the two methods added below when the test ends.
    ClassSnapshot snapshot(*cls);
    // The block takes the receiver first and the method's single argument after it.
    auto boost = makeBlock([](const std::shared_ptr<Thermostat>& self, double by) {
        self->setTemperature(self->temperature() + by);
        return self->temperature();
    });
    ASSERT_TRUE(cls->addMethod(Selector("boost:"), implementationWithBlock(boost), "d@:d"));
    auto smart = std::make_shared<SmartThermostat>();
    // The expected 21.5 after a boost of 1.5 relies on a new SmartThermostat starting at 20.
    EXPECT_EQ(msgSend<double>(smart, Selector("boost:"), 1.5), 21.5);
    // A block that does not fit the method is refused when the method runs.
    ASSERT_TRUE(cls->addMethod(Selector("misfit:"),
                               implementationWithBlock(makeBlock([](const Id&) {})), "v@:q"));
    EXPECT_THROW(msgSend(smart, Selector("misfit:"), 1), ns::Exception);
    // Passing two arguments to a block that takes one int also throws.
    EXPECT_THROW(callBlock(makeBlock([](int) {}), 1, 2), ns::Exception);
}

TEST(Invocations, values_go_through_messages_boxed_and_unboxed)
{
    auto thermostat = std::make_shared<Thermostat>();
    // The string "18.5" is passed as an ns::Value and arrives as the double 18.5.
    sendWithValues(thermostat, Selector("setTemperature:"), {ns::Value("18.5")});
    EXPECT_EQ(thermostat->temperature(), 18.5);
    ns::Value area = sendWithValues(thermostat, Selector("coveredAreaWithMargin:"), {1});
    // A structure result comes back boxed in an EncodedValue that carries its type encoding.
    auto boxed = area.asObjectOf<EncodedValue>();
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->objCType(), "{Area=dddd}");
    EXPECT_EQ(boxed->value<Area>().width, 12.0);
    // Boxing and then unboxing a string gives it back. A boxed number is an NSNumber, and a boxed
    // array's class is a direct subclass of NSArray.
    EXPECT_EQ(BoxedValue::unbox(BoxedValue::box(ns::Value("text"))), ns::Value("text"));
    EXPECT_EQ(classOf(*BoxedValue::box(ns::Value(3)))->name(), "NSNumber");
    EXPECT_EQ(classOf(*BoxedValue::box(ns::Array{}))->superclass()->name(), "NSArray");
}

} // namespace
} // namespace rt::testing
