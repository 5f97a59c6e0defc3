// The dynamic delegate machinery reached through the class runtime alone: this program names no
// function or class of the library, so what it finds was registered by the library's static
// initialisers and kept by linking the whole archive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Block.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "support/Gadgets.h"

using namespace blockutils::testing;

namespace {

// Everything is looked up by name through the runtime, so a class or method the library did not
// register shows here as a null lookup, not a link error.
TEST(RuntimeReach, finds_the_classes_and_the_category_methods_by_name)
{
    rt::Class* proxyClass = rt::getClass("BDDynamicDelegate");
    ASSERT_NE(proxyClass, nullptr);
    // The delegate proxy descends from NSProxy, and the class-delegate proxy from the delegate
    // proxy.
    EXPECT_EQ(proxyClass->superclass(), rt::getClass("NSProxy"));
    ASSERT_NE(rt::getClass("BDDynamicClassDelegate"), nullptr);
    EXPECT_EQ(rt::getClass("BDDynamicClassDelegate")->superclass(), proxyClass);
    EXPECT_NE(rt::getClass("_BUObserver"), nullptr);

    // The instance-side methods are checked through respondsToSelector on the root class; the
    // registering and linking ones through classMethod, since they are sent to classes.
    rt::Class* root = rt::getClass("NSObject");
    for (const char* selector :
         {"bu_dynamicDelegate", "bu_dynamicDataSource", "bu_dynamicDelegateForProtocol:",
          "bu_dynamicDelegateWithClass:forProtocol:", "bu_ensuredDynamicDelegate",
          "bu_ensuredDynamicDelegateForProtocol:"})
        EXPECT_TRUE(root->respondsToSelector(rt::Selector(selector))) << selector;
    for (const char* selector :
         {"bu_registerDynamicDelegate", "bu_registerDynamicDataSource",
          "bu_registerDynamicDelegateNamed:", "bu_registerDynamicDataSourceNamed:",
          "bu_registerDynamicDelegateNamed:forProtocol:", "bu_linkDelegateMethods:",
          "bu_linkDataSourceMethods:", "bu_linkProtocol:methods:"})
        EXPECT_NE(root->classMethod(rt::Selector(selector)), nullptr) << selector;
}

TEST(RuntimeReach, registers_links_and_routes_a_delegate_by_messages)
{
    rt::Class* gadgetClass = rt::getClass("QVGadget");
    gadgetClass->addProperty("bu_didChangeBlock", "T@?,C,N,D");
    // Registration and linking come before any instance sets its delegate, and the checks below
    // show the setter then installs the proxy.
    rt::msgSend(gadgetClass->object(), rt::Selector("bu_registerDynamicDelegate"));
    rt::msgSend(gadgetClass->object(), rt::Selector("bu_linkDelegateMethods:"),
                ns::Dictionary{{"bu_didChangeBlock", kDidChange.name()}});

    auto gadget = std::make_shared<Gadget>();
    auto listener = std::make_shared<GadgetListener>();
    rt::msgSend(gadget, rt::Selector("setDelegate:"), rt::Id(listener));
    // Reading the delegate back answers the proxy, not the listener; realDelegate reaches the
    // listener through it.
    rt::Id proxy = rt::msgSend<rt::Id>(gadget, rt::Selector("delegate"));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(rt::classOf(*proxy), rt::getClass("BDDynamicDelegate"));
    EXPECT_EQ(rt::msgSend<rt::Id>(gadget, rt::Selector("bu_dynamicDelegate")), proxy);
    EXPECT_EQ(rt::msgSend<rt::Id>(proxy, rt::Selector("realDelegate")), listener);

    std::vector<std::string> calls;
    rt::msgSend(gadget, rt::Selector("setBu_didChangeBlock:"),
                rt::Id(rt::makeBlock([&calls](const rt::Id&) { calls.push_back("block"); })));
    // The block set through the linked property answers the change, and the listener hears
    // nothing.
    EXPECT_TRUE(gadget->change());
    EXPECT_EQ(calls, (std::vector<std::string>{"block"}));
    EXPECT_TRUE(listener->heard.empty()) << "the block answers in place of the real delegate";
}

} // namespace
