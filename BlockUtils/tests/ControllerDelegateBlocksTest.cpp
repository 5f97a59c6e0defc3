// Composers, popovers, preview controllers and caches with blocks: the app's delegate is told
// first; a composer without one is dismissed by the library before its block runs; the preview's
// block has the last word; the cache's get-or-create calls its getter only on a miss.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "BlockUtils/UIKit/NSCache+BlockUtils.h"
#include "foundation/Cache.h"
#include "foundation/Format.h"
#include "foundation/Testing.h"
#include "messageui/MailComposeViewController.h"
#include "messageui/MessageComposeViewController.h"
#include "messageui/Outbox.h"
#include "quicklook/PreviewController.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/Automation.h"
#include "uikit/PopoverController.h"
#include "uikit/RuntimeTypes.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

using Log = std::vector<std::string>;

// Sent to the popover, the preview controller and the cache alike, to install the Listener as
// their real delegate.
const rt::Selector kSetDelegate("setDelegate:");
// Also the name under which Listener::composed is registered, so the composer's delegate message
// reaches it.
const rt::Selector kComposeFinished("messageComposeViewController:didFinishWithResult:");

// An app-style delegate of the controllers and the cache: logs and answers `answer`.
class Listener : public ns::Object, public std::enable_shared_from_this<Listener> {
public:
    // Keeps a reference to the fixture's log; the fixture declares log before listener, so the log
    // is built first and outlives the listener.
    explicit Listener(Log& log) : m_log(log) {}
    // Logs "real <result>", for example "real 1" for a Sent message composer.
    void composed(const rt::Id&, int result) { m_log.push_back(ns::format("real %d", result)); }
    bool shouldOpen(const rt::Id&, const rt::Id&, const rt::Id&)
    {
        m_log.push_back("real");
        return answer;
    }
    bool shouldDismiss(const rt::Id&)
    {
        m_log.push_back("real");
        return answer;
    }
    void evicted(const rt::Id&, const ns::Value& object)
    {
        m_log.push_back("real " + object.stringValue());
    }
    std::string className() const override { return "QVControllerListener"; }
    // Returned by both shouldOpen and shouldDismiss; the tests set it to false to see how a
    // block's YES combines with it.
    bool answer = true;

private:
    Log& m_log;
};

// Registers Listener's members under the delegate selectors at static initialization, so messages
// with those selectors reach them.
const bool kDescribed =
    rt::describe<Listener>("QVControllerListener", [](rt::ClassBuilder<Listener>& cls) {
        cls.method<&Listener::composed>(kComposeFinished.name());
        cls.method<&Listener::shouldOpen>("previewController:shouldOpenURL:forPreviewItem:");
        cls.method<&Listener::shouldDismiss>("popoverControllerShouldDismissPopover:");
        cls.method<&Listener::evicted>("cache:willEvictObject:");
    });

class ControllerDelegateBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A window with a plain root view controller, made key and visible, gives the composers
        // something to be presented from.
        window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
    }
    rt::BlockRef composeBlock()
    {
        // Returns a new block on each call; the block logs "block <result> composer", or "nil" in
        // place of "composer" when the controller argument is empty.
        return rt::makeBlock([this](const rt::Id& composer, int result) {
            log.push_back(ns::format("block %d %s", result, composer ? "composer" : "nil"));
        });
    }

    ns::testing::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    Log log;
    // Declared after log, whose reference it keeps.
    std::shared_ptr<Listener> listener = std::make_shared<Listener>(log);
};

} // namespace

TEST_F(ControllerDelegateBlocksTest,
       a_composer_with_a_delegate_stays_presented_else_it_is_dismissed)
{
    // Allows text sending, so make can return a controller; the next check asserts that it did.
    mf::Outbox::setCanSendText(true);
    auto root = window->rootViewController();
    {
        auto composer = mf::MessageComposeViewController::make();
        ASSERT_NE(composer, nullptr);
        // With a real delegate set, the block runs right after that delegate, and dismissing the
        // composer is left to it.
        rt::msgSend(composer, rt::Selector("setMessageComposeDelegate:"), rt::Id(listener));
        rt::msgSend(composer, rt::Selector("bu_setCompletionBlock:"), composeBlock());
        root->presentViewController(composer, false);
        ui::testing::waitForIdle();
        composer->finishWithResult(mf::MessageComposeResult::Sent);
        // Sent arrives as 1 for both: the delegate logs first, then the block, before any run loop
        // turn.
        EXPECT_EQ(log, (Log{"real 1", "block 1 composer"}))
            << "the delegate, then the block at once";
        ui::testing::waitForIdle();
        EXPECT_EQ(root->presentedViewController(), composer) << "dismissing is the delegate's";
        root->dismissViewControllerAnimated(false);
        ui::testing::waitForIdle();
    }
    log.clear();
    // Without a real delegate, whether only a block is set or the delegate is cleared explicitly,
    // the library dismisses the composer itself, and any block runs only once the dismissal is
    // done.
    for (bool withBlock : {true, false}) {
        auto composer = mf::MessageComposeViewController::make();
        // The dynamic delegate serves the composer, without a real delegate behind it.
        if (withBlock)
            rt::msgSend(composer, rt::Selector("bu_setCompletionBlock:"), composeBlock());
        else
            rt::msgSend(composer, rt::Selector("setMessageComposeDelegate:"), rt::Id());
        root->presentViewController(composer, false);
        ui::testing::waitForIdle();
        // Cancelled arrives as result 0.
        composer->finishWithResult(mf::MessageComposeResult::Cancelled);
        EXPECT_EQ(log, Log{}) << "the block waits for the dismissal";
        ui::testing::waitForIdle();
        EXPECT_EQ(root->presentedViewController(), nullptr) << "dismissed by the library";
        EXPECT_EQ(log, withBlock ? Log{"block 0 composer"} : Log{});
        log.clear();
    }
}

TEST_F(ControllerDelegateBlocksTest, a_mail_composer_block_gets_the_error_after_the_dismissal)
{
    mf::Outbox::setCanSendMail(true);
    auto root = window->rootViewController();
    auto composer = mf::MailComposeViewController::make();
    ASSERT_NE(composer, nullptr);
    rt::msgSend(composer, rt::Selector("bu_setCompletionBlock:"),
                rt::makeBlock([this](const rt::Id& mail, int result, const rt::Id& error) {
                    // dynamic_cast gives null when the error argument is empty or is not an
                    // ns::Error, and the block then logs "no error".
                    auto* failure = dynamic_cast<ns::Error*>(error.get());
                    log.push_back(
                        ns::format("block %d %s %s", result, mail ? "composer" : "nil",
                                   failure ? failure->localizedDescription().c_str() : "no error"));
                }));
    root->presentViewController(composer, false);
    ui::testing::waitForIdle();
    // Failed arrives as result 3, together with an error whose localized description the block
    // logs.
    composer->finishWithResult(mf::MailComposeResult::Failed);
    // As with a message composer that has no delegate, the block waits until the library's
    // dismissal has finished.
    EXPECT_EQ(log, Log{});
    ui::testing::waitForIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(log, (Log{"block 3 composer the mail could not be sent"}));
}

TEST_F(ControllerDelegateBlocksTest,
       popover_answers_combine_and_the_preview_block_has_the_last_word)
{
    auto popover = std::make_shared<ui::PopoverController>(std::make_shared<ui::ViewController>());
    // The proxy answers delegate messages for the popover; sending to it directly tests how the
    // answers combine, without any UI.
    rt::Id popoverProxy(bddynamicdelegate::bu_dynamicDelegate(popover));
    const rt::Selector shouldDismiss("popoverControllerShouldDismissPopover:");
    // With neither a delegate nor a block, the proxy answers YES.
    EXPECT_TRUE(rt::msgSend<bool>(popoverProxy, shouldDismiss, rt::Id(popover)));
    listener->answer = false;
    rt::msgSend(popover, kSetDelegate, rt::Id(listener));
    rt::msgSend(popover, rt::Selector("bu_setShouldDismissBlock:"),
                rt::makeBlock([this](const rt::Id&) {
                    log.push_back("block");
                    return true;
                }));
    // The real delegate says NO and the block says YES; both are asked, delegate first, and the
    // popover's combined answer is NO.
    EXPECT_FALSE(rt::msgSend<bool>(popoverProxy, shouldDismiss, rt::Id(popover)));
    EXPECT_EQ(log, (Log{"real", "block"}));
    log.clear();

    auto preview = std::make_shared<ql::PreviewController>();
    rt::Id previewProxy(bddynamicdelegate::bu_dynamicDelegate(preview));
    const rt::Selector shouldOpen("previewController:shouldOpenURL:forPreviewItem:");
    auto url = std::make_shared<ns::Object>();
    // With no delegate or block, the preview proxy answers YES even for an empty preview item.
    EXPECT_TRUE(
        rt::msgSend<bool>(previewProxy, shouldOpen, rt::Id(preview), rt::Id(url), rt::Id()));
    ui::ViewRef sourceView;
    // With nothing set, the frame query answers an empty Rect and the transition image query
    // answers null; the out-parameters are passed but not checked.
    ui::Rect frame = rt::msgSend<ui::Rect>(
        previewProxy, rt::Selector("previewController:frameForPreviewItem:inSourceView:"),
        rt::Id(preview), rt::Id(), &sourceView);
    EXPECT_EQ(frame, ui::Rect());
    ui::Rect contentRect;
    EXPECT_EQ(rt::msgSend<rt::Id>(
                  previewProxy,
                  rt::Selector("previewController:transitionImageForPreviewItem:contentRect:"),
                  rt::Id(preview), rt::Id(), &contentRect),
              nullptr);
    // The real delegate says NO, the block YES: the block's answer stands.
    rt::msgSend(preview, kSetDelegate, rt::Id(listener));
    rt::msgSend(preview, rt::Selector("bu_setShouldOpenURLForPreviewItem:"),
                rt::makeBlock([this](const rt::Id&, const rt::Id&, const rt::Id&) {
                    log.push_back("block");
                    return true;
                }));
    // Unlike the popover, the block's YES stands over the delegate's NO; both are still called, in
    // order.
    EXPECT_TRUE(
        rt::msgSend<bool>(previewProxy, shouldOpen, rt::Id(preview), rt::Id(url), rt::Id()));
    EXPECT_EQ(log, (Log{"real", "block"}));
}

TEST_F(ControllerDelegateBlocksTest, the_cache_getter_runs_on_a_miss_and_eviction_reaches_both)
{
    auto cache = std::make_shared<ns::Cache>();
    int calls = 0;
    // Counts calls, so the test can tell a miss, which calls the getter, from a hit, which does
    // not.
    auto getter = rt::makeBlock([&calls] {
        ++calls;
        return ns::Value("made");
    });
    // Miss: the getter's value is returned and also stored under "k".
    EXPECT_EQ(blockutils::bu_objectForKey(*cache, "k", getter).stringValue(), "made");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache->objectForKey("k").stringValue(), "made");
    // The same method reached by selector finds the stored value and does not call the getter.
    EXPECT_EQ(rt::msgSend<ns::Value>(cache, rt::Selector("bu_objectForKey:withGetter:"),
                                     ns::Value("k"), getter)
                  .stringValue(),
              "made");
    EXPECT_EQ(calls, 1) << "a hit does not call the getter";
    // On a miss, a null getter gives an absent value.
    EXPECT_TRUE(blockutils::bu_objectForKey(*cache, "none", nullptr).isAbsent());
    auto nothing = rt::makeBlock([] { return ns::Value(); });
    // A getter that answers an absent value stores nothing, so a later lookup of that key still
    // misses.
    EXPECT_TRUE(blockutils::bu_objectForKey(*cache, "nil", nothing).isAbsent());
    EXPECT_TRUE(cache->objectForKey("nil").isAbsent()) << "nothing stored";

    // With both a real delegate and an eviction block set, removing "k" reaches the delegate first
    // and then the block, each given the removed value.
    rt::msgSend(cache, kSetDelegate, rt::Id(listener));
    rt::msgSend(cache, rt::Selector("bu_setWillEvictBlock:"),
                rt::makeBlock([this](const rt::Id&, const ns::Value& object) {
                    log.push_back("block " + object.stringValue());
                }));
    cache->removeObjectForKey("k");
    EXPECT_EQ(log, (Log{"real made", "block made"}));
}
