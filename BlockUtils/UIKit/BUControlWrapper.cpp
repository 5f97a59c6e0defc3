/*
 * Registers BUControlWrapper with the class runtime, so a control can send it "invoke:", copy it
 * and read or change its event mask. It also implements the copy and the call of the handler.
 */
#include "BlockUtils/UIKit/BUControlWrapper.h"

#include "runtime/ClassDefinition.h"

namespace {

// Describing the class during static initialisation makes these selectors known to the runtime.
// The flag itself is never read.
const bool kDescribed =
    rt::describe<BUControlWrapper>("BUControlWrapper", [](rt::ClassBuilder<BUControlWrapper>& cls) {
        cls.method<&BUControlWrapper::invoke>("invoke:");
        // The zone argument is ignored. The copy is a new wrapper sharing the handler and mask,
        // never the receiver itself.
        cls.method("copyWithZone:", [](const BUControlWrapper& self, void*) -> rt::Id {
            return self.copyWithZone();
        });
        cls.method<&BUControlWrapper::controlEvents>("controlEvents");
        cls.method<&BUControlWrapper::setControlEvents>("setControlEvents:");
    });

} // namespace

BUControlWrapper::BUControlWrapper(Handler handler, uint64_t controlEvents)
    : m_controlEvents(controlEvents), m_handler(std::move(handler))
{}

std::shared_ptr<BUControlWrapper> BUControlWrapper::copyWithZone() const
{
    return std::make_shared<BUControlWrapper>(m_handler, m_controlEvents);
}

void BUControlWrapper::invoke(const rt::Id& sender) const
{
    // An empty handler makes the action a no-op rather than a failed call.
    if (m_handler)
        m_handler(sender);
}
