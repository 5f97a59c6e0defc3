// Invocations made by example: the message sent to the grabber is recorded, aimed at the real
// target, and performed only when invoked; it keeps neither its arguments nor its target.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BlockUtils/Core/BUInvocationGrabber.h"
#include "BlockUtils/Core/NSInvocation+BlockUtils.h"
#include "foundation/Exception.h"
#include "runtime/AssertionHandler.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "testmain/LogCapture.h"

using namespace blockutils;

namespace {

// A target with an object property, set through key-value coding; it counts the sets it hears
// where the test can read them after it has gone.
class Shelf : public ns::Object, public std::enable_shared_from_this<Shelf> {
public:
    rt::Id item() const { return m_item; }
    // The only place heard and sets grow. The property registration below routes setValue:forKey:
    // with key "item" here.
    void setItem(const rt::Id& item)
    {
        m_item = item;
        ++*heard;
        ++sets;
    }
    // A fixed answer, so the test can tell a performed call (7) from the empty result seen while
    // recording.
    long count() const { return 7; }

    std::string className() const override { return "QVShelf"; }

    int sets = 0;
    // Shared, so the test can keep its own copy and read the count after the shelf is destroyed.
    std::shared_ptr<int> heard = std::make_shared<int>(0);
    /// What the shelf keeps of its own, an invocation aimed at it included.
    rt::InvocationRef kept;

private:
    rt::Id m_item;
};

// Registering at namespace-scope initialisation makes QVShelf's "item" property and "count" method
// reachable by selector before any test sends them.
const bool kShelfDescribed = rt::describe<Shelf>("QVShelf", [](rt::ClassBuilder<Shelf>& shelf) {
    shelf.property<&Shelf::item, &Shelf::setItem>("item", "T@,&,N");
    shelf.method<&Shelf::count>("count");
});

class Book : public ns::Object {
public:
    std::string className() const override { return "QVBook"; }
};

TEST(InvocationGrabber, records_a_message_that_keeps_neither_its_arguments_nor_its_target)
{
    enum class Before { Nothing, LetBookGo, LetShelfGo, RetainThenLetBookGo, KeepOnShelf };
    struct Case {
        const char* name;
        Before before;
        int setsHeard;
        bool bookSent;
    };
    // Letting the book go after recording leaves the set heard but the item nil, because arguments
    // are not retained until retainArguments. Letting the shelf go means nothing is heard. An
    // invocation held only by its own target does not keep that target alive.
    const Case cases[] = {
        {"argument kept", Before::Nothing, 1, true},
        {"argument let go", Before::LetBookGo, 1, false},
        {"target let go", Before::LetShelfGo, 0, false},
        {"retained before the argument was let go", Before::RetainThenLetBookGo, 1, true},
        {"kept by its own target, which is let go", Before::KeepOnShelf, 0, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto shelf = std::make_shared<Shelf>();
        std::weak_ptr<Shelf> watchShelf = shelf;
        // Copied before the shelf may be released, so the count stays readable.
        std::shared_ptr<int> heard = shelf->heard;
        auto book = std::make_shared<Book>();
        std::weak_ptr<Book> watchBook = book;
        // The send is only recorded: arguments 2 and 3 are the book and key, after the
        // invocation's target and selector slots.
        rt::InvocationRef invocation = bu_invocationWithTarget(shelf, [&](const rt::Id& grabber) {
            rt::msgSend(grabber, rt::Selector("setValue:forKey:"), book, std::string("item"));
        });
        ASSERT_NE(invocation, nullptr);
        EXPECT_EQ(*heard, 0) << "nothing is sent while recording";
        EXPECT_EQ(invocation->target(), shelf);
        EXPECT_EQ(invocation->selector(), rt::Selector("setValue:forKey:"));
        EXPECT_EQ(invocation->argument<rt::Id>(2), book);
        EXPECT_EQ(invocation->argument<std::string>(3), "item");

        switch (each.before) {
        case Before::Nothing: break;
        case Before::LetBookGo: book.reset(); break;
        case Before::LetShelfGo: shelf.reset(); break;
        case Before::RetainThenLetBookGo:
            invocation->retainArguments();
            book.reset();
            break;
        case Before::KeepOnShelf:
            shelf->kept = invocation;
            invocation.reset();
            shelf.reset();
            break;
        }
        bool shelfLetGo = each.before == Before::LetShelfGo || each.before == Before::KeepOnShelf;
        EXPECT_EQ(watchShelf.expired(), shelfLetGo) << "the invocation does not keep its target";
        // In the KeepOnShelf case the test's reference has been reset, so there is nothing left to
        // invoke.
        if (invocation)
            invocation->invoke();
        EXPECT_EQ(*heard, each.setsHeard);
        if (auto target = watchShelf.lock()) {
            EXPECT_EQ(target->item(), each.bookSent ? rt::Id(watchBook.lock()) : nullptr);
            EXPECT_EQ(invocation->argument<rt::Id>(2), target->item());
        } else {
            // If the shelf is gone, any invocation still held must report a nil target.
            EXPECT_EQ(invocation ? invocation->target() : nullptr, nullptr);
        }
    }

    auto shelf = std::make_shared<Shelf>();

    // A message's result inside the block is what an unsent invocation holds: nothing.
    long answered = -1;
    auto counted = bu_invocationWithTarget(shelf, [&](const rt::Id& grabber) {
        answered = rt::msgSend<long>(grabber, rt::Selector("count"));
    });
    // During recording the grabber answers the message with zero.
    EXPECT_EQ(answered, 0);
    counted->invoke();
    EXPECT_EQ(counted->returnValue<long>(), 7);
}

TEST(InvocationGrabber, nothing_sent_gives_nil_and_a_second_message_or_a_nil_block_asserts)
{
    auto shelf = std::make_shared<Shelf>();
    EXPECT_EQ(bu_invocationWithTarget(shelf, [](const rt::Id&) {}), nullptr);

    ns::testing::LogCapture log;
    try {
        // The second message trips the check that no invocation has yet been recorded, so it
        // raises and logs from the NSInvocation category file.
        bu_invocationWithTarget(shelf, [](const rt::Id& grabber) {
            rt::msgSend<long>(grabber, rt::Selector("count"));
            rt::msgSend<long>(grabber, rt::Selector("count"));
        });
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(error.reason(), "Invalid parameter not satisfying: self.invocation == nil");
    }
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().back().find("BlockUtils/Core/NSInvocation+BlockUtils:"),
              std::string::npos)
        << log.lines().back();

    try {
        // A nil block is reported under the class method's full name in the log.
        bu_invocationWithTarget(shelf, nullptr);
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.reason(), "Invalid parameter not satisfying: block != nil");
    }
    EXPECT_NE(log.lines().back().find("+[NSInvocation bu_invocationWithTarget:block:]"),
              std::string::npos)
        << log.lines().back();

    // A message the target has no method for is unrecognised, as for any proxy.
    EXPECT_THROW(
        bu_invocationWithTarget(
            shelf, [](const rt::Id& grabber) { rt::msgSend(grabber, rt::Selector("polish")); }),
        ns::Exception);
}

} // namespace
