// A block standing in for a method: signatures read from the block's memory, the method
// signature derived from them, which pairs of signatures may be paired, and calls that carry
// arguments in and the result out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BlockUtils/DynamicDelegate/BDBlockInvocation.h"
#include "foundation/Exception.h"
#include "runtime/AssertionHandler.h"
#include "runtime/BoxedValue.h"
#include "runtime/Invocation.h"
#include "testmain/LogCapture.h"
#include "uikit/RuntimeTypes.h"

namespace {

rt::MethodSignatureRef signature(const char* types)
{
    return rt::MethodSignature::make(types);
}

// An invocation of `types` with a receiver and a selector, as a forwarded message arrives.
rt::InvocationRef incoming(const char* types)
{
    auto invocation = rt::Invocation::make(signature(types));
    invocation->setSelector(rt::Selector("delegateMessage:"));
    return invocation;
}

class RecordingHandler : public rt::AssertionHandler {
public:
    void handleFailureInMethod(rt::Selector, const rt::Id&, const std::string& file, long,
                               const std::string& description) override
    {
        seen.push_back(file + " " + description);
    }
    std::vector<std::string> seen;
};

TEST(BlockInvocation, reads_the_blocks_signature_and_derives_the_methods)
{
    auto unsignedBlock = std::make_shared<rt::Block>([](rt::Invocation&) {}, std::nullopt);
    EXPECT_EQ(BDBlockInvocation::typeSignatureForBlock(unsignedBlock), nullptr);
    EXPECT_EQ(BDBlockInvocation::methodSignatureForBlock(unsignedBlock), nullptr);

    struct Case {
        std::string blockTypes;
        rt::Block::Helpers helpers;
        std::vector<std::string> methodArguments;
        std::string methodTypes;
    };
    const Case cases[] = {
        {"v@?@", rt::Block::Helpers::Yes, {"@", ":", "@"}, "v@:@"},
        {"v@?@", rt::Block::Helpers::No, {"@", ":", "@"}, "v@:@"},
        // Frame offsets after each type are dropped.
        {"v24@?0@8^B16", rt::Block::Helpers::Yes, {"@", ":", "@", "^B"}, "v@:@^B"},
        {"q@?@{CGRect={CGPoint=dd}{CGSize=dd}}",
         rt::Block::Helpers::No,
         {"@", ":", "@", "{CGRect={CGPoint=dd}{CGSize=dd}}"},
         "q@:@{CGRect={CGPoint=dd}{CGSize=dd}}"},
    };
    for (const Case& each : cases) {
        auto block =
            std::make_shared<rt::Block>([](rt::Invocation&) {}, each.blockTypes, each.helpers);
        auto blockSignature = BDBlockInvocation::typeSignatureForBlock(block);
        ASSERT_NE(blockSignature, nullptr) << each.blockTypes;
        auto method = BDBlockInvocation::methodSignatureForBlock(block);
        ASSERT_NE(method, nullptr) << each.blockTypes;
        EXPECT_EQ(method->types(), each.methodTypes);
        std::vector<std::string> arguments;
        for (size_t index = 0; index < method->numberOfArguments(); ++index)
            arguments.push_back(method->argumentType(index));
        EXPECT_EQ(arguments, each.methodArguments) << each.blockTypes;
    }

    // A method's signature already (a selector at 1) comes back as it is; nothing from nothing.
    auto method = signature("v@:@");
    EXPECT_EQ(BDBlockInvocation::methodSignatureForBlockSignature(method), method);
    EXPECT_EQ(BDBlockInvocation::methodSignatureForBlockSignature(nullptr), nullptr);
    EXPECT_EQ(BDBlockInvocation::methodSignatureForBlockSignature(signature("v")), nullptr);
}

TEST(BlockInvocation, pairs_signatures_of_one_more_argument_with_the_same_kinds_and_sizes)
{
    struct Case {
        const char* first;
        const char* second;
        bool compatible;
    };
    const Case cases[] = {
        {"v@:@", "v@:@", true},
        {"v@:@", "v@?@", true},
        {"v@?@", "v@:@", true},                      // either order
        {"v@:@@\"NSString\"", "v@?@@", true},        // any two objects match
        {"B@:@", "v@?@", false},                     // the return types differ
        {"v@:@", "v@?@@", false},                    // same argument count, not equal
        {"v@:@i", "v@?@q", false},                   // integers of another kind
        {"v@:@{Small=ii}", "v@?@{Large=dd}", false}, // structures of different sizes
        {"{Small=ii}@:@", "{Large=dd}@?@", false},   // results of different sizes
        {"v@:@@@", "v@?@", false},                   // two arguments short: no reading past
        {"v@:", "v@?@@", false},
        {"v@:@{Pair=ii}", "v@?@{Twin=ii}", true}, // structures of one size
    };
    for (const Case& each : cases)
        EXPECT_EQ(BDBlockInvocation::isSignature(signature(each.first), signature(each.second)),
                  each.compatible)
            << each.first << " with " << each.second;
    EXPECT_FALSE(BDBlockInvocation::isSignature(nullptr, signature("v@:@")));
    EXPECT_FALSE(BDBlockInvocation::isSignature(signature("v@:@"), nullptr));
}

TEST(BlockInvocation, carries_arguments_in_and_the_result_out)
{
    std::vector<rt::Id> senders;
    auto doubler = rt::makeBlock([&senders](const rt::Id& sender, int count) -> long {
        senders.push_back(sender);
        return 2L * count;
    });
    BDBlockInvocation invocation(doubler);
    EXPECT_EQ(invocation.methodSignature()->types(), "q@:@i");
    EXPECT_EQ(invocation.blockSignature()->types(), "q@?@i");

    auto sender = std::make_shared<ns::Object>();
    auto message = incoming("q@:@i");
    message->setArgument(2, sender);
    message->setArgument(3, 21);
    invocation.invokeWithInvocation(message);
    EXPECT_EQ(message->returnValue<long>(), 42);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], sender);

    // Through the out-pointer only: an NSValue of the method's return type, the invocation's
    // own result untouched.
    auto second = incoming("q@:@i");
    second->setArgument(3, 5);
    rt::Id boxed;
    EXPECT_TRUE(invocation.invokeWithInvocation(second, &boxed));
    auto value = std::dynamic_pointer_cast<rt::EncodedValue>(boxed);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->objCType(), "q");
    EXPECT_EQ(value->value<long>(), 10);
    EXPECT_EQ(second->returnValue<long>(), 0);

    // A method returning nothing gives nil through the out-pointer.
    bool ran = false;
    BDBlockInvocation voidInvocation(rt::makeBlock([&ran](const rt::Id&) { ran = true; }));
    rt::Id result = sender;
    EXPECT_TRUE(voidInvocation.invokeWithInvocation(incoming("v@:@"), &result, true));
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, nullptr);

    // A rectangle reaches the block as it was sent.
    cg::Rect received;
    BDBlockInvocation rectInvocation(
        rt::makeBlock([&received](const rt::Id&, cg::Rect rect) { received = rect; }));
    auto rectMessage = incoming("v@:@{CGRect={CGPoint=dd}{CGSize=dd}}");
    const cg::Rect sent(1.5, -2.25, 320, 480.125);
    rectMessage->setArgument(3, sent);
    rectInvocation.invokeWithInvocation(rectMessage);
    EXPECT_EQ(received, sent);
}

TEST(BlockInvocation, refuses_an_incompatible_method_signature_and_a_mismatched_frame)
{
    auto block = rt::makeBlock([](const rt::Id&) {});
    auto method = signature("B@:@");
    try {
        BDBlockInvocation invocation(block, method);
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.name(), "NSInvalidArgumentException");
        EXPECT_EQ(error.reason(),
                  "Attempted to create block invocation with incompatible signatures");
        EXPECT_EQ(error.userInfo().get("incompatibleMethodSignature").asObject(), method);
    }
    BDBlockInvocation accepted(block, signature("v@:@"));
    EXPECT_EQ(accepted.methodSignature()->types(), "v@:@");

    // A call with an invocation of another signature, and a nil one, go to the assertion
    // handler; one that returns leaves the block uncalled.
    bool ran = false;
    BDBlockInvocation invocation(rt::makeBlock([&ran](const rt::Id&) { ran = true; }));
    {
        ns::testing::LogCapture log;
        EXPECT_THROW(invocation.invokeWithInvocation(incoming("v@:@@")), ns::Exception);
    }
    auto recording = std::make_shared<RecordingHandler>();
    rt::AssertionHandler::setCurrentHandler(recording);
    EXPECT_FALSE(invocation.invokeWithInvocation(incoming("v@:@@"), nullptr, true));
    EXPECT_FALSE(invocation.invokeWithInvocation(nullptr, nullptr, true));
    BDBlockInvocation fromNothing(nullptr);
    BDBlockInvocation unsignedBlock(
        std::make_shared<rt::Block>([](rt::Invocation&) {}, std::nullopt));
    rt::AssertionHandler::setCurrentHandler(nullptr);
    EXPECT_FALSE(ran);
    ASSERT_EQ(recording->seen.size(), 5u);
    const std::string file = "BlockUtils/DynamicDelegate/BDBlockInvocation ";
    EXPECT_EQ(recording->seen[0],
              file + "Attempted to invoke block invocation with incompatible frame");
    EXPECT_EQ(recording->seen[1], file + "Invalid parameter not satisfying: outerInv");
    EXPECT_EQ(recording->seen[2], file + "Invalid parameter not satisfying: block");
    EXPECT_EQ(recording->seen[3].rfind(file + "Incompatible block: ", 0), 0u) << recording->seen[3];
    EXPECT_EQ(recording->seen[4].rfind(file + "Incompatible block: ", 0), 0u) << recording->seen[4];
}

} // namespace
