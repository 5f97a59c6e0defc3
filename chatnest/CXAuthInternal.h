#pragma once

// The scope and state of an authorisation request read from an exchange record.

#include <optional>
#include <string>

#include "foundation/Object.h"

class CXAuthInternal : public ns::Object {
public:
    const std::optional<std::string>& scope() const { return m_scope; }
    void setScope(std::optional<std::string> scope) { m_scope = std::move(scope); }
    const std::optional<std::string>& state() const { return m_state; }
    void setState(std::optional<std::string> state) { m_state = std::move(state); }

    std::string className() const override { return "CXAuthInternal"; }

private:
    std::optional<std::string> m_scope;
    std::optional<std::string> m_state;
};
