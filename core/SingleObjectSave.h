#pragma once

// Base of the one-value settings that hold a property-list value (a date, a text, a list, a
// dictionary); SingleStringSave, SingleDictSave and SingleArraySave give it a type. See
// SingleSave.h for how a class is keyed by its own name.

#include <string_view>

#include "core/SingleValueSaveProtocol.h"
#include "foundation/Value.h"

class SingleObjectSave : public SingleValueSaveProtocol {
public:
    /// The value; absent when there is none.
    const ns::Value& value() const { return m_value; }
    /// Changes the copy only; saveToSystem() writes it.
    void setValue(ns::Value value) { m_value = valueToKeep(std::move(value)); }
    /// The user-defaults key: the class's name.
    std::string_view key() const { return m_key; }

    /// Stores the value under the key (an absent value removes the entry) and writes the store
    /// at once. A value a property list cannot hold raises NSInvalidArgumentException.
    void saveToSystem() override;

protected:
    explicit SingleObjectSave(const char* key) : m_key(key) {}
    SingleObjectSave(const SingleObjectSave&) = default;
    SingleObjectSave& operator=(const SingleObjectSave&) = default;

    /// What setValue keeps of a value; a class that must not hold the value as given (a
    /// password) replaces it.
    virtual ns::Value valueToKeep(ns::Value value) const { return value; }

    /// The stored value, whatever its kind; absent when there is none.
    void loadFromSystem();
    static void removeEntry(std::string_view key);
    /// Sets the value as read from the store, bypassing valueToKeep.
    void setStoredValue(ns::Value value) { m_value = std::move(value); }

private:
    const char* m_key;
    ns::Value m_value;
};
