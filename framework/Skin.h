#pragma once

// A visual skin: the bag of values the screens read while they build and draw themselves (the
// prefix of themed image names, the home clock's class, the home update buttons' size, place and
// colours, navigation texts and colours, background and tab-bar measures, the colours of the day
// types). One skin is in force at a time; choosing a skin makes a new one rather than changing
// the old. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "uikit/Types.h"

class Skin : public ns::Object {
public:
    /// The user-defaults key of the stored choice: 1 the makeup skin, 0 the classic one.
    static constexpr const char* kCurrentThemeKey = "current_theme";

    /// Every property empty, 0 or false.
    Skin() = default;

    /// The skin in force; null until one is chosen.
    static std::shared_ptr<Skin> selected();
    static void setSelected(std::shared_ptr<Skin> skin);
    /// The prefix of the skin in force ("" while none is).
    static std::string selectedResourcePrefix();
    /// Makes a new makeup skin, puts it in force and only then fills it, so that its themed
    /// background pattern is already looked up under its own prefix; answers it.
    static std::shared_ptr<Skin> useMakeup();
    /// The same for the classic skin.
    static std::shared_ptr<Skin> useClassic();
    /// Puts the stored choice in force: the makeup skin when the integer value of
    /// "current_theme" is not 0, else (also when nothing is stored) the classic skin.
    static std::shared_ptr<Skin> useStoredTheme();

    const std::string& resourcePrefix() const { return m_resourcePrefix; }
    void setResourcePrefix(std::string prefix) { m_resourcePrefix = std::move(prefix); }
    const std::string& skinNaviConfirmButtonText() const { return m_skinNaviConfirmButtonText; }
    void setSkinNaviConfirmButtonText(std::string text)
    {
        m_skinNaviConfirmButtonText = std::move(text);
    }
    const std::string& skinNaviConfirmButtonText2() const { return m_skinNaviConfirmButtonText2; }
    void setSkinNaviConfirmButtonText2(std::string text)
    {
        m_skinNaviConfirmButtonText2 = std::move(text);
    }
    const std::string& skinNaviFinishButtonText() const { return m_skinNaviFinishButtonText; }
    void setSkinNaviFinishButtonText(std::string text)
    {
        m_skinNaviFinishButtonText = std::move(text);
    }
    int32_t updateButtonHeight() const { return m_updateButtonHeight; }
    void setUpdateButtonHeight(int32_t height) { m_updateButtonHeight = height; }
    int32_t updateButtonWidth() const { return m_updateButtonWidth; }
    void setUpdateButtonWidth(int32_t width) { m_updateButtonWidth = width; }
    const std::optional<ui::Color>& startButtonTextColor() const { return m_startButtonTextColor; }
    void setStartButtonTextColor(std::optional<ui::Color> color) { m_startButtonTextColor = color; }
    const std::optional<ui::Color>& endButtonTextColor() const { return m_endButtonTextColor; }
    void setEndButtonTextColor(std::optional<ui::Color> color) { m_endButtonTextColor = color; }
    const std::optional<ui::Color>& naviTextColor() const { return m_naviTextColor; }
    void setNaviTextColor(std::optional<ui::Color> color) { m_naviTextColor = color; }
    /// The class name of the home screen's clock view.
    const std::string& clockViewName() const { return m_clockViewName; }
    void setClockViewName(std::string name) { m_clockViewName = std::move(name); }
    int32_t bgHeight() const { return m_bgHeight; }
    void setBgHeight(int32_t height) { m_bgHeight = height; }
    int32_t bgShadowHeight() const { return m_bgShadowHeight; }
    void setBgShadowHeight(int32_t height) { m_bgShadowHeight = height; }
    int32_t toolbarWidth() const { return m_toolbarWidth; }
    void setToolbarWidth(int32_t width) { m_toolbarWidth = width; }
    int32_t updateButtonTop() const { return m_updateButtonTop; }
    void setUpdateButtonTop(int32_t top) { m_updateButtonTop = top; }
    const std::optional<ui::Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<ui::Color> color) { m_backgroundColor = color; }
    int32_t tabbarHeight() const { return m_tabbarHeight; }
    void setTabbarHeight(int32_t height) { m_tabbarHeight = height; }
    bool tabbarGlossy() const { return m_tabbarGlossy; }
    void setTabbarGlossy(bool glossy) { m_tabbarGlossy = glossy; }
    /// Period days in charts, calendars and legends.
    const std::optional<ui::Color>& themeBloodColor() const { return m_themeBloodColor; }
    void setThemeBloodColor(std::optional<ui::Color> color) { m_themeBloodColor = color; }
    /// Ovulation-window days.
    const std::optional<ui::Color>& themeOvuColor() const { return m_themeOvuColor; }
    void setThemeOvuColor(std::optional<ui::Color> color) { m_themeOvuColor = color; }
    /// Safe days.
    const std::optional<ui::Color>& themeSafeColor() const { return m_themeSafeColor; }
    void setThemeSafeColor(std::optional<ui::Color> color) { m_themeSafeColor = color; }
    /// The left title inset of the home update buttons.
    int32_t labelOffset() const { return m_labelOffset; }
    void setLabelOffset(int32_t offset) { m_labelOffset = offset; }

    std::string className() const override { return "Skin"; }

private:
    std::string m_resourcePrefix;
    std::string m_skinNaviConfirmButtonText;
    std::string m_skinNaviConfirmButtonText2;
    std::string m_skinNaviFinishButtonText;
    int32_t m_updateButtonHeight = 0;
    int32_t m_updateButtonWidth = 0;
    std::optional<ui::Color> m_startButtonTextColor;
    std::optional<ui::Color> m_endButtonTextColor;
    std::optional<ui::Color> m_naviTextColor;
    std::string m_clockViewName;
    int32_t m_bgHeight = 0;
    int32_t m_bgShadowHeight = 0;
    int32_t m_toolbarWidth = 0;
    int32_t m_updateButtonTop = 0;
    std::optional<ui::Color> m_backgroundColor;
    int32_t m_tabbarHeight = 0;
    bool m_tabbarGlossy = false;
    std::optional<ui::Color> m_themeBloodColor;
    std::optional<ui::Color> m_themeOvuColor;
    std::optional<ui::Color> m_themeSafeColor;
    int32_t m_labelOffset = 0;
};
