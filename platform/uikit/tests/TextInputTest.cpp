/*
 * Tests text entry. It covers how a tap or becomeFirstResponder starts editing and raises the
 * shared keyboard with its notifications, how the keyboard's window takes the touches over the
 * area it covers, how typed and deleted text reaches the delegate as UTF-16 ranges, how the return
 * key and resigning end editing, and how a read-only text view finds and opens links.
 * FieldDelegate logs each delegate call as a string and can refuse to begin or end editing; it
 * always refuses an insertion of "x". Keyboard slides finish only after the manual clock is
 * advanced and the main loop drained, so the did-show and did-hide counts are checked after both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "testmain/NotificationSpy.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/GeometryValue.h"
#include "uikit/Keyboard.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"
#include "uikit/TouchDriver.h"
#include "uikit/URLSchemeRegistry.h"
#include "uikit/Window.h"

using namespace ui;
using ns::testing::NotificationSpy;

namespace {

// A delegate that records its calls and can refuse some of them.
class FieldDelegate : public TextFieldDelegate {
public:
    bool textFieldShouldBeginEditing(TextField&) override
    {
        // Logged before answering, so a refusal still shows in calls.
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override
    {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
    bool shouldChangeCharactersInRange(TextField&, ns::Range range,
                                       const std::string& replacement) override
    {
        // Written as "change location,length 'replacement'"; both numbers are UTF-16 units, as the
        // typing test shows.
        calls.push_back("change " + std::to_string(range.location) + "," +
                        std::to_string(range.length) + " '" + replacement + "'");
        // Only an exact "x" is refused; every other insertion or deletion is allowed.
        return replacement != "x";
    }
    bool textFieldShouldReturn(TextField&) override
    {
        calls.push_back("shouldReturn");
        return true;
    }
    std::vector<std::string> calls;
    bool allowBegin = true;
    bool allowEnd = true;
};

class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override { uitest::resetToolkit(); }

    // Outlives the fields' last events, which come when TearDown ends editing.
    uitest::EventLog events;
    std::shared_ptr<Window> window;
    ns::testing::ManualClock clock;
};

// The notification must carry userInfo with the end-frame key; that value is unpacked as a rect in
// screen coordinates.
Rect endFrame(const ns::Notification& notification)
{
    return GeometryValue::rectValue((*notification.userInfo())[kKeyboardFrameEndUserInfoKey]);
}

} // namespace

TEST_F(TextInputTest, a_tap_begins_editing_and_brings_up_the_keyboard_with_its_accessory)
{
    auto field = std::make_shared<TextField>(Rect(20, 100, 280, 31));
    auto accessory = std::make_shared<View>(Rect(0, 0, 320, 44));
    field->setInputAccessoryView(accessory);
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    window->addSubview(field);
    events.watch(*field, kControlEventAllEditingEvents);
    NotificationSpy willShow(kKeyboardWillShowNotification);
    NotificationSpy didShow(kKeyboardDidShowNotification);
    NotificationSpy began(kTextFieldTextDidBeginEditingNotification, field);

    // (100, 110) lies inside the field, which spans x 20 to 300 and y 100 to 131.
    TouchDriver(window).tap(Point{100, 110});
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldBegin", "didBegin"}));
    EXPECT_EQ(events.events(), (std::vector<std::string>{"EditingDidBegin"}));
    EXPECT_EQ(began.count(), 1u);

    ASSERT_EQ(willShow.count(), 1u);
    // The keyboard's 216 points plus the 44-point accessory make 260, starting at 568 − 260 = 308.
    EXPECT_EQ(endFrame(*willShow.last()), Rect(0, 568 - 216 - 44, 320, 260));
    EXPECT_EQ(Keyboard::shared().visibleHeight(), 260);
    EXPECT_EQ(accessory->window(), Keyboard::shared().window());
    // The accessory sits at the top of that frame, inside the keyboard's window.
    EXPECT_EQ(accessory->frame(), Rect(0, 308, 320, 44));
    EXPECT_EQ(didShow.count(), 0u) << "did-show waits for the slide";
    clock.advance(Keyboard::kAnimationDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(didShow.count(), 1u);

    // A refusing delegate keeps the field from editing.
    auto other = std::make_shared<TextField>(Rect(20, 200, 280, 31));
    auto refusing = std::make_shared<FieldDelegate>();
    refusing->allowBegin = false;
    other->setDelegate(refusing);
    window->addSubview(other);
    // The refused field returns false and the field already editing keeps first-responder status.
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
}

TEST_F(TextInputTest, the_keyboard_takes_the_touches_over_what_it_covers)
{
    auto field = std::make_shared<TextField>(Rect(20, 100, 280, 31));
    auto above = std::make_shared<Button>(Rect(20, 200, 100, 44));
    auto under = std::make_shared<Button>(Rect(20, 450, 100, 44));
    window->addSubview(field);
    window->addSubview(above);
    window->addSubview(under);
    ASSERT_TRUE(field->becomeFirstResponder());

    // Without an accessory the keyboard starts at 568 − 216 = 352. The button at 200 to 244 is
    // above it, and the one at 450 is under it.
    EXPECT_TRUE(ui::testing::tap(above));
    auto covered = ui::testing::tap(under);
    EXPECT_FALSE(covered);
    // The failed tap's message names the keyboard's host view, which is the view that got the
    // touch instead of the button.
    EXPECT_NE(covered.message().find(Keyboard::kHostViewClassName), std::string::npos)
        << covered.message();
    EXPECT_EQ(Window::windowAtScreenPoint(Point{160, 120}), window)
        << "the keyboard's window lets the touches through above the keyboard";
    field->resignFirstResponder();
    // Once the keyboard is gone, the same button takes the tap.
    EXPECT_TRUE(ui::testing::tap(under));
}

TEST_F(TextInputTest, typing_asks_the_delegate_with_utf16_ranges)
{
    auto field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    window->addSubview(field);
    events.watch(*field, kControlEventEditingChanged);
    NotificationSpy changed(kTextFieldTextDidChangeNotification, field);
    ASSERT_TRUE(field->becomeFirstResponder());
    delegate->calls.clear();

    // "你" is one UTF-16 unit, so it goes in at 0 and the next insertion point is 1.
    field->insertText("你");
    field->insertText("x"); // refused
    field->insertText("😀");
    field->insertText("a");
    // The refused "x" never reaches the text. The emoji takes units 1–2, so "a" goes in at 3.
    EXPECT_EQ(field->text(), "你😀a");
    // The first delete removes "a" as range 3,1. The second removes the whole emoji as range 1,2,
    // never half of a surrogate pair.
    field->deleteBackward();
    field->deleteBackward(); // the emoji is one character of two units
    EXPECT_EQ(field->text(), "你");
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"change 0,0 '你'", "change 1,0 'x'", "change 1,0 '😀'",
                                        "change 3,0 'a'", "change 3,1 ''", "change 1,2 ''"}));
    // Five accepted edits (three insertions and two deletions) each send one event and one
    // notification; the refused "x" sends neither.
    EXPECT_EQ(events.events().size(), 5u);
    EXPECT_EQ(changed.count(), 5u);

    field->setText("from code"); // no question, no event
    EXPECT_EQ(events.events().size(), 5u);

    field->setSecureTextEntry(true);
    field->setText("pé");
    // The description masks one bullet per character, so the two-character "pé" shows two bullets
    // even though é takes more than one byte.
    EXPECT_NE(field->description().find("'••'"), std::string::npos);
}

TEST_F(TextInputTest, the_return_key_ends_editing_when_some_target_listens)
{
    auto field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // shouldReturn allows it, but with no did-end-on-exit target the field stays first responder.
    field->insertText("\n");
    EXPECT_TRUE(field->isFirstResponder()) << "nobody listens for did-end-on-exit";

    int exits = 0;
    field->addAction([&](Control&) { ++exits; }, kControlEventEditingDidEndOnExit);
    field->insertText("\n");
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder());
    // Neither newline was inserted, so the text is still empty.
    EXPECT_EQ(field->text(), "") << "the return key types nothing";
}

TEST_F(TextInputTest, moving_between_fields_keeps_the_keyboard_and_resigning_hides_it)
{
    auto first = std::make_shared<TextField>(Rect(0, 0, 200, 30));
    auto second = std::make_shared<TextField>(Rect(0, 40, 200, 30));
    auto delegate = std::make_shared<FieldDelegate>();
    first->setDelegate(delegate);
    window->addSubview(first);
    window->addSubview(second);
    NotificationSpy willShow(kKeyboardWillShowNotification);
    NotificationSpy willHide(kKeyboardWillHideNotification);
    NotificationSpy didHide(kKeyboardDidHideNotification);

    ASSERT_TRUE(first->becomeFirstResponder());
    delegate->allowEnd = false;
    // The first field's shouldEnd refusal blocks the switch, so the second field cannot become
    // first responder.
    EXPECT_FALSE(second->becomeFirstResponder()) << "the first field refuses to end";
    delegate->allowEnd = true;
    ASSERT_TRUE(second->becomeFirstResponder());
    EXPECT_FALSE(first->isEditing());
    // Each field that becomes first responder posts will-show again, while the keyboard never
    // hides between them.
    EXPECT_EQ(willShow.count(), 2u);
    EXPECT_EQ(willHide.count(), 0u);

    delegate->allowEnd = false;
    ASSERT_TRUE(first->becomeFirstResponder());
    EXPECT_FALSE(window->endEditing(false)) << "the delegate still refuses";
    // Forcing ignores the delegate's refusal, ends editing and hides the keyboard.
    EXPECT_TRUE(window->endEditing(true)) << "unless forced";
    EXPECT_FALSE(Keyboard::shared().isVisible());
    ASSERT_EQ(willHide.count(), 1u);
    // The end frame of the hide starts at 568, below the bottom of the 568-point screen.
    EXPECT_EQ(endFrame(*willHide.last()).origin.y, 568);
    clock.advance(Keyboard::kAnimationDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(didHide.count(), 1u);

    // A field that leaves the screen takes its first-responder status with it.
    ASSERT_TRUE(second->becomeFirstResponder());
    // Removing the editing field from its window resigns it and hides the keyboard.
    second->removeFromSuperview();
    EXPECT_FALSE(second->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(TextInputTest, a_text_view_types_line_breaks_and_grows_its_content)
{
    struct Delegate : TextViewDelegate {
        bool shouldChangeTextInRange(TextView&, ns::Range, const std::string& text) override
        {
            // Only an exact "!" is refused.
            return text != "!";
        }
        // Records the full text after each accepted change, so a refused change adds no entry.
        void textViewDidChange(TextView& view) override { changes.push_back(view.text()); }
        std::vector<std::string> changes;
    };
    auto view = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    auto delegate = std::make_shared<Delegate>();
    view->setDelegate(delegate);
    view->setFont(Font::systemFont(17));
    window->addSubview(view);
    window->layoutIfNeeded();
    // Height of the empty view's content, used as the one-line baseline.
    double oneLine = view->contentSize().height;

    TouchDriver(window).tap(Point{50, 50});
    ASSERT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    view->insertText("one");
    view->insertText("\n");
    view->insertText("!");
    view->insertText("two");
    EXPECT_EQ(view->text(), "one\ntwo");
    EXPECT_EQ(delegate->changes, (std::vector<std::string>{"one", "one\n", "one\ntwo"}));
    // The second line adds more than 15 points with a 17-point font.
    EXPECT_GT(view->contentSize().height, oneLine + 15);
    view->deleteBackward();
    EXPECT_EQ(view->text(), "one\ntw");

    // Turning editing off resigns the view, blocks becomeFirstResponder and makes insertText do
    // nothing.
    view->setEditable(false);
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(view->becomeFirstResponder());
    view->insertText("ignored");
    EXPECT_EQ(view->text(), "one\ntw");
}

TEST_F(TextInputTest, a_read_only_text_view_finds_links_and_opens_the_tapped_one)
{
    struct Case {
        const char* text;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"见 http://a.example/x?y=1。", {"http://a.example/x?y=1"}},
        {"(see www.b.example/p), then HTTPS://c.example.",
         {"http://www.b.example/p", "HTTPS://c.example"}},
        {"no link: xhttp://d.example http:// www.", {}},
    };
    for (const Case& c : cases) {
        auto view = std::make_shared<TextView>(Rect(0, 0, 300, 60));
        view->setText(c.text);
        view->setDataDetectorTypes(DataDetectorTypes::Link);
        // Detection runs only once the view is read-only, even with the link type already set.
        EXPECT_TRUE(view->links().empty()) << "an editable view detects nothing";
        view->setEditable(false);
        std::vector<std::string> urls;
        for (const TextViewLink& link : view->links())
            urls.push_back(link.url);
        EXPECT_EQ(urls, c.urls) << c.text;
    }

    std::vector<std::string> opened;
    // The handler records each URL that is opened with the http scheme instead of opening it.
    URLSchemeRegistry::shared().registerHandler(
        "http", [&](const std::string& url) { opened.push_back(url); });
    auto view = std::make_shared<TextView>(Rect(0, 0, 300, 60));
    view->setFont(Font::systemFont(17));
    view->setText("http://a.example 后面的文字");
    view->setEditable(false);
    view->setDataDetectorTypes(DataDetectorTypes::Link);
    EXPECT_EQ(view->links().at(0).range, (ns::Range{0, 16}));
    window->addSubview(view);
    window->layoutIfNeeded();
    TouchDriver(window).tap(Point{260, 18});
    // The main loop is drained so that any deferred open runs before the check.
    ns::testing::drainMainLoop();
    EXPECT_TRUE(opened.empty()) << "a tap beside the link opens nothing";
    TouchDriver(window).tap(Point{30, 18});
    ns::testing::drainMainLoop();
    EXPECT_EQ(opened, std::vector<std::string>{"http://a.example"});
    // The handler captures the local vector by reference, so it is removed before that vector goes
    // away.
    URLSchemeRegistry::shared().unregisterHandler("http");
}
