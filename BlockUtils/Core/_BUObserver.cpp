/*
 * Backs each block observation: it keeps the observee, the observed key paths, the context number
 * that sets the block's arguments, and the block. startObservingWithOptions registers every key
 * path with the platform's key-value observing under one private context address. Notifications
 * with that context reach callTask under m_lock, so calls happen one at a time and never during a
 * stop. The stop forms clear the block, key paths and observee under the same lock before removing
 * the platform registrations. kDescribed exposes these methods to the runtime under their
 * selectors.
 */
#include "BlockUtils/Core/_BUObserver.h"

#include <exception>
#include <vector>

#include "BlockUtils/Core/NSArray+BlockUtils.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Invocation.h"
#include "runtime/KeyValueObserving.h"

namespace {

constexpr const char* kSourceFile = "BlockUtils/Core/NSObject+BUBlockObservation";

// Only its address is used, to tell this class's registrations from any other context.
const char kObservationContext = 0;

const bool kDescribed =
    rt::describe<_BUObserver>("_BUObserver", [](rt::ClassBuilder<_BUObserver>& cls) {
        cls.method<&_BUObserver::observeValueForKeyPath>(
            "observeValueForKeyPath:ofObject:change:context:");
        cls.method<&_BUObserver::startObservingWithOptions>("startObservingWithOptions:");
        cls.method<&_BUObserver::stopObservingKeyPath>("stopObservingKeyPath:");
        cls.method<&_BUObserver::stopObserving>("stopObserving");
    });

} // namespace

void* _BUObserver::observationContext()
{
    return const_cast<char*>(&kObservationContext);
}

// The key paths are copied mutably, so later removals never touch the caller's array.
_BUObserver::_BUObserver(const rt::Id& observee, ns::Array keyPaths, int32_t context,
                         rt::BlockRef task)
    : m_context(context), m_keyPaths(keyPaths.mutableCopy()), m_task(std::move(task))
{
    m_observee.store(observee);
}

_BUObserver::~_BUObserver()
{
    // Going with key paths left: stop first, without the lock (nobody else can hold this
    // observer any more).
    if (!m_keyPaths.empty()) {
        try {
            // This does nothing unless a start succeeded; otherwise it removes the registrations
            // from the observee, if it can still be loaded.
            stopObservingLocked(m_observee.load());
        } catch (const std::exception& error) {
            // The error is logged, not rethrown, since an exception leaving a destructor would
            // terminate the program.
            ns::log("*** _BUObserver %p could not stop observing: %s",
                    static_cast<const void*>(this), error.what());
        }
    }
}

void _BUObserver::startObservingWithOptions(unsigned options)
{
    std::lock_guard lock(m_lock);
    // A second start is ignored, options included.
    if (m_isObserving)
        return;
    rt::Id observee = m_observee.load();
    // If the observee is already gone, nothing is registered and the observer stays unstarted.
    if (!observee)
        return;
    rt::Id self = rt::idOf(*this);
    std::vector<std::string> registered;
    try {
        blockutils::bu_each(m_keyPaths, [&](const ns::Value& keyPath) {
            rt::addObserver(observee, self, keyPath.stringValue(), options, observationContext());
            registered.push_back(keyPath.stringValue());
        });
    } catch (...) {
        // A key path the platform refuses: no registration of this start stays behind.
        for (const std::string& keyPath : registered)
            rt::removeObserver(observee, *this, keyPath, observationContext());
        throw;
    }
    // The flag is set only after every key path has registered.
    m_isObserving = true;
}

void _BUObserver::stopObservingKeyPath(const std::string& keyPath)
{
    if (keyPath.empty()) {
        // An empty key path is reported with the condition "keyPath" and ignored.
        blockutils::detail::reportInvalidParameter(
            "stopObservingKeyPath:", ns::Value(rt::idOf(*this)), "keyPath", kSourceFile, 95);
        return;
    }
    std::lock_guard lock(m_lock);
    size_t index = m_keyPaths.indexOf(ns::Value(keyPath));
    // A key path that is not observed, or an observer never started, is a no-op.
    if (!m_isObserving || index == ns::Array::npos)
        return;
    // Held for the removal, so the observee cannot go meanwhile.
    rt::Id observee = m_observee.load();
    if (!observee) {
        // Gone, and its registrations with it.
        stopObservingLocked(nullptr);
        return;
    }
    // The state is updated before the platform removal, all under m_lock, so no notification sees
    // a half-removed key path.
    m_keyPaths.erase(index);
    // Removing the last key path drops the block and the observee.
    if (m_keyPaths.empty()) {
        m_task = nullptr;
        m_observee.store(nullptr);
    }
    rt::removeObserver(observee, *this, keyPath, observationContext());
}

void _BUObserver::stopObserving()
{
    std::lock_guard lock(m_lock);
    stopObservingLocked(m_observee.load());
}

void _BUObserver::stopObservingDeallocating(const rt::Id& dyingObservee)
{
    std::lock_guard lock(m_lock);
    // Its weak references are zeroed only after its dealloc: one still set names the same object.
    if (dyingObservee && m_observee.refersTo(dyingObservee.get()))
        stopObservingLocked(dyingObservee);
    else
        stopObservingLocked(nullptr);
}

void _BUObserver::stopObservingLocked(const rt::Id& observee)
{
    if (!m_isObserving)
        return;
    // The block is cleared first, and the key paths are copied before clearing so the removal loop
    // can still walk them.
    m_task = nullptr;
    ns::Array keyPaths = m_keyPaths.copy();
    m_keyPaths.clear();
    m_observee.store(nullptr);
    // With no observee, the state is cleared and the platform is not called.
    if (!observee)
        return;
    for (const ns::Value& keyPath : keyPaths)
        rt::removeObserver(observee, *this, keyPath.stringValue(), observationContext());
}

void _BUObserver::observeValueForKeyPath(const std::string& keyPath, const rt::Id& object,
                                         const ns::Dictionary& change, void* context)
{
    // Notifications under any other context are ignored here.
    if (context != observationContext())
        return;
    std::lock_guard lock(m_lock);
    callTask(object, keyPath, change);
}

void _BUObserver::callTask(const rt::Id& object, const std::string& keyPath,
                           const ns::Dictionary& change)
{
    // Held for the call: the block may remove its own observation, which lets go of it.
    rt::BlockRef task = m_task;
    if (!task)
        return;
    std::vector<ns::Value> arguments{ns::Value(object)};
    // The arguments follow the context: 0 gives (object), 1 (object, change), 2 (object, keyPath),
    // 3 (object, keyPath, change).
    if (m_context >= 2)
        arguments.emplace_back(keyPath);
    if (m_context == 1 || m_context == 3)
        arguments.emplace_back(change);
    if (!task->signature())
        throw ns::Exception("NSInvalidArgumentException",
                            "an observation block must carry its signature");
    auto invocation = rt::Invocation::make(rt::MethodSignature::make(task->signature()));
    // Slot 0 is the block itself, so its own arguments start at slot 1.
    invocation->setArgument(0, task);
    // A block that takes fewer arguments gets the first ones; one that takes more gets nil.
    size_t room = invocation->methodSignature()->numberOfArguments() - 1;
    for (size_t index = 0; index < arguments.size() && index < room; ++index)
        invocation->setArgument(index + 1, arguments[index]);
    task->invoke(*invocation);
}

bool _BUObserver::isObserving() const
{
    // Each accessor reads under m_lock, and keyPaths hands out a copy, so readers see a consistent
    // state.
    std::lock_guard lock(m_lock);
    return m_isObserving;
}

rt::Id _BUObserver::observee() const
{
    std::lock_guard lock(m_lock);
    return m_observee.load();
}

ns::Array _BUObserver::keyPaths() const
{
    std::lock_guard lock(m_lock);
    return m_keyPaths.copy();
}

rt::BlockRef _BUObserver::task() const
{
    std::lock_guard lock(m_lock);
    return m_task;
}
