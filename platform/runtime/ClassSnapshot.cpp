/*
 * Records a class and its metaclass at construction (each own method's implementation, how many
 * properties and protocols each has, and their associations) plus whether the class was
 * initialized. restore, which the destructor also runs, puts all of that back. Methods added since
 * are removed, and surviving methods get their recorded implementations back even if they were
 * replaced or exchanged. Properties and protocols beyond the recorded counts are dropped.
 */
#include "runtime/ClassSnapshot.h"

#include <mutex>

#include "foundation/NoDestructor.h"
#include "runtime/ObjectRecord.h"

namespace rt {

namespace {

// Methods and properties taken out of a class: never freed, as callers may hold them.
struct Retired {
    std::mutex mutex;
    std::vector<std::unique_ptr<Method>> methods;
    std::vector<std::unique_ptr<Property>> properties;
};

Retired& retired()
{
    static ns::NoDestructor<Retired> retired;
    return *retired;
}

} // namespace

ClassSnapshot::ClassSnapshot(Class& cls)
    : m_class(take(cls)), m_meta(take(*cls.metaClass())), m_initialized(cls.isInitialized())
{}

ClassSnapshot::~ClassSnapshot()
{
    restore();
}

ClassSnapshot::Table ClassSnapshot::take(Class& cls)
{
    Table table;
    table.cls = &cls;
    {
        std::shared_lock lock(cls.m_mutex);
        for (const auto& [selector, method] : cls.m_methods)
            table.implementations.emplace(selector, method->m_implementation);
        // Counts suffice because putBack trims from the end. With 3 properties recorded and 5 now,
        // the last 2 go.
        table.propertyCount = cls.m_properties.size();
        table.protocolCount = cls.m_protocols.size();
    }
    // The record's lock is taken only after the class lock is released, so the two are never held
    // together.
    ns::RuntimeRecord& record = detail::recordOf(cls);
    std::lock_guard lock(record.mutex);
    table.associations = record.associations;
    return table;
}

void ClassSnapshot::putBack(const Table& table)
{
    Class& cls = *table.cls;
    std::vector<std::unique_ptr<Method>> removedMethods;
    std::vector<std::unique_ptr<Property>> removedProperties;
    {
        std::unique_lock lock(cls.m_mutex);
        for (auto each = cls.m_methods.begin(); each != cls.m_methods.end();) {
            auto kept = table.implementations.find(each->first);
            // A selector missing from the snapshot was added later, so its method leaves the
            // table.
            if (kept == table.implementations.end()) {
                removedMethods.push_back(std::move(each->second));
                each = cls.m_methods.erase(each);
                continue;
            }
            each->second->m_implementation = kept->second;
            ++each;
        }
        while (cls.m_properties.size() > table.propertyCount) {
            removedProperties.push_back(std::move(cls.m_properties.back()));
            cls.m_properties.pop_back();
        }
        // min keeps resize from growing the list when protocols are fewer than recorded.
        cls.m_protocols.resize(std::min(cls.m_protocols.size(), table.protocolCount));
    }
    {
        Retired& graveyard = retired();
        std::lock_guard lock(graveyard.mutex);
        for (auto& method : removedMethods)
            graveyard.methods.push_back(std::move(method));
        for (auto& property : removedProperties)
            graveyard.properties.push_back(std::move(property));
    }
    ns::RuntimeRecord& record = detail::recordOf(cls);
    // The copy is swapped in under the lock, so the current associations end up in the local and
    // are released below.
    auto associations = table.associations;
    {
        std::lock_guard lock(record.mutex);
        associations.swap(record.associations);
    }
    // Released outside the lock: a value that goes may end other objects.
    associations.clear();
}

void ClassSnapshot::restore()
{
    putBack(m_class);
    putBack(m_meta);
    Class& cls = *m_class.cls;
    std::lock_guard lock(cls.m_initMutex);
    // Set under m_initMutex, like ensureInitialized's state, so a restored None lets +initialize
    // run again.
    cls.m_initState = m_initialized ? Class::InitState::Done : Class::InitState::None;
    cls.m_initialized.store(m_initialized, std::memory_order_release);
}

} // namespace rt
