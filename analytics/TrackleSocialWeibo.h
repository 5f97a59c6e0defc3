#pragma once

// One share target of a share-count report: the platform shared to (free text chosen by the
// caller), the post's id and the sharing user's id there when known, and extra values for that
// platform that travel in the report's body.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

class TrackleSocialWeibo : public ns::Object {
public:
    /// Stores the values as given; a missing or empty platform name prints a warning first.
    static std::shared_ptr<TrackleSocialWeibo> initWithPlatformType(
        std::optional<std::string> platformType, std::optional<std::string> weiboId = {},
        std::optional<std::string> usid = {}, std::optional<ns::Dictionary> param = {});

    const std::optional<std::string>& platformType() const { return m_platformType; }
    void setPlatformType(std::optional<std::string> value) { m_platformType = std::move(value); }
    const std::optional<std::string>& weiboId() const { return m_weiboId; }
    void setWeiboId(std::optional<std::string> value) { m_weiboId = std::move(value); }
    /// The sharing user's id, sent as "usid".
    const std::optional<std::string>& userId() const { return m_userId; }
    void setUserId(std::optional<std::string> value) { m_userId = std::move(value); }
    const std::optional<ns::Dictionary>& param() const { return m_param; }
    void setParam(std::optional<ns::Dictionary> value) { m_param = std::move(value); }

    std::string className() const override { return "TrackleSocialWeibo"; }
    /// A dictionary's description of "platformType", "weiboId", "usid" and "param", each when set.
    std::string description() const override;

private:
    std::optional<std::string> m_platformType;
    std::optional<std::string> m_weiboId;
    std::optional<std::string> m_userId;
    std::optional<ns::Dictionary> m_param;
};
