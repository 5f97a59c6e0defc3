/*
 * Provides block-based key-value observation. Each observation is a _BUObserver built from the
 * object, its key paths, a context number and the task; it is started at once and stored in a
 * dictionary that the object carries as an associated value, keyed by identifier. The table is
 * read and written under the object's synchronization lock, while observers are stopped outside
 * it. Before an object is first observed, its class's dealloc is replaced, once per class name, so
 * that a dying object drops its observations before the previous dealloc runs. The forms without
 * an identifier make a fresh token and answer it for later removal.
 */
#include "BlockUtils/Core/NSObject+BUBlockObservation.h"

#include <memory>
#include <mutex>

#include "BlockUtils/Core/NSObject+BUAssociatedObjects.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "BlockUtils/Core/_BUObserver.h"
#include "foundation/NoDestructor.h"
#include "foundation/ProcessInfo.h"
#include "runtime/Class.h"
#include "runtime/Invocation.h"
#include "runtime/Messaging.h"
#include "runtime/Synchronization.h"

namespace blockobservation {

namespace {

constexpr const char* kSourceFile = "BlockUtils/Core/NSObject+BUBlockObservation";
constexpr const char* kAddSelector = "bu_addObserverForKeyPaths:identifier:options:context:task:";

// Only the address of this variable is used, as the association key of the observer table.
const char kObserverBlocksKey = 0;

using ObjectLock = std::lock_guard<std::recursive_mutex>;

// Every failed parameter check goes through here, after which the caller returns without observing
// or removing anything.
void reportMissing(const char* selector, const rt::Id& object, const char* condition, long line)
{
    blockutils::detail::reportInvalidParameter(selector, ns::Value(object), condition, kSourceFile,
                                               line);
}

std::string newToken()
{
    // Each call gives a fresh globally unique string, so tokens from separate calls do not
    // collide.
    return ns::ProcessInfo::processInfo().globallyUniqueString();
}

template <class Task> rt::BlockRef blockOf(Task task)
{
    // An empty task becomes a null block, which the core add then reports as a missing task.
    return task ? rt::makeBlock(std::move(task)) : nullptr;
}

// Holds the names of the classes whose dealloc has already been replaced; the mutex covers both
// the check and the replacement.
struct ObservedClasses {
    std::mutex mutex;
    std::set<std::string> names;
};

ObservedClasses& observedClasses()
{
    // Never destroyed, so the registry stays usable from deallocs that run late in process
    // teardown.
    static ns::NoDestructor<ObservedClasses> classes;
    return *classes;
}

// The implementation a replaced dealloc hands over to, readable while it is being set.
struct PreviousDealloc {
    std::mutex mutex;
    // Stays empty when the class had no dealloc of its own; the replacement then calls the
    // superclass's dealloc instead.
    rt::Imp implementation;

    rt::Imp get()
    {
        std::lock_guard lock(mutex);
        return implementation;
    }
    void set(rt::Imp previous)
    {
        std::lock_guard lock(mutex);
        implementation = std::move(previous);
    }
};

// Takes every block observation off `object`; in its dealloc the observers are handed the dying
// object, which their weak references no longer give.
void removeAllBlockObservers(const rt::Id& object, bool deallocating)
{
    if (!object)
        return;
    ns::Dictionary observers;
    {
        ObjectLock lock(rt::synchronizationLock(*object));
        // The table is copied and its slot cleared in one locked step, and the observers are
        // stopped only after the lock is released.
        std::optional<ns::Dictionary> blocks = bu_observerBlocks(*object);
        if (!blocks)
            return;
        observers = blocks->copy();
        bu_setObserverBlocks(*object, std::nullopt);
    }
    for (const auto& [token, value] : observers) {
        auto observer = value.asObjectOf<_BUObserver>();
        if (observer && deallocating)
            observer->stopObservingDeallocating(object);
        else if (observer)
            observer->stopObserving();
    }
}

// Gives `cls` a dealloc that removes the object's block observations, then runs the class's own
// previous dealloc, or else its superclass's.
void replaceDealloc(rt::Class* cls)
{
    static const rt::Selector kDealloc("dealloc");
    auto previous = std::make_shared<PreviousDealloc>();
    // Captures the class whose dealloc was replaced, so the superclass call is made relative to
    // that class, not to the object's own class, which may be a subclass.
    auto block = rt::makeBlock([cls, previous](const rt::Id& self) {
        removeAllBlockObservers(self, true);
        if (rt::Imp implementation = previous->get()) {
            auto invocation = rt::Invocation::make(rt::MethodSignature::make("v@:"));
            invocation->setTarget(self);
            invocation->setSelector(kDealloc);
            (*implementation)(self, *invocation);
        } else if (cls->superclass()) {
            rt::msgSendSuper(self, cls->superclass(), kDealloc);
        }
    });
    rt::Imp replacement = rt::implementationWithBlock(block);
    // addMethod succeeds only when the class has no dealloc of its own; previous then stays empty
    // and the replacement chains to the superclass.
    if (cls->addMethod(kDealloc, replacement, "v@:"))
        return;
    rt::Method* own = cls->ownMethod(kDealloc);
    previous->set(own->implementation());
    // What setting answers covers a change between reading and setting.
    previous->set(own->setImplementation(replacement));
}

// The class whose dealloc serves `object`: as its "class" answers, else its runtime class.
rt::Class* observedClassOf(const rt::Id& object)
{
    static const rt::Selector kClass("class");
    // Asking the object for its class puts the dealloc on the class it reports, which can differ
    // from its runtime class; the runtime class is the fallback when that answers nothing.
    if (rt::Class* cls = rt::msgSend<rt::Class*>(object, kClass))
        return cls;
    return rt::classOf(*object);
}

void replaceDeallocOnce(const rt::Id& object)
{
    rt::Class* cls = observedClassOf(object);
    ObservedClasses& classes = observedClasses();
    std::lock_guard lock(classes.mutex);
    // insert answers true only for a name not seen before, so each class name has its dealloc
    // replaced at most once; the lock is held through the replacement, so two threads cannot both
    // replace it.
    if (classes.names.insert(cls->name()).second)
        replaceDealloc(cls);
}

} // namespace

std::string bu_addObserverForKeyPath(const rt::Id& object, const std::string& keyPath,
                                     ObjectTask task)
{
    std::string token = newToken();
    // Passes context 0 and no options for the plain object task; the key path list holds just this
    // one path.
    bu_addObserverForKeyPaths(object, ns::Array{keyPath}, token, 0, 0, blockOf(std::move(task)));
    return token;
}

std::string bu_addObserverForKeyPaths(const rt::Id& object, const ns::Array& keyPaths,
                                      KeyPathTask task)
{
    std::string token = newToken();
    bu_addObserverForKeyPaths(object, keyPaths, token, 0, 2, blockOf(std::move(task)));
    return token;
}

std::string bu_addObserverForKeyPath(const rt::Id& object, const std::string& keyPath,
                                     unsigned options, ChangeTask task)
{
    std::string token = newToken();
    // The marker makes options nonzero even when the caller passes 0, so the identifier form picks
    // a change context: options 0 becomes the marker, selects context 1, and is stripped again
    // before observing.
    bu_addObserverForKeyPath(object, keyPath, token, options | kChangeOptionMarker,
                             std::move(task));
    return token;
}

std::string bu_addObserverForKeyPaths(const rt::Id& object, const ns::Array& keyPaths,
                                      unsigned options, KeyPathChangeTask task)
{
    std::string token = newToken();
    bu_addObserverForKeyPaths(object, keyPaths, token, options | kChangeOptionMarker,
                              std::move(task));
    return token;
}

void bu_addObserverForKeyPath(const rt::Id& object, const std::string& keyPath,
                              const std::string& identifier, unsigned options, ChangeTask task)
{
    // A nonzero options value selects context 1, otherwise 0; across the public forms the contexts
    // passed are 0, 1, 2 or 3.
    int32_t context = options ? 1 : 0;
    bu_addObserverForKeyPaths(object, ns::Array{keyPath}, identifier,
                              options & ~kChangeOptionMarker, context, blockOf(std::move(task)));
}

void bu_addObserverForKeyPaths(const rt::Id& object, const ns::Array& keyPaths,
                               const std::string& identifier, unsigned options,
                               KeyPathChangeTask task)
{
    int32_t context = options ? 3 : 2;
    // The marker is removed here so it never reaches the observer's options.
    bu_addObserverForKeyPaths(object, keyPaths, identifier, options & ~kChangeOptionMarker, context,
                              blockOf(std::move(task)));
}

void bu_addObserverForKeyPaths(const rt::Id& object, const ns::Array& keyPaths,
                               const std::string& identifier, unsigned options, int32_t context,
                               const rt::BlockRef& task)
{
    // The checks run in this order and only the first failure is reported; a nil object passes
    // them and then does nothing.
    if (keyPaths.empty())
        return reportMissing(kAddSelector, object, "keyPaths.count", 270);
    if (identifier.empty())
        return reportMissing(kAddSelector, object, "identifier.length", 271);
    if (!task)
        return reportMissing(kAddSelector, object, "task", 272);
    if (!object)
        return;
    // Done before the observer starts, so the object's class already drops its observations on
    // dealloc.
    replaceDeallocOnce(object);

    // Created and started outside the object's lock; only the storing step below takes it.
    auto observer = std::make_shared<_BUObserver>(object, keyPaths, context, task);
    observer->startObservingWithOptions(options);

    // An observation taken over goes after the lock is released: stopping it unregisters.
    ns::Value replaced;
    ObjectLock lock(rt::synchronizationLock(*object));
    std::optional<ns::Dictionary> blocks = bu_observerBlocks(*object);
    if (!blocks) {
        blocks = ns::Dictionary();
        bu_setObserverBlocks(*object, blocks);
    }
    replaced = blocks->get(identifier);
    // An identifier already in the table is taken over by the new observer.
    blocks->set(identifier, ns::Value(observer));
}

void bu_removeObserverForKeyPath(const rt::Id& object, const std::string& keyPath,
                                 const std::string& identifier)
{
    static const char* kSelector = "bu_removeObserverForKeyPath:identifier:";
    // The keyPath check reports its own condition, while the identifier check reports under the
    // name token.
    if (keyPath.empty())
        return reportMissing(kSelector, object, "keyPath.length", 202);
    if (identifier.empty())
        return reportMissing(kSelector, object, "token.length", 203);
    if (!object)
        return;
    std::shared_ptr<_BUObserver> observer;
    {
        ObjectLock lock(rt::synchronizationLock(*object));
        std::optional<ns::Dictionary> blocks = bu_observerBlocks(*object);
        if (!blocks)
            return;
        observer = blocks->get(identifier).asObjectOf<_BUObserver>();
    }
    // Stopped outside the object's lock: a block, which runs under the observer's lock, may
    // take the object's lock to remove an observation.
    if (observer) {
        // Removes one path only; an observer still watching other paths stays stored under its
        // identifier.
        observer->stopObservingKeyPath(keyPath);
        if (!observer->keyPaths().empty())
            return;
    }
    ns::Value removed;
    ObjectLock lock(rt::synchronizationLock(*object));
    std::optional<ns::Dictionary> blocks = bu_observerBlocks(*object);
    if (!blocks)
        return;
    // Unless another observation has taken the token over meanwhile.
    removed = blocks->get(identifier);
    // An observer stored under the identifier after the lookup above differs from the one stopped,
    // so it is kept.
    if (removed.asObjectOf<_BUObserver>() == observer)
        blocks->remove(identifier);
    // An emptied table is dropped from the object, so bu_observerBlocks answers nullopt again and
    // the next add starts a new table.
    if (blocks->empty())
        bu_setObserverBlocks(*object, std::nullopt);
}

void bu_removeObserversWithIdentifier(const rt::Id& object, const std::string& token)
{
    if (token.empty())
        return reportMissing("bu_removeObserversWithIdentifier:", object, "token", 224);
    if (!object)
        return;
    std::shared_ptr<_BUObserver> observer;
    {
        ObjectLock lock(rt::synchronizationLock(*object));
        std::optional<ns::Dictionary> blocks = bu_observerBlocks(*object);
        if (!blocks)
            return;
        observer = blocks->get(token).asObjectOf<_BUObserver>();
        // The entry is taken off and an emptied table dropped in one locked step; stopping waits
        // until the lock is released.
        blocks->remove(token);
        if (blocks->empty())
            bu_setObserverBlocks(*object, std::nullopt);
    }
    if (observer)
        observer->stopObserving();
}

void bu_removeAllBlockObservers(const rt::Id& object)
{
    // Passes false for deallocating, so observers stop through their ordinary path rather than
    // being handed the object.
    removeAllBlockObservers(object, false);
}

std::optional<ns::Dictionary> bu_observerBlocks(const ns::Object& object)
{
    ns::Value blocks = buassociatedobjects::bu_associatedValueForKey(object, &kObserverBlocksKey);
    // Anything but a dictionary, absent included, reads as no table.
    if (!blocks.isDictionary())
        return std::nullopt;
    return blocks.asDictionary();
}

void bu_setObserverBlocks(const ns::Object& object, const std::optional<ns::Dictionary>& blocks)
{
    // nullopt stores an absent value, which clears the slot; the association is retained and
    // nonatomic.
    buassociatedobjects::bu_associateValue(object, blocks ? ns::Value(*blocks) : ns::Value(),
                                           &kObserverBlocksKey);
}

std::set<std::string> bu_observedClassesHash()
{
    ObservedClasses& classes = observedClasses();
    std::lock_guard lock(classes.mutex);
    // Answers a copy taken under the mutex, so the caller can read it while other classes are
    // being added.
    return classes.names;
}

} // namespace blockobservation
