#include "runtime/KeyValueObserving.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "runtime/ObjectRecord.h"
#include "runtime/WeakReference.h"

namespace rt {

namespace detail {

struct PathObservation;

// One registration in an object's record. An observer's own registration names the whole key
// path; for a path of several keys it owns the path's state, and each later step of the path
// has a link registration on the object at that step, which only serves the path.
struct Registration {
    WeakReference observer;
    const ns::Object* observerAddress = nullptr;
    std::string keyPath;
    /// The key watched on this object: the path's first key, or a link's own step.
    std::string key;
    unsigned options = 0;
    void* context = nullptr;
    Selector setter;
    std::atomic<bool> removed{false};
    /// The observer's registration of a path of several keys: the path's state.
    std::shared_ptr<PathObservation> path;
    /// A link: the path it serves (null for the observer's own registration).
    std::weak_ptr<PathObservation> servedPath;
    bool isLink = false;
};

// A key path of several keys observed from one root object: the links that watch the later
// steps, moved to the new objects whenever a step's value changes.
struct PathObservation {
    struct Link {
        WeakReference object;
        std::shared_ptr<Registration> registration;
    };

    std::vector<std::string> keys;
    WeakReference root;
    std::weak_ptr<Registration> rootRegistration;
    /// Serialises moving the links; recursive, as a getter read along the path may change a
    /// step of it.
    std::recursive_mutex mutex;
    // Guarded by mutex. links[i] watches keys[i + 1] on the object the first i + 1 keys reach.
    std::vector<Link> links;
    bool detached = false;
};

struct Observation {
    std::vector<std::shared_ptr<Registration>> registrations;
};

} // namespace detail

namespace {

using detail::Registration;

// Whom a change heard by a registration is told to: the observer's own registration and the
// object it observes (for a link, the path's root), with the path's state when it has one.
struct Target {
    std::shared_ptr<Registration> registration;
    Id object;
    std::shared_ptr<detail::PathObservation> path;
};

// Changes announced on this thread and not yet completed, innermost last.
struct PendingChange {
    const ns::Object* object;
    std::string key;
    std::vector<std::pair<Target, ns::Value>> observers;
};
thread_local std::vector<PendingChange> t_pending;

std::string addressOf(const ns::Object& object)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(&object));
    return text;
}

Selector setterFor(const ns::Object& object, const std::string& key)
{
    const Property* property = classOf(object)->property(key);
    return property ? property->setter() : Selector(defaultSetterName(key));
}

std::vector<std::shared_ptr<Registration>> registrationsFor(const ns::Object& object,
                                                            const std::string& key)
{
    std::vector<std::shared_ptr<Registration>> found;
    ns::RuntimeRecord* record = object.runtimeRecord();
    if (!record || !record->observed.load())
        return found;
    std::lock_guard lock(record->mutex);
    if (!record->observation)
        return found;
    for (const auto& registration : record->observation->registrations) {
        if (registration->key == key && !registration->removed.load())
            found.push_back(registration);
    }
    return found;
}

ns::Value orNull(const ns::Value& value)
{
    return value.isAbsent() ? ns::Value(ns::null) : value;
}

// The keys of a key path; raises for an empty one ("a..b", ".a", "a.").
std::vector<std::string> keysOf(const std::string& keyPath)
{
    std::vector<std::string> keys;
    size_t start = 0;
    while (true) {
        size_t dot = keyPath.find('.', start);
        keys.push_back(keyPath.substr(start, dot == std::string::npos ? dot : dot - start));
        if (keys.back().empty())
            throw ns::Exception("NSInvalidArgumentException",
                                "addObserver:forKeyPath:options:context: the key path \"" +
                                    keyPath + "\" has an empty key");
        if (dot == std::string::npos)
            return keys;
        start = dot + 1;
    }
}

// The value the keys reach from `object`; absent when a step before the last is nil or no
// object.
ns::Value valueAlong(const Id& object, const std::vector<std::string>& keys)
{
    Id current = object;
    ns::Value value;
    for (size_t index = 0; index < keys.size(); ++index) {
        if (!current)
            return ns::Value();
        value = valueForKey(current, keys[index]);
        if (index + 1 < keys.size())
            current = value.isObject() ? value.asObject() : nullptr;
    }
    return value;
}

std::optional<Target> targetOf(const std::shared_ptr<Registration>& registration, const Id& object)
{
    if (!registration->isLink)
        return Target{registration, object, registration->path};
    auto path = registration->servedPath.lock();
    if (!path)
        return std::nullopt;
    auto owner = path->rootRegistration.lock();
    Id root = path->root.load();
    if (!owner || !root || owner->removed.load())
        return std::nullopt;
    return Target{std::move(owner), std::move(root), std::move(path)};
}

// The observed value of a target: the whole path's from its root.
ns::Value observedValue(const Target& target)
{
    if (target.path)
        return orNull(valueAlong(target.object, target.path->keys));
    return orNull(valueForKey(target.object, target.registration->key));
}

void addRegistration(const Id& object, std::shared_ptr<Registration> registration)
{
    ns::RuntimeRecord& record = detail::recordOf(*object);
    {
        std::lock_guard lock(record.mutex);
        if (!record.observation)
            record.observation = std::make_shared<detail::Observation>();
        record.observation->registrations.push_back(std::move(registration));
    }
    record.observed.store(true, std::memory_order_release);
}

// Takes one registration out of the record of `object`.
void dropRegistration(const Id& object, const std::shared_ptr<Registration>& registration)
{
    registration->removed.store(true);
    ns::RuntimeRecord* record = object ? object->runtimeRecord() : nullptr;
    if (!record)
        return;
    // Released after the lock: see removeRegistration.
    std::shared_ptr<Registration> removed;
    std::lock_guard lock(record->mutex);
    if (!record->observation)
        return;
    auto& all = record->observation->registrations;
    auto found = std::find(all.begin(), all.end(), registration);
    if (found != all.end()) {
        removed = std::move(*found);
        all.erase(found);
    }
}

// Moves the links of `path` to the objects its steps reach now: a step whose object is replaced
// watches the new one, a nil step ends the links there. With `raise`, a key a step's object does
// not have raises; otherwise the links end there and the fault is logged (a change is under way).
void relink(const std::shared_ptr<detail::PathObservation>& path, bool raise)
{
    std::lock_guard lock(path->mutex);
    if (path->detached)
        return;
    std::vector<Id> steps;
    try {
        Id current = path->root.load();
        for (size_t index = 0; current && index + 1 < path->keys.size(); ++index) {
            ns::Value value = valueForKey(current, path->keys[index]);
            current = value.isObject() ? value.asObject() : nullptr;
            if (current)
                steps.push_back(current);
        }
    } catch (const ns::Exception& error) {
        if (raise)
            throw;
        ns::log(std::string("*** a key path can no longer be followed: ") + error.what());
    }
    // The root may have gone while the steps were read, and its path with it.
    if (path->detached)
        return;
    auto owner = path->rootRegistration.lock();
    auto& links = path->links;
    size_t kept = 0;
    while (kept < links.size() && kept < steps.size() &&
           links[kept].object.refersTo(steps[kept].get()) &&
           !links[kept].registration->removed.load())
        ++kept;
    for (size_t index = kept; index < links.size(); ++index)
        dropRegistration(links[index].object.load(), links[index].registration);
    links.resize(kept);
    if (!owner)
        return;
    for (size_t index = kept; index < steps.size(); ++index) {
        auto link = std::make_shared<Registration>();
        link->keyPath = owner->keyPath;
        link->key = path->keys[index + 1];
        link->options = owner->options;
        link->context = owner->context;
        link->setter = setterFor(*steps[index], link->key);
        link->servedPath = path;
        link->isLink = true;
        addRegistration(steps[index], link);
        links.push_back({WeakReference(steps[index]), std::move(link)});
    }
}

// Ends the links of a path whose observer's registration went.
void detach(const std::shared_ptr<detail::PathObservation>& path)
{
    std::vector<detail::PathObservation::Link> links;
    {
        std::lock_guard lock(path->mutex);
        path->detached = true;
        links.swap(path->links);
    }
    for (const auto& link : links)
        dropRegistration(link.object.load(), link.registration);
}

void notify(const Registration& registration, const Id& object, const ns::Dictionary& change)
{
    static const Selector kObserve("observeValueForKeyPath:ofObject:change:context:");
    Id observer = registration.observer.load();
    if (!observer || registration.removed.load())
        return;
    msgSend(observer, kObserve, registration.keyPath, object, change, registration.context);
}

} // namespace

void addObserver(const Id& object, const Id& observer, const std::string& keyPath, unsigned options,
                 void* context)
{
    if (!object || !observer || keyPath.empty())
        throw ns::Exception("NSInvalidArgumentException",
                            "addObserver:forKeyPath:options:context: needs an object, an "
                            "observer and a key path");
    std::vector<std::string> keys = keysOf(keyPath);
    detail::noteOwner(object);
    auto registration = std::make_shared<Registration>();
    registration->observer.store(observer);
    registration->observerAddress = observer.get();
    registration->keyPath = keyPath;
    registration->key = keys.front();
    registration->options = options;
    registration->context = context;
    registration->setter = setterFor(*object, registration->key);
    if (keys.size() > 1) {
        registration->path = std::make_shared<detail::PathObservation>();
        registration->path->keys = std::move(keys);
        registration->path->root.store(object);
        registration->path->rootRegistration = registration;
    }
    addRegistration(object, registration);
    if (registration->path) {
        try {
            relink(registration->path, true);
        } catch (...) {
            detach(registration->path);
            dropRegistration(object, registration);
            throw;
        }
    }
    if (options & kKeyValueObservingOptionInitial) {
        ns::Dictionary change{{kKeyValueChangeKindKey, kKeyValueChangeSetting}};
        if (options & kKeyValueObservingOptionNew)
            change.set(kKeyValueChangeNewKey,
                       observedValue(Target{registration, object, registration->path}));
        notify(*registration, object, change);
    }
}

namespace {

void removeRegistration(const Id& object, const ns::Object& observer, const std::string& keyPath,
                        bool matchContext, void* context)
{
    ns::RuntimeRecord* record = object ? object->runtimeRecord() : nullptr;
    // The registration goes after the lock is released: its weak reference takes the weak
    // references' lock, which a reader holds while it takes a record's lock.
    std::shared_ptr<Registration> removed;
    if (record) {
        std::lock_guard lock(record->mutex);
        if (record->observation) {
            auto& all = record->observation->registrations;
            for (auto each = all.rbegin(); each != all.rend(); ++each) {
                const Registration& registration = **each;
                if (registration.observerAddress == &observer && registration.keyPath == keyPath &&
                    (!matchContext || registration.context == context)) {
                    removed = std::move(*each);
                    removed->removed.store(true);
                    all.erase(std::next(each).base());
                    break;
                }
            }
        }
    }
    if (removed) {
        if (removed->path)
            detach(removed->path);
        return;
    }
    std::string receiver = object ? classOf(*object)->name() + " " + addressOf(*object) : "nil";
    throw ns::Exception("NSRangeException",
                        "Cannot remove an observer <" + classOf(observer)->name() + " " +
                            addressOf(observer) + "> for the key path \"" + keyPath + "\" from <" +
                            receiver + "> because it is not registered as an observer.");
}

} // namespace

void removeObserver(const Id& object, const ns::Object& observer, const std::string& keyPath)
{
    removeRegistration(object, observer, keyPath, false, nullptr);
}

void removeObserver(const Id& object, const ns::Object& observer, const std::string& keyPath,
                    void* context)
{
    removeRegistration(object, observer, keyPath, true, context);
}

void willChangeValueForKey(const Id& object, const std::string& key)
{
    if (!object)
        return;
    PendingChange pending{object.get(), key, {}};
    for (const auto& registration : registrationsFor(*object, key)) {
        std::optional<Target> target = targetOf(registration, object);
        if (!target)
            continue;
        // One change is one notice: an object its own path passes through more than once
        // ("owner.owner.name" on its own owner) carries the observer's registration and a link
        // for the same key.
        if (std::any_of(pending.observers.begin(), pending.observers.end(), [&](const auto& each) {
                return each.first.registration == target->registration;
            }))
            continue;
        bool wantsOld = target->registration->options & kKeyValueObservingOptionOld;
        ns::Value old = wantsOld ? observedValue(*target) : ns::Value();
        pending.observers.emplace_back(std::move(*target), std::move(old));
    }
    // Copied: a prior notice may announce changes of its own.
    auto observers = pending.observers;
    t_pending.push_back(std::move(pending));
    for (const auto& [target, old] : observers) {
        const Registration& registration = *target.registration;
        if (!(registration.options & kKeyValueObservingOptionPrior))
            continue;
        ns::Dictionary change{{kKeyValueChangeKindKey, kKeyValueChangeSetting},
                              {kKeyValueChangeNotificationIsPriorKey, true}};
        if (registration.options & kKeyValueObservingOptionOld)
            change.set(kKeyValueChangeOldKey, old);
        notify(registration, target.object, change);
    }
}

void didChangeValueForKey(const Id& object, const std::string& key)
{
    if (!object)
        return;
    auto found = std::find_if(t_pending.rbegin(), t_pending.rend(), [&](const PendingChange& each) {
        return each.object == object.get() && each.key == key;
    });
    // A did-change without its will-change announces nothing.
    if (found == t_pending.rend())
        return;
    PendingChange pending = std::move(*found);
    t_pending.erase(std::next(found).base());
    for (const auto& [target, old] : pending.observers) {
        // The later steps of a path follow a replaced object before anyone hears of it.
        if (target.path)
            relink(target.path, false);
        const Registration& registration = *target.registration;
        ns::Dictionary change{{kKeyValueChangeKindKey, kKeyValueChangeSetting}};
        if (registration.options & kKeyValueObservingOptionNew)
            change.set(kKeyValueChangeNewKey, observedValue(target));
        if (registration.options & kKeyValueObservingOptionOld)
            change.set(kKeyValueChangeOldKey, old);
        notify(registration, target.object, change);
    }
}

ns::Value valueForKey(const Id& object, std::string_view key)
{
    if (!object)
        return ns::Value();
    Class* cls = classOf(*object);
    const Property* property = cls->property(key);
    Selector getter = property ? property->getter() : Selector(key);
    if (!cls->respondsToSelector(getter)) {
        std::string name(key);
        if (!name.empty())
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        Selector isGetter("is" + name);
        if (!property && cls->respondsToSelector(isGetter))
            getter = isGetter;
        else
            return msgSend<ns::Value>(object, Selector("valueForUndefinedKey:"), std::string(key));
    }
    return sendWithValues(object, getter, {});
}

void setValueForKey(const Id& object, const ns::Value& value, std::string_view key)
{
    if (!object)
        return;
    Class* cls = classOf(*object);
    const Property* property = cls->property(key);
    Selector setter = property ? property->setter() : Selector(defaultSetterName(key));
    if (!cls->respondsToSelector(setter) || (property && property->isReadOnly())) {
        msgSend(object, Selector("setValue:forUndefinedKey:"), value, std::string(key));
        return;
    }
    sendWithValues(object, setter, {value});
}

namespace detail {

std::optional<std::string> observedKeyForSetter(const ns::Object& object, Selector setter)
{
    ns::RuntimeRecord* record = object.runtimeRecord();
    if (!record)
        return std::nullopt;
    std::lock_guard lock(record->mutex);
    if (!record->observation)
        return std::nullopt;
    for (const auto& registration : record->observation->registrations) {
        if (registration->setter == setter)
            return registration->key;
    }
    return std::nullopt;
}

void abandonChange(const Id& object, const std::string& key)
{
    auto found = std::find_if(t_pending.rbegin(), t_pending.rend(), [&](const PendingChange& each) {
        return each.object == object.get() && each.key == key;
    });
    if (found != t_pending.rend())
        t_pending.erase(std::next(found).base());
}

void dropObservation(ns::RuntimeRecord& record)
{
    std::shared_ptr<Observation> dropped;
    {
        std::lock_guard lock(record.mutex);
        dropped = std::move(record.observation);
    }
    if (dropped) {
        for (const auto& registration : dropped->registrations) {
            registration->removed.store(true);
            // The later steps of a path observed from the object that goes.
            if (registration->path)
                detach(registration->path);
        }
    }
}

} // namespace detail

} // namespace rt
