#pragma once

// How a platform object keeps its delegate in the runtime's way: the object its delegate setter
// (a method of its class, which may be replaced or exchanged) stored, held weakly, and the
// adapter it made for a C++ delegate, which it owns. Delegate messages go out with
// sendIfResponds() / askIfResponds() (Messaging.h): by msgSend, once the delegate answers
// respondsToSelector:.
//
// The platform classes keep their C++ delegate interfaces: setting a C++ delegate wraps it in a
// DelegateAdapter (an object whose class implements the protocol's methods by calling the C++
// interface) and assigns that object through the delegate setter, as any other delegate.

#include <memory>
#include <utility>

#include "runtime/Selector.h"
#include "runtime/WeakReference.h"

namespace rt {

class DelegateSlot {
public:
    /// The stored delegate (what the delegate getter answers).
    Id get() const { return m_delegate.load(); }
    /// Stores `delegate` (what the class's own delegate setter does).
    void set(const Id& delegate) { m_delegate.store(delegate); }

    /// Keeps `adapter` (made for a C++ delegate; null for none) in place of the one kept before,
    /// then sends `owner` the delegate setter `setter` with it.
    void assignAdapter(const Id& owner, Selector setter, Id adapter);
    const Id& adapter() const { return m_adapter; }

private:
    WeakReference m_delegate;
    Id m_adapter;
};

/// The base of the objects that stand in for a C++ delegate (held weakly).
template <class Interface> class DelegateAdapter : public ns::Object {
public:
    explicit DelegateAdapter(std::weak_ptr<Interface> target) : m_target(std::move(target)) {}

    std::shared_ptr<Interface> target() const { return m_target.lock(); }
    /// The C++ delegate that `object` stands for, when it is an adapter of this interface.
    static std::shared_ptr<Interface> targetOf(const Id& object)
    {
        auto* adapter = dynamic_cast<const DelegateAdapter*>(object.get());
        return adapter ? adapter->target() : nullptr;
    }

private:
    std::weak_ptr<Interface> m_target;
};

} // namespace rt
