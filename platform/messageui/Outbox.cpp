/*
 * Holds one process-wide state behind Outbox's static methods: the two can-send switches and the
 * list of recorded messages, each read or written under one mutex. A per-test reset hook is
 * registered at static initialization. It puts both switches back to false and empties the list,
 * so no test inherits another's permissions or messages.
 */
#include "messageui/Outbox.h"

#include <mutex>

#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace mf {

namespace {

struct OutboxState {
    std::mutex mutex;
    bool canSendText = false;
    bool canSendMail = false;
    std::vector<SentMessage> sent;
};

OutboxState& state()
{
    // NoDestructor keeps the state from being destroyed, so the mutex and list stay usable for any
    // call made at exit.
    static ns::NoDestructor<OutboxState> instance;
    return *instance;
}

const bool kRegisteredReset = [] {
    // The hook calls reset, so it takes the same lock as every other access.
    ns::testing::registerPerTestReset([] { Outbox::reset(); });
    return true;
}();

} // namespace

bool Outbox::canSendText()
{
    std::lock_guard lock(state().mutex);
    return state().canSendText;
}

void Outbox::setCanSendText(bool can)
{
    std::lock_guard lock(state().mutex);
    state().canSendText = can;
}

bool Outbox::canSendMail()
{
    std::lock_guard lock(state().mutex);
    return state().canSendMail;
}

void Outbox::setCanSendMail(bool can)
{
    std::lock_guard lock(state().mutex);
    state().canSendMail = can;
}

std::vector<SentMessage> Outbox::sentMessages()
{
    std::lock_guard lock(state().mutex);
    // Returns a copy taken under the lock, so the caller's vector does not change as further
    // messages are recorded.
    return state().sent;
}

void Outbox::record(SentMessage message)
{
    std::lock_guard lock(state().mutex);
    // Appending keeps the list in the order messages were sent, oldest first.
    state().sent.push_back(std::move(message));
}

void Outbox::reset()
{
    std::lock_guard lock(state().mutex);
    state().canSendText = false;
    state().canSendMail = false;
    state().sent.clear();
}

} // namespace mf
