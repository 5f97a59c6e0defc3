#pragma once

// Helpers of the home screen's tests: the toolkit reset, the stored cycle record made to order,
// an application delegate that does what the app's does for a skin choice, and where screen
// PNGs go.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AppDelegateServices.h"
#include "foundation/Value.h"
#include "uikit/ApplicationDelegate.h"

namespace ui {
class Window;
} // namespace ui

namespace hometest {

/// A fresh toolkit (screen 320 × 568 at scale 2) whose named images come from the bundle, for a
/// user whose language is simplified Chinese.
void resetToolkit();
/// Makes `language` ("en", "zh-Hant", ...) the user's preferred language.
void setLanguage(const std::string& language);
/// Stores a current-cycle record starting today with the clock segments and today's index
/// (none: the record has no clock data; an absent index: the record has none).
void storeRecord(std::optional<ns::Array> clockData, std::optional<int64_t> currentIndex);
/// Marks the user as having an account ("register_ok" 1), or as having none.
void setRegistered(bool registered);
/// Where a test writes the PNG `name`: build/test-screens/home/<name>.png.
std::string screenPath(const std::string& name);

/// What the application delegate does for a skin choice and a tab switch: the skin put in force
/// and "current_theme" stored; the tab shell's current tab made the window's root. Each request
/// is recorded ("makeup", "classic", "switchTab").
class SkinDelegate : public ui::ApplicationDelegate, public AppDelegateServices {
public:
    void showLoginAsRoot() override { requests.push_back("login"); }
    void testMockData() override;
    void testMockData1() override;
    void switchTab() override;

    std::vector<std::string> requests;
    /// The window whose root follows the tab switches.
    std::weak_ptr<ui::Window> window;
};

} // namespace hometest
