#pragma once

// The app's entry on the persistent pasteboard "chatnest_register", which Chatnest reads to know
// the apps that carry the SDK: icon, identifier, name, first and latest launch times, id and an
// optional description, rewritten at every registration beside the other apps' entries. Main
// thread only.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace ui {
class Pasteboard;
}

class CXApiRegister {
public:
    CXApiRegister() = delete;

    using Text = std::optional<std::string>;

    static std::string getRegisterPasteboardName();
    /// The entries on the pasteboard, read without consuming them; none when it holds no
    /// dictionary.
    static std::optional<ns::Dictionary>
    getRegisterDictionary(const std::shared_ptr<ui::Pasteboard>& pasteboard);
    /// The path of the app icon that fits the screen, by the bundle's information.
    static std::optional<std::string> getIconString();
    /// The app's new entry, keeping the first launch time of the earlier one.
    static ns::Dictionary buildAppDictionary(const Text& appId,
                                             const std::optional<ns::Dictionary>& oldAppDictionary);
    static bool registerApp(const Text& appId);
    static bool registerApp(const Text& appId, const Text& description);
};
