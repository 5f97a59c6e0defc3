/*
 * Builds the message with its type number and held object.
 */
#include "analytics/TYDispatchEvent.h"

TYDispatchEvent::TYDispatchEvent(int16_t type, ns::Value object)
    : m_eEventType(type), m_object(std::move(object))
{}
