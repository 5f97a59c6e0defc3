#pragma once

// The target object that carries one block for a control's events: the control sends it
// "invoke:" through its ordinary target-action mechanism, and it calls the block with the
// sending control. The control's handler table owns it (the control holds its targets weakly).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/Id.h"

class BUControlWrapper : public ns::Object {
public:
    using Handler = std::function<void(const rt::Id& sender)>;

    BUControlWrapper(Handler handler, uint64_t controlEvents);

    uint64_t controlEvents() const { return m_controlEvents; }
    void setControlEvents(uint64_t controlEvents) { m_controlEvents = controlEvents; }
    const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    /// A new wrapper with the same handler and mask (NSCopying).
    std::shared_ptr<BUControlWrapper> copyWithZone() const;
    /// Calls the handler with `sender`: the action the control sends.
    void invoke(const rt::Id& sender) const;

    std::string className() const override { return "BUControlWrapper"; }

private:
    uint64_t m_controlEvents;
    Handler m_handler;
};
