#pragma once

// Asks Chatnest to authorise the app for a scope; the state comes back with the answer.

#include <optional>
#include <string>

#include "chatnest/BaseReq.h"

class SendAuthReq : public BaseReq {
public:
    const std::optional<std::string>& scope() const { return m_scope; }
    void setScope(std::optional<std::string> scope) { m_scope = std::move(scope); }
    const std::optional<std::string>& state() const { return m_state; }
    void setState(std::optional<std::string> state) { m_state = std::move(state); }

    std::string className() const override { return "SendAuthReq"; }

private:
    std::optional<std::string> m_scope;
    std::optional<std::string> m_state;
};
