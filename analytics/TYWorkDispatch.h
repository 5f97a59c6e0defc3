#pragma once

// Moves every recording request to the main thread: sendEvent() wraps the type and object in a
// message and queues its delivery to the record store's workEvent() on a later turn of the main
// run loop, without waiting, in the order the requests reach the queue. Safe from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Object.h"

class TYDispatchEvent;
namespace ns {
class Value;
}

class TYWorkDispatch : public ns::Object, public std::enable_shared_from_this<TYWorkDispatch> {
    struct Key {};

public:
    /// The message types the record store acts on.
    enum Type : int16_t {
        kSessionStart = 0,
        kSessionEnd = 1,
        kEvent = 2,
        kError = 3,
        kAttributeEvent = 4,
        kEventBegin = 5,
        kEventEnd = 6,
        kAttributeEventBegin = 7,
        kAttributeEventEnd = 8,
        kPageView = 9,
        kPageBegin = 10,
        kPageEnd = 11,
        kProfileSignIn = 12,
        kProfileSignOff = 13,
    };

    /// The shared dispatcher (made once, from any thread).
    static std::shared_ptr<TYWorkDispatch> sharedInstance();
    explicit TYWorkDispatch(Key) {}

    /// Queues a message of `type` (kept as a signed 16-bit number) holding `object`.
    static void sendEvent(const ns::Value& object, int32_t type);
    /// Queues the message's delivery on the main thread, on a later turn of its run loop.
    void dispatchEvent(std::shared_ptr<TYDispatchEvent> event);
    /// Hands the message to the shared record store.
    void workWithEvent(const TYDispatchEvent& event);

    std::string className() const override { return "TYWorkDispatch"; }

private:
    std::recursive_mutex m_mutex;
};
