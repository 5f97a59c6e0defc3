#pragma once

// Key-value coding and observation. valueForKey() and setValueForKey() go through the key's
// getter and setter (a declared property's, else the key's own name and "set<Key>:"), with
// values converted as sendWithValues() converts them.
//
// An observer registers with an object for a key, with options and a context; it is held
// weakly. It is told of changes by the message observeValueForKeyPath:ofObject:change:context:
// with a change dictionary ("kind" 1, then "new", "old" and "notificationIsPrior" as the options
// ask; an absent value reads as the null object). Changes are announced by the key's setter
// when it is sent as a message (msgSend, setValueForKey), or by hand with
// willChangeValueForKey() / didChangeValueForKey() around the change. Notices run on the thread
// that makes the change.
//
// A key path is one key or several joined by dots ("owner.name"). For several, the runtime also
// watches each later step on the object the earlier keys reach: a change of any step is told to
// the observer with the whole path and the object it observes; "new" and "old" are the whole
// path's values (a nil step reads as the null object). When a step's object is replaced, the
// later steps are watched on the new one and no longer on the old. Removing the registration
// removes every step.
//
// An object's class may replace its "dealloc" method: that entry runs first when an object the
// runtime has met (messaged, passed in a message, observed, associated or weakly referred to)
// goes, before its observations, weak references and associations are dropped, so it can still
// remove observers. It sees the object's identity and runtime state, not its C++ members, which
// are gone by then.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"
#include "runtime/Id.h"
#include "runtime/Selector.h"

namespace rt {

enum KeyValueObservingOptions : unsigned {
    kKeyValueObservingOptionNew = 0x01,
    kKeyValueObservingOptionOld = 0x02,
    kKeyValueObservingOptionInitial = 0x04,
    kKeyValueObservingOptionPrior = 0x08,
};

/// The kind of change: a key's value was set.
inline constexpr int64_t kKeyValueChangeSetting = 1;

inline constexpr const char* kKeyValueChangeKindKey = "kind";
inline constexpr const char* kKeyValueChangeNewKey = "new";
inline constexpr const char* kKeyValueChangeOldKey = "old";
inline constexpr const char* kKeyValueChangeNotificationIsPriorKey = "notificationIsPrior";

/// Registers `observer` for changes of `keyPath` of `object` (addObserver:forKeyPath:options:
/// context:). With the Initial option the observer hears once at once. Raises
/// NSInvalidArgumentException for a missing object, observer or key path, a key path with an
/// empty key ("a..b"), and NSUnknownKeyException for a step an object on the path does not have.
void addObserver(const Id& object, const Id& observer, const std::string& keyPath, unsigned options,
                 void* context);
/// Removes the latest registration of `observer` for `keyPath`; raises NSRangeException when
/// there is none.
void removeObserver(const Id& object, const ns::Object& observer, const std::string& keyPath);
/// The same, for the registration made with `context`; the observer's others stay.
void removeObserver(const Id& object, const ns::Object& observer, const std::string& keyPath,
                    void* context);

void willChangeValueForKey(const Id& object, const std::string& key);
void didChangeValueForKey(const Id& object, const std::string& key);

/// The value of `key` (valueForKey:); raises NSUnknownKeyException without a getter.
ns::Value valueForKey(const Id& object, std::string_view key);
/// Sets `key` (setValue:forKey:); raises NSUnknownKeyException without a setter.
void setValueForKey(const Id& object, const ns::Value& value, std::string_view key);

namespace detail {
/// The observed key whose setter `setter` is, when `object` has an observer for it.
std::optional<std::string> observedKeyForSetter(const ns::Object& object, Selector setter);
/// Forgets a change announced by willChangeValueForKey that will not complete.
void abandonChange(const Id& object, const std::string& key);
} // namespace detail

} // namespace rt
