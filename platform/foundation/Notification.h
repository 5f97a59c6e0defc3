#pragma once

// One notification: a name, the object that sent it (or none) and optional user info. Delivered
// by ns::NotificationCenter to the observers of its name and sender.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace ns {

class Notification {
public:
    explicit Notification(std::string name, std::shared_ptr<Object> object = nullptr,
                          std::optional<Dictionary> userInfo = std::nullopt)
        : m_name(std::move(name)), m_object(std::move(object)), m_userInfo(std::move(userInfo))
    {}

    const std::string& name() const { return m_name; }
    /// The sender, or nullptr.
    const std::shared_ptr<Object>& object() const { return m_object; }
    /// The user info, or nullopt when the notification carries none.
    const std::optional<Dictionary>& userInfo() const { return m_userInfo; }

private:
    std::string m_name;
    std::shared_ptr<Object> m_object;
    std::optional<Dictionary> m_userInfo;
};

} // namespace ns
