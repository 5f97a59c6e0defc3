#pragma once

// The observer behind one block observation (NSObject+BUBlockObservation.h): registered with the
// observed object for each of its key paths, it calls its block with the arguments its context
// prescribes:
//
//     context 0: the object                    context 2: the object, the key path
//     context 1: the object, the change        context 3: the object, the key path, the change
//
// (a block that takes fewer arguments gets the first ones). It is started once and stopped once;
// after its last key path was stopped it holds no block, observee or key paths. Start, stop and
// every call of the block are serialised on the observer's own recursive lock, so a block never
// runs during its own removal and may remove its own observation. It keeps the observed object
// only through a zeroing weak reference: a stop that finds it gone just clears the observer (the
// object's registrations went with it), while the observed object's dealloc hands itself to the
// stop it makes. One that goes away with key paths left stops itself first.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Value.h"
#include "runtime/Block.h"
#include "runtime/WeakReference.h"

class _BUObserver : public ns::Object, public std::enable_shared_from_this<_BUObserver> {
public:
    /// The context every registration of these observers carries, so that notices meant for
    /// other observers of the same object are told apart.
    static void* observationContext();

    _BUObserver(const rt::Id& observee, ns::Array keyPaths, int32_t context, rt::BlockRef task);
    ~_BUObserver() override;

    /// Registers with the observee for each key path, in order, unless started already.
    void startObservingWithOptions(unsigned options);
    /// Stops observing `keyPath` (an empty one is reported to the assertion handler); after the
    /// last one the observer lets go of its block and observee.
    void stopObservingKeyPath(const std::string& keyPath);
    /// Stops observing every key path.
    void stopObserving();
    /// Stops observing every key path of `dyingObservee`, which is in its dealloc and can no
    /// longer be reached through the weak reference.
    void stopObservingDeallocating(const rt::Id& dyingObservee);
    /// The observing callback: calls the block for a notice of this kind of observer.
    void observeValueForKeyPath(const std::string& keyPath, const rt::Id& object,
                                const ns::Dictionary& change, void* context);

    bool isObserving() const;
    int32_t context() const { return m_context; }
    /// The observed object; null once observation stopped, or once it has gone.
    rt::Id observee() const;
    /// A copy of the key paths still observed.
    ns::Array keyPaths() const;
    rt::BlockRef task() const;

    std::string className() const override { return "_BUObserver"; }

private:
    // Clears the observer and unregisters it from `observee` (null: from nothing).
    void stopObservingLocked(const rt::Id& observee);
    void callTask(const rt::Id& object, const std::string& keyPath, const ns::Dictionary& change);

    mutable std::recursive_mutex m_lock;
    bool m_isObserving = false;
    const int32_t m_context;
    rt::WeakReference m_observee;
    ns::Array m_keyPaths;
    rt::BlockRef m_task;
};
