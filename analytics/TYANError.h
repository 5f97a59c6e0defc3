#pragma once

// An error record ("error"): the crash report's text.

#include <optional>
#include <string>

#include "analytics/TYANBaseEvent.h"

class TYANError : public TYANBaseEvent {
public:
    TYANError() = default;
    /// A record stamped now, of type "error".
    static std::shared_ptr<TYANError> make();

    const std::optional<std::string>& context() const { return m_context; }
    void setContext(std::optional<std::string> context) { m_context = std::move(context); }

    ns::Dictionary attributes() const override;
    void outputTYLog() const override;

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

    std::string className() const override { return "TYANError"; }

private:
    std::optional<std::string> m_context;
};
