// Text fields, text views and web views: each should-method combines the app's delegate and the
// block (YES without either, AND of both, the block runs even after a NO), and each did-method
// reaches the app's delegate before the block.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "foundation/Value.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"
#include "uikit/WebView.h"

namespace {

using Log = std::vector<std::string>;

const rt::Selector kDelegate("delegate");
const rt::Selector kSetDelegate("setDelegate:");

// The argument shapes of the three protocols' methods (after the sender).
enum class Shape { Sender, RangeText, ObjectRange, Request, Error };

// An app-style delegate for all three protocols: it logs each message and answers `answer`.
class Listener : public ns::Object, public std::enable_shared_from_this<Listener> {
public:
    // Serves every one-argument should-method: it logs a bare "real" and returns `answer`, so a
    // row's result can only be YES when this listener said YES.
    bool sender(const rt::Id&) { return note(); }
    // Logs the range and text it was given so the test can check that the delegate and the block
    // receive the same arguments; for example, `send` passes {2, 3} and "x", which gives "real 2 3
    // x".
    bool rangeText(const rt::Id&, ns::Range range, const std::string& text)
    {
        log.push_back(ns::format("real %zu %zu %s", static_cast<size_t>(range.location),
                                 static_cast<size_t>(range.length), text.c_str()));
        return answer;
    }
    bool objectRange(const rt::Id&, const ns::Value&, ns::Range) { return note(); }
    bool request(const rt::Id&, const rt::Id&, long) { return note(); }
    // The did-methods go through these two, which log like `note` but return nothing.
    void notice(const rt::Id&) { note(); }
    void error(const rt::Id&, const rt::Id&) { note(); }

    std::string className() const override { return "QVTextListener"; }

    // Blocks made by `blockFor` push into this same vector, so the relative order of delegate and
    // block shows up as the order of entries.
    Log log;
    // Defaults to YES; the should-test sets it for each row before the listener is assigned as
    // delegate.
    bool answer = true;

private:
    // Shared by every method except `rangeText`: one "real" entry per message received.
    bool note()
    {
        log.push_back("real");
        return answer;
    }
};

// One protocol method: the selector sent to the dynamic delegate, the object's setter that
// installs the matching block, the argument shape, and whether it returns BOOL (a should-method)
// or nothing (a did-method).
struct Method {
    const char* selector;
    // The setter names are used exactly as the objects declare them, since they are sent as
    // selectors.
    const char* setter; // the block property's setter
    Shape shape;
    bool should;
};

// The entry at index 4 is the change-characters method, which the last test picks out by position.
const std::vector<Method> kTextField = {
    {"textFieldShouldBeginEditing:", "setBu_shouldBeginEditingBlock:", Shape::Sender, true},
    {"textFieldDidBeginEditing:", "setBu_didBeginEditingBlock:", Shape::Sender, false},
    {"textFieldShouldEndEditing:", "setBu_shouldEndEditingBlock:", Shape::Sender, true},
    {"textFieldDidEndEditing:", "setBu_didEndEditingBlock:", Shape::Sender, false},
    {"textField:shouldChangeCharactersInRange:replacementString:",
     "setBu_shouldChangeCharactersInRangeWithReplacementStringBlock:", Shape::RangeText, true},
    {"textFieldShouldClear:", "setBu_shouldClearBlock:", Shape::Sender, true},
    {"textFieldShouldReturn:", "setBu_shouldReturnBlock:", Shape::Sender, true},
};
const std::vector<Method> kTextView = {
    {"textViewShouldBeginEditing:", "setBu_shouldBeginEditingBlock:", Shape::Sender, true},
    {"textViewDidBeginEditing:", "setBu_didBeginEditingBlock:", Shape::Sender, false},
    {"textViewShouldEndEditing:", "setBu_shouldEndEditingBlock:", Shape::Sender, true},
    {"textViewDidEndEditing:", "setBu_didEndEditingBlock:", Shape::Sender, false},
    {"textView:shouldChangeTextInRange:replacementText:",
     "setBu_shouldChangeCharactersInRangeWithReplacementTextBlock:", Shape::RangeText, true},
    {"textViewDidChange:", "setBu_didChangeBlock:", Shape::Sender, false},
    {"textViewDidChangeSelection:", "setBu_didChangeSelecionBlock:", Shape::Sender, false},
    {"textView:shouldInteractWithTextAttachment:inRange:",
     "setBu_shouldInteractWithTextAttachmentInRangeBlock:", Shape::ObjectRange, true},
    {"textView:shouldInteractWithURL:inRange:", "setBu_shouldInteractWithURLInRangeBlock:",
     Shape::ObjectRange, true},
};
const std::vector<Method> kWebView = {
    {"webView:shouldStartLoadWithRequest:navigationType:", "bu_setShouldStartLoadBlock:",
     Shape::Request, true},
    {"webViewDidStartLoad:", "bu_setDidStartLoadBlock:", Shape::Sender, false},
    {"webViewDidFinishLoad:", "bu_setDidFinishLoadBlock:", Shape::Sender, false},
    {"webView:didFailLoadWithError:", "bu_setDidFinishWithErrorBlock:", Shape::Error, false},
};

// Registers `Listener` as a runtime class with one implementation per table entry, chosen by shape
// and `should`, so the listener responds to every selector the tests send. The flag itself is
// never read; initialising it runs the registration before any test.
const bool kDescribed =
    rt::describe<Listener>("QVTextListener", [](rt::ClassBuilder<Listener>& cls) {
        for (const auto* methods : {&kTextField, &kTextView, &kWebView}) {
            for (const auto& m : *methods) {
                switch (m.shape) {
                case Shape::Sender:
                    // Sender is the only shape shared by should- and did-methods, so it is the
                    // only shape where `should` picks between a BOOL and a void implementation.
                    if (m.should)
                        cls.method<&Listener::sender>(m.selector);
                    else
                        cls.method<&Listener::notice>(m.selector);
                    break;
                case Shape::RangeText: cls.method<&Listener::rangeText>(m.selector); break;
                case Shape::ObjectRange: cls.method<&Listener::objectRange>(m.selector); break;
                case Shape::Request: cls.method<&Listener::request>(m.selector); break;
                case Shape::Error: cls.method<&Listener::error>(m.selector); break;
                }
            }
        }
        // Declares conformance to all three protocols, because the one listener serves as delegate
        // for fields, text views and web views alike.
        cls.conformsTo("UITextFieldDelegate");
        cls.conformsTo("UITextViewDelegate");
        cls.conformsTo("UIWebViewDelegate");
    });

// A block of the method's shape that logs "block" and answers `answer`.
rt::BlockRef blockFor(const Method& m, Log& log, bool answer)
{
    // Captures the log by reference, so each block must not be called after the `Listener` that
    // owns the log is gone; `answer` is captured by value.
    auto note = [&log, answer] {
        log.push_back("block");
        return answer;
    };
    switch (m.shape) {
    case Shape::Sender:
        // A should-block must return the BOOL that gets combined with the delegate's answer; a
        // did-block returns nothing.
        if (m.should)
            return rt::makeBlock([note](const rt::Id&) { return note(); });
        return rt::makeBlock([note](const rt::Id&) { note(); });
    case Shape::RangeText:
        return rt::makeBlock(
            [&log, answer](const rt::Id&, ns::Range range, const std::string& text) {
                log.push_back(ns::format("block %zu %zu %s", static_cast<size_t>(range.location),
                                         static_cast<size_t>(range.length), text.c_str()));
                return answer;
            });
    case Shape::ObjectRange:
        return rt::makeBlock([note](const rt::Id&, const ns::Value&, ns::Range) { return note(); });
    case Shape::Request:
        return rt::makeBlock([note](const rt::Id&, const rt::Id&, long) { return note(); });
    case Shape::Error: return rt::makeBlock([note](const rt::Id&, const rt::Id&) { note(); });
    }
    // Only reached for a value outside the enum; an empty block is returned then.
    return nullptr;
}

// Sends the method to the object's dynamic delegate as the platform would; answers its result
// (YES for a did-method).
bool send(const rt::Id& object, const Method& m)
{
    // Messages go to the object's dynamic delegate, not to its `delegate` property, the way the
    // platform calls it; that proxy is what calls the real delegate and the block.
    rt::Id delegate(bddynamicdelegate::bu_dynamicDelegate(object));
    rt::Selector selector(m.selector);
    // A fresh object that stands for the request or error argument; neither the listener nor the
    // blocks read it.
    auto other = std::make_shared<ns::Object>();
    switch (m.shape) {
    case Shape::Sender:
        if (m.should)
            return rt::msgSend<bool>(delegate, selector, object);
        rt::msgSend(delegate, selector, object);
        return true;
    case Shape::RangeText:
        // These fixed arguments are why the expected log entries read "2 3 x".
        return rt::msgSend<bool>(delegate, selector, object, ns::Range{2, 3}, std::string("x"));
    case Shape::ObjectRange:
        return rt::msgSend<bool>(delegate, selector, object, ns::Value("https://example.org"),
                                 ns::Range{0, 1});
    case Shape::Request: return rt::msgSend<bool>(delegate, selector, object, rt::Id(other), 0L);
    // A did-method returns YES only so that `send` has one return type; the did-test ignores the
    // value.
    case Shape::Error: rt::msgSend(delegate, selector, object, rt::Id(other)); return true;
    }
    return false;
}

// Pairs a display name for the trace with a factory and that class's method table; the factory
// gives each row a fresh object, so blocks and delegates never carry over between rows.
struct ClassCase {
    const char* name;
    std::function<rt::Id()> make;
    const std::vector<Method>* methods;
};

const ClassCase kClasses[] = {
    {"UITextField", [] { return rt::Id(std::make_shared<ui::TextField>()); }, &kTextField},
    {"UITextView", [] { return rt::Id(std::make_shared<ui::TextView>()); }, &kTextView},
    {"UIWebView", [] { return rt::Id(std::make_shared<ui::WebView>()); }, &kWebView},
};

} // namespace

TEST(TextDelegateBlocks, should_methods_combine_the_real_answer_and_the_block)
{
    struct Row {
        std::optional<bool> real;  // none: no delegate assigned
        std::optional<bool> block; // none: no block set
        bool expected;
    };
    // Nine combinations. The result is YES when neither part is present and otherwise the AND of
    // the parts that are present; for example {false, true} gives NO, yet the log still holds both
    // "real" and "block".
    const Row rows[] = {
        {{}, {}, true},       {{}, true, true},     {{}, false, false},
        {true, {}, true},     {false, {}, false},   {true, true, true},
        {true, false, false}, {false, true, false}, {false, false, false},
    };
    for (const auto& cls : kClasses) {
        for (const auto& m : *cls.methods) {
            if (!m.should)
                continue;
            for (const auto& row : rows) {
                SCOPED_TRACE(ns::format("%s %s real %d block %d", cls.name, m.selector,
                                        row.real ? int(*row.real) : -1,
                                        row.block ? int(*row.block) : -1));
                rt::Id object = cls.make();
                auto listener = std::make_shared<Listener>();
                Log& log = listener->log;
                // The block is installed before the delegate is assigned, yet the expected log
                // puts the delegate first, so the call order comes from the dynamic delegate and
                // not from the order of setup.
                if (row.block)
                    rt::msgSend(object, rt::Selector(m.setter), blockFor(m, log, *row.block));
                if (row.real) {
                    listener->answer = *row.real;
                    rt::msgSend(object, kSetDelegate, rt::Id(listener));
                }
                EXPECT_EQ(send(object, m), row.expected);
                Log expected;
                // Only change-text methods log their arguments; every other should-method logs the
                // bare word.
                bool ranges = m.shape == Shape::RangeText;
                if (row.real)
                    expected.push_back(ranges ? "real 2 3 x" : "real");
                if (row.block)
                    expected.push_back(ranges ? "block 2 3 x" : "block");
                EXPECT_EQ(log, expected) << "the delegate first, then the block, each once";
            }
        }
    }
}

TEST(TextDelegateBlocks, did_methods_reach_the_delegate_then_the_block)
{
    for (const auto& cls : kClasses) {
        for (const auto& m : *cls.methods) {
            if (m.should)
                continue;
            SCOPED_TRACE(ns::format("%s %s", cls.name, m.selector));
            rt::Id object = cls.make();
            auto listener = std::make_shared<Listener>();
            rt::msgSend(object, rt::Selector(m.setter), blockFor(m, listener->log, true));
            rt::msgSend(object, kSetDelegate, rt::Id(listener));
            // Reading the `delegate` property gives back the dynamic delegate rather than the
            // listener; `realDelegate` gives the listener back.
            auto proxy = std::dynamic_pointer_cast<BDDynamicDelegate>(
                rt::msgSend<rt::Id>(object, kDelegate));
            ASSERT_NE(proxy, nullptr) << "the delegate reads back the dynamic delegate";
            EXPECT_EQ(proxy->realDelegate(), rt::Id(listener));
            send(object, m);
            EXPECT_EQ(listener->log, (Log{"real", "block"}));
            // Without a block the delegate alone hears it; without either nothing happens.
            rt::msgSend(object, rt::Selector(m.setter), rt::BlockRef());
            listener->log.clear();
            send(object, m);
            EXPECT_EQ(listener->log, (Log{"real"}));
        }
    }
}

TEST(TextDelegateBlocks, a_text_field_refuses_a_change_its_delegate_refuses)
{
    auto field = std::make_shared<ui::TextField>();
    // If the change were allowed, replacing {0, 1} with "j" would turn "hello" into "jello".
    field->setText("hello");
    auto listener = std::make_shared<Listener>();
    // The delegate says NO while the block says YES, so the AND is NO; both are still called, and
    // they receive the field's own arguments 0, 1 and "j".
    listener->answer = false;
    rt::msgSend(field,
                rt::Selector("setBu_shouldChangeCharactersInRangeWithReplacementStringBlock:"),
                blockFor(kTextField[4], listener->log, true));
    rt::msgSend(field, kSetDelegate, rt::Id(listener));
    EXPECT_FALSE(field->replaceCharacters(ns::Range{0, 1}, "j"));
    EXPECT_EQ(field->text(), "hello");
    EXPECT_EQ(listener->log, (Log{"real 0 1 j", "block 0 1 j"}));
}
