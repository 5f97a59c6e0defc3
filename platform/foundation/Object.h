#pragma once

// The base of app objects that travel inside values (collections, user info, archives).

#include <atomic>
#include <cstddef>
#include <string>

namespace ns {

/// What the class runtime (platform/runtime) keeps for one object: its associations, observers
/// and weak references. Made by the runtime on first use; ~Object hands it back.
struct RuntimeRecord;

class Object {
public:
    Object() = default;
    // A copy is a new object: it shares no runtime state (associations, observers) with its
    // source.
    Object(const Object&) noexcept {}
    Object& operator=(const Object&) noexcept { return *this; }
    virtual ~Object();

    /// The class name used in descriptions and error texts.
    virtual std::string className() const { return "NSObject"; }
    /// Text shown by "%@" and in logs.
    virtual std::string description() const;
    /// Value equality; by default identity.
    virtual bool isEqual(const Object& other) const { return this == &other; }
    /// A hash that agrees with isEqual (equal objects hash alike), used by sets and map tables;
    /// a class that overrides isEqual overrides hash too. By default the object's address.
    virtual size_t hash() const;

    // For the class runtime only.
    /// The object's runtime record, or null.
    RuntimeRecord* runtimeRecord() const noexcept
    {
        return m_runtimeRecord.load(std::memory_order_acquire);
    }
    /// Installs `record` unless the object has one already; answers the record in force.
    RuntimeRecord* installRuntimeRecord(RuntimeRecord* record) const noexcept;
    /// What ~Object calls for an object that has a record (the runtime sets it once).
    using RuntimeTeardown = void (*)(Object& object, RuntimeRecord* record) noexcept;
    static void setRuntimeTeardown(RuntimeTeardown teardown) noexcept;

private:
    mutable std::atomic<RuntimeRecord*> m_runtimeRecord{nullptr};
};

} // namespace ns
