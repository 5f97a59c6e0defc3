/*
 * Keeps one dispatcher for the process, turns each request into a TYDispatchEvent, and posts a
 * closure to the main thread that hands it to TrackleInternal's workEvent().
 */
#include "analytics/TYWorkDispatch.h"

#include "analytics/TYDispatchEvent.h"
#include "analytics/TrackleInternal.h"
#include "foundation/Perform.h"
#include "foundation/Value.h"

std::shared_ptr<TYWorkDispatch> TYWorkDispatch::sharedInstance()
{
    // Key is private, so only members can build the dispatcher; the static local is made once even
    // if threads race to it.
    static const std::shared_ptr<TYWorkDispatch> instance = std::make_shared<TYWorkDispatch>(Key{});
    return instance;
}

void TYWorkDispatch::sendEvent(const ns::Value& object, int32_t type)
{
    // The type is narrowed to 16 bits, so 70000 becomes 4464.
    auto event = std::make_shared<TYDispatchEvent>(static_cast<int16_t>(type), object);
    auto dispatcher = sharedInstance();
    std::lock_guard lock(dispatcher->m_mutex);
    dispatcher->dispatchEvent(std::move(event));
}

void TYWorkDispatch::dispatchEvent(std::shared_ptr<TYDispatchEvent> event)
{
    // Always asynchronous, so a request made on the main thread runs on a later turn too.
    std::weak_ptr<TYWorkDispatch> weakSelf = weak_from_this();
    ns::performOnMainThread(
        [weakSelf, event = std::move(event)] {
            if (auto self = weakSelf.lock())
                self->workWithEvent(*event);
        },
        ns::WaitUntilDone::No);
}

void TYWorkDispatch::workWithEvent(const TYDispatchEvent& event)
{
    TrackleInternal::sharedInstance()->workEvent(event);
}
