#pragma once

// A reference by number to an entry of a keyed archive's object table: the one property-list
// value that only keyed archives use. It travels inside ns::Value as an object, so the property
// list readers and writers can hand archive trees to and from the keyed archiver.

#include <cstdint>
#include <string>

#include "foundation/Object.h"

namespace ns {

class PropertyListUID : public Object {
public:
    explicit PropertyListUID(uint64_t value) : m_value(value) {}

    uint64_t value() const { return m_value; }

    std::string className() const override { return "CFKeyedArchiverUID"; }
    std::string description() const override
    {
        return "<CFKeyedArchiverUID>{value = " + std::to_string(m_value) + "}";
    }
    bool isEqual(const Object& other) const override
    {
        auto* uid = dynamic_cast<const PropertyListUID*>(&other);
        return uid && uid->m_value == m_value;
    }
    size_t hash() const override { return static_cast<size_t>(m_value); }

private:
    uint64_t m_value;
};

} // namespace ns
