#include "runtime/KeyValueObserving.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/Exception.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "runtime/ObjectRecord.h"
#include "runtime/WeakReference.h"

namespace rt {

namespace detail {

struct Registration {
    WeakReference observer;
    const ns::Object* observerAddress = nullptr;
    std::string keyPath;
    unsigned options = 0;
    void* context = nullptr;
    Selector setter;
    std::atomic<bool> removed{false};
};

struct Observation {
    std::vector<std::shared_ptr<Registration>> registrations;
};

} // namespace detail

namespace {

using detail::Registration;

// Changes announced on this thread and not yet completed, innermost last.
struct PendingChange {
    const ns::Object* object;
    std::string key;
    std::vector<std::pair<std::shared_ptr<Registration>, ns::Value>> observers;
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
        if (registration->keyPath == key && !registration->removed.load())
            found.push_back(registration);
    }
    return found;
}

ns::Value orNull(const ns::Value& value)
{
    return value.isAbsent() ? ns::Value(ns::null) : value;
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
    if (keyPath.find('.') != std::string::npos)
        throw ns::Exception("NSInvalidArgumentException",
                            "addObserver:forKeyPath:options:context: observes one key, not \"" +
                                keyPath + "\"");
    detail::noteOwner(object);
    auto registration = std::make_shared<Registration>();
    registration->observer.store(observer);
    registration->observerAddress = observer.get();
    registration->keyPath = keyPath;
    registration->options = options;
    registration->context = context;
    registration->setter = setterFor(*object, keyPath);
    ns::RuntimeRecord& record = detail::recordOf(*object);
    {
        std::lock_guard lock(record.mutex);
        if (!record.observation)
            record.observation = std::make_shared<detail::Observation>();
        record.observation->registrations.push_back(registration);
    }
    record.observed.store(true, std::memory_order_release);
    if (options & kKeyValueObservingOptionInitial) {
        ns::Dictionary change{{kKeyValueChangeKindKey, kKeyValueChangeSetting}};
        if (options & kKeyValueObservingOptionNew)
            change.set(kKeyValueChangeNewKey, orNull(valueForKey(object, keyPath)));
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
    if (removed)
        return;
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
    auto registrations = registrationsFor(*object, key);
    bool wantsOld = std::any_of(registrations.begin(), registrations.end(), [](const auto& each) {
        return each->options & kKeyValueObservingOptionOld;
    });
    ns::Value old = wantsOld ? orNull(valueForKey(object, key)) : ns::Value();
    for (const auto& registration : registrations)
        pending.observers.emplace_back(registration, old);
    t_pending.push_back(std::move(pending));
    for (const auto& registration : registrations) {
        if (!(registration->options & kKeyValueObservingOptionPrior))
            continue;
        ns::Dictionary change{{kKeyValueChangeKindKey, kKeyValueChangeSetting},
                              {kKeyValueChangeNotificationIsPriorKey, true}};
        if (registration->options & kKeyValueObservingOptionOld)
            change.set(kKeyValueChangeOldKey, old);
        notify(*registration, object, change);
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
    bool wantsNew =
        std::any_of(pending.observers.begin(), pending.observers.end(), [](const auto& each) {
            return each.first->options & kKeyValueObservingOptionNew;
        });
    ns::Value now = wantsNew ? orNull(valueForKey(object, key)) : ns::Value();
    for (const auto& [registration, old] : pending.observers) {
        ns::Dictionary change{{kKeyValueChangeKindKey, kKeyValueChangeSetting}};
        if (registration->options & kKeyValueObservingOptionNew)
            change.set(kKeyValueChangeNewKey, now);
        if (registration->options & kKeyValueObservingOptionOld)
            change.set(kKeyValueChangeOldKey, old);
        notify(*registration, object, change);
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
            return registration->keyPath;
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
        for (const auto& registration : dropped->registrations)
            registration->removed.store(true);
    }
}

} // namespace detail

} // namespace rt
