/*
 * Checks NotificationCenter. Observers register by name, by sender, or by neither, and receive
 * matching posts in registration order. Removal by token or by owner takes effect even in the
 * middle of a delivery, while an observer added during a delivery waits for the next post.
 * Observers bound to an owner object stop being called once the owner is gone, delivery happens on
 * the posting thread, and concurrent posting and subscribing must keep every count exact. Sender
 * and Listener serve as senders and owners.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/Thread.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"

using ns::Notification;
using ns::NotificationCenter;

namespace {

// A plain object used only for its identity, as a sender or an owner.
class Sender : public ns::Object {};

// An observer bound to its own lifetime that unsubscribes in its destructor, as app objects do.
class Listener : public ns::Object {
public:
    explicit Listener(NotificationCenter& center) : m_center(center) {}
    // Unsubscribes every registration made with this object as observer, so the center never calls
    // it after destruction.
    ~Listener() override { m_center.removeObserver(this); }
    void onNotification(const Notification& notification)
    {
        received.push_back(notification.name());
    }
    std::vector<std::string> received;

private:
    NotificationCenter& m_center;
};

} // namespace

TEST(NotificationCenter, delivers_by_name_and_sender_in_registration_order)
{
    NotificationCenter center;
    auto sheet = std::make_shared<Sender>();
    auto otherSheet = std::make_shared<Sender>();
    std::vector<std::string> calls;
    // No name and no sender: this observer matches every post.
    auto any = center.addObserver(
        std::nullopt, nullptr, [&](const Notification& n) { calls.push_back("any:" + n.name()); });
    auto fromSheet = center.addObserver("Done", sheet, [&](const Notification& n) {
        calls.push_back("sheet:" + n.name());
        EXPECT_EQ(n.object(), sheet);
        ASSERT_TRUE(n.userInfo().has_value());
        EXPECT_EQ(n.userInfo()->get("tag").integerValue(), 3);
    });
    auto byName = center.addObserver(
        "Done", nullptr, [&](const Notification& n) { calls.push_back("done:" + n.name()); });

    center.post("Done", sheet, ns::Dictionary{{"tag", 3}});
    center.post("Done", otherSheet);
    center.post("Other");
    // The first post matches all three observers in registration order. The post from otherSheet
    // skips the sheet-bound one, and "Other" reaches only the catch-all.
    EXPECT_EQ(calls, (std::vector<std::string>{"any:Done", "sheet:Done", "done:Done", "any:Done",
                                               "done:Done", "any:Other"}));

    center.removeObserver(any);
    center.removeObserver(fromSheet);
    center.removeObserver(byName);
    calls.clear();
    center.post("Done", sheet, ns::Dictionary{{"tag", 3}});
    EXPECT_TRUE(calls.empty());
}

TEST(NotificationCenter, observers_removed_during_delivery_are_not_called_afterwards)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared before registration so the first lambda can capture self and victim by reference;
    // late is assigned inside it.
    NotificationCenter::ObserverToken self, victim, late;
    self = center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back("self");
        center.removeObserver(self);   // itself
        center.removeObserver(victim); // one that has not been called yet
        late =
            center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("late"); });
    });
    victim =
        center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("victim"); });
    auto survivor =
        center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("survivor"); });

    center.post("N");
    // The removed ones are skipped at once; the one added during delivery waits for the next.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "survivor"}));
    calls.clear();
    center.post("N");
    // On the next post, late runs after survivor, following registration order.
    EXPECT_EQ(calls, (std::vector<std::string>{"survivor", "late"}));
    center.removeObserver(survivor);
    center.removeObserver(late);
}

TEST(NotificationCenter, bound_observer_goes_with_its_object)
{
    NotificationCenter center;
    auto listener = std::make_shared<Listener>(center);
    // Binds a member function to the listener as owner, for "Ping" from any sender.
    center.addObserver(listener, &Listener::onNotification, "Ping", nullptr);
    std::weak_ptr<Listener> watch = listener;
    int closureCalls = 0;
    auto other = std::make_shared<Listener>(center);
    center.addObserver(other, "Ping", nullptr, [&](const Notification&) { ++closureCalls; });

    center.post("Ping");
    EXPECT_EQ(listener->received, std::vector<std::string>{"Ping"});
    EXPECT_EQ(closureCalls, 1);

    // This drops the only owning pointer. The expired weak pointer shows the center kept no strong
    // reference to it.
    listener.reset(); // its destructor unsubscribes
    EXPECT_TRUE(watch.expired());
    // Removes other's binding by owner, name and sender, so the next post reaches no one.
    center.removeObserver(other.get(), "Ping", nullptr);
    center.post("Ping");
    EXPECT_EQ(closureCalls, 1);
}

TEST(NotificationCenter, observer_that_dies_without_unsubscribing_is_not_called)
{
    NotificationCenter center;
    int calls = 0;
    {
        auto owner = std::make_shared<Sender>();
        center.addObserver(owner, "Ping", nullptr, [&](const Notification&) { ++calls; });
        center.post("Ping");
    }
    // The owner died without unsubscribing, so this post must not reach its closure.
    center.post("Ping");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, posting_from_a_worker_delivers_on_that_worker)
{
    // Records each "FromWorker" post on the default center, along with the thread it was delivered
    // on.
    ns::testing::NotificationSpy spy("FromWorker");
    std::thread::id workerId;
    auto worker = ns::Thread::detachNewThread([&] {
        workerId = std::this_thread::get_id();
        NotificationCenter::defaultCenter().post("FromWorker");
    });
    // Waiting for the worker to finish makes its write of workerId visible here before the
    // comparison.
    worker->waitUntilFinished();
    ASSERT_EQ(spy.count(), 1u);
    EXPECT_EQ(spy.records()[0].thread, workerId);
}

TEST(NotificationCenter, concurrent_posts_and_subscriptions_are_safe)
{
    NotificationCenter center;
    std::atomic<int> delivered{0};
    auto counter = center.addObserver("Tick", nullptr, [&](const Notification&) { ++delivered; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto token = center.addObserver("Tick", nullptr, [](const Notification&) {});
                center.post("Tick");
                center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 4 threads × 200 posts = 800, each seen exactly once by the long-lived counter.
    EXPECT_EQ(delivered.load(), 800);
    center.removeObserver(counter);
}
