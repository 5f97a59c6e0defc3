/*
 * Holds three strings for one icon, each moved in by the constructor or a setter and read back by
 * const reference. The icon cell shows the off name as the button's normal image, the on name as
 * its highlighted image, and the title after passing it through zol::localize.
 */
#pragma once

// One icon of an icon row (MoreFuntionsIconCell): its two images and its title.

#include <string>

#include "foundation/Object.h"

class MoreFunctionsIconObj : public ns::Object {
public:
    MoreFunctionsIconObj() = default;
    MoreFunctionsIconObj(std::string iconOffName, std::string iconOnName, std::string iconTitle)
        : m_iconOffName(std::move(iconOffName)), m_iconOnName(std::move(iconOnName)),
          m_iconTitle(std::move(iconTitle))
    {}

    const std::string& iconOffName() const { return m_iconOffName; }
    void setIconOffName(std::string name) { m_iconOffName = std::move(name); }
    const std::string& iconOnName() const { return m_iconOnName; }
    void setIconOnName(std::string name) { m_iconOnName = std::move(name); }
    const std::string& iconTitle() const { return m_iconTitle; }
    void setIconTitle(std::string title) { m_iconTitle = std::move(title); }

    std::string className() const override { return "MoreFunctionsIconObj"; }

private:
    // A default-constructed icon has empty names and an empty title until the setters fill them.
    std::string m_iconOffName;
    std::string m_iconOnName;
    std::string m_iconTitle;
};
