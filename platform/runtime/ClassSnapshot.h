#pragma once

// For tests that change shared runtime classes: a snapshot of a class (and its metaclass) taken
// when it is made and put back when it goes, so that a test program can run its tests again in
// one process. It puts back the method tables (implementations set back, methods added since
// taken out), the properties and adopted protocols added since, the associations of the class
// object and the mark that +initialize has run. Methods and properties taken out stay allocated
// for the process, as the runtime promises of every method, so pointers to them stay valid.
// Restore only while no other thread uses the class.

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Value.h"
#include "runtime/Associations.h"
#include "runtime/Class.h"

namespace rt {

class ClassSnapshot {
public:
    explicit ClassSnapshot(Class& cls);
    ~ClassSnapshot();
    ClassSnapshot(const ClassSnapshot&) = delete;
    ClassSnapshot& operator=(const ClassSnapshot&) = delete;

    /// Puts the class back as it was when the snapshot was taken.
    void restore();

private:
    struct Table {
        Class* cls = nullptr;
        std::unordered_map<Selector, Imp> implementations;
        size_t propertyCount = 0;
        size_t protocolCount = 0;
        std::vector<std::pair<const void*, std::pair<ns::Value, AssociationPolicy>>> associations;
    };
    static Table take(Class& cls);
    static void putBack(const Table& table);

    Table m_class;
    Table m_meta;
    bool m_initialized;
};

} // namespace rt
