/*
 * Pairs an app id and open id with a 32-bit flag word and an added-by-user switch; the matching
 * source archives them under keys named like the members.
 */
#pragma once

// An app's settings as Chatnest keeps them, prepared for keyed archiving.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Coding.h"
#include "foundation/Object.h"

// className returns the name that registerForCoding registers; getters return references to the
// members.
class AppSettingItem : public ns::Object, public ns::Coding {
public:
    const std::optional<std::string>& appID() const { return m_appID; }
    void setAppID(std::optional<std::string> appID) { m_appID = std::move(appID); }
    const std::optional<std::string>& openID() const { return m_openID; }
    void setOpenID(std::optional<std::string> openID) { m_openID = std::move(openID); }
    uint32_t flag() const { return m_flag; }
    void setFlag(uint32_t flag) { m_flag = flag; }
    bool appAddedByUser() const { return m_appAddedByUser; }
    void setAppAddedByUser(bool appAddedByUser) { m_appAddedByUser = appAddedByUser; }

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;
    /// Makes the class known to the keyed unarchiver.
    static void registerForCoding();

    std::string className() const override { return "AppSettingItem"; }

private:
    // Absent and empty ids stay distinct through archiving.
    std::optional<std::string> m_appID;
    std::optional<std::string> m_openID;
    uint32_t m_flag = 0;
    bool m_appAddedByUser = false;
};
