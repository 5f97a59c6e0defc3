#pragma once

// One recording request on its way to the main thread: a message type and the one object it
// acts on (held until the message is done with).

#include <cstdint>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

class TYDispatchEvent : public ns::Object {
public:
    TYDispatchEvent(int16_t type, ns::Value object);

    int16_t eEventType() const { return m_eEventType; }
    void setEEventType(int16_t type) { m_eEventType = type; }
    const ns::Value& object() const { return m_object; }
    void setObject(ns::Value object) { m_object = std::move(object); }

    std::string className() const override { return "TYDispatchEvent"; }

private:
    int16_t m_eEventType;
    ns::Value m_object;
};
