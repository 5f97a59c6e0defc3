// The block categories' start-up work in a program that names none of the platform classes: all
// twelve registrations have run, once, in their fixed order, and each class's delegate now goes
// through a dynamic delegate with its block properties linked.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "runtime/Class.h"
#include "runtime/Loading.h"

TEST(StartUpRegistrations, run_once_in_order_and_route_each_classs_delegate)
{
    struct Registration {
        const char* className;
        const char* delegateSetter;
        const char* linkedBlockSetter; // the setter of one of its block properties
    };
    const Registration registrations[] = {
        {"UIAlertView", "setDelegate:", "bu_setWillShowBlock:"},
        {"UIActionSheet", "setDelegate:", "bu_setDidDismissBlock:"},
        {"UITextField", "setDelegate:", "setBu_shouldReturnBlock:"},
        {"UITextView", "setDelegate:", "setBu_didChangeSelecionBlock:"},
        {"UIWebView", "setDelegate:", "bu_setShouldStartLoadBlock:"},
        {"MFMessageComposeViewController", "setMessageComposeDelegate:", "bu_setCompletionBlock:"},
        {"MFMailComposeViewController", "setMailComposeDelegate:", "bu_setCompletionBlock:"},
        {"UIPopoverController", "setDelegate:", "bu_setShouldDismissBlock:"},
        {"QLPreviewController", "setDelegate:", "bu_setFrameForPreviewItemInSourceView:"},
        {"UIImagePickerController", "setDelegate:", "setBu_didCancelBlock:"},
        {"NSCache", "setDelegate:", "bu_setWillEvictBlock:"},
        {"NSURLConnection", "setDelegate:", "bu_setFailureBlock:"},
    };

    // The twelve class names, in the order their registrations are expected to run.
    std::vector<std::string> expected;
    for (const auto& registration : registrations)
        expected.push_back(registration.className);
    std::vector<std::string> ran;
    // Other load entries are filtered out, so only the order and count of these twelve are
    // compared; a second run of any would add an entry and break the equality.
    for (const auto& name : rt::ranLoadEntries())
        if (std::find(expected.begin(), expected.end(), name) != expected.end())
            ran.push_back(name);
    EXPECT_EQ(ran, expected);

    for (const auto& registration : registrations) {
        SCOPED_TRACE(registration.className);
        rt::Class* cls = rt::getClass(registration.className);
        ASSERT_NE(cls, nullptr);
        // The class's delegate protocol, found by the Delegate name, must have a delegate info
        // record.
        rt::Protocol* protocol = bddynamicdelegate::bd_findClassProtocol(cls, "Delegate");
        ASSERT_NE(protocol, nullptr);
        const std::optional<BDDelegateInfo> record =
            bdblockdelegate::bu_delegateInfoForProtocol(*cls, protocol);
        ASSERT_TRUE(record.has_value());
        // The record names each class's own delegate setter, which for two of the classes is not
        // setDelegate:.
        EXPECT_EQ(record->setter, rt::Selector(registration.delegateSetter));
        // One linked block setter per class shows its block properties were linked.
        EXPECT_TRUE(cls->respondsToSelector(rt::Selector(registration.linkedBlockSetter)));
    }
}
